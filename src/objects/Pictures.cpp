/*
 * Implements the three picture objects (bitmaps, metafiles and views of another page's layer) on a
 * shared TPictureObject base and registers kind numbers 6, 7 and 12 for them. The base handles the
 * position property, corner drags that keep proportions, and link points held as fractions of the
 * bounds, which TurnLinkPoints recomputes whenever a rotation changes the box. Bitmap objects hold
 * shared images in Indexed8 or Rgb24 with an optional grey mask, plus a premultiplied 32-bit draw
 * cache that is built lazily and freed whenever image, mask or opacity change. Metafile objects
 * hold raw bytes, parse the header once per value, and turn either by RotationAngle alone during a
 * handle-9 drag or for real through CommitRotation and RotateAbout. Inherited-layer objects draw
 * another page's layer scaled into their bounds, with a Drawing flag that stops a view from
 * drawing itself again.
 */
#include "objects/Pictures.h"

#include "document/DiagramContainer.h"
#include "document/DocumentErrors.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "foundation/Rounding.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"
#include "render/ImageRotation.h"
#include "render/MetafileRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quillary {

namespace {

// Factory handed to the registrars below; returns a default-constructed object of type T.
template <class T>
std::unique_ptr<TBaseObject> MakeKind() {
    return std::make_unique<T>();
}

// Pairs kind numbers 6, 7 and 12 with factories for the three picture classes, at static
// initialisation.
const ObjectKindRegistrar bitmapKind(6, MakeKind<TBitmapObject>);
const ObjectKindRegistrar metafileKind(7, MakeKind<TMetafileObject>);
const ObjectKindRegistrar inheritedLayerKind(12, MakeKind<TInheritedLayerObject>);

// ShadowShift is in document units and DrawShadow scales it by the context scale; ImageGamma is
// passed to RotateImage for the image, while the mask is rotated with gamma 1.
constexpr TColor ShadowColor = 0x505050;
constexpr std::int32_t ShadowShift = 1890;
constexpr double ImageGamma = 2.2;

// One shared empty image created on first call, so Bitmap is never null and code can dereference
// it without checks.
std::shared_ptr<const TLinearBitmap> EmptyBitmap() {
    static const auto empty = std::make_shared<const TLinearBitmap>();
    return empty;
}

// Shared empty metafile, so Metafile is never null either.
std::shared_ptr<const TMetafileBytes> EmptyMetafile() {
    static const auto empty = std::make_shared<const TMetafileBytes>();
    return empty;
}

// A copy in the formats a bitmap object holds: 8-bit paletted or 24-bit.
std::shared_ptr<const TLinearBitmap> StorableImage(const TLinearBitmap& source) {
    auto image = std::make_shared<TLinearBitmap>();
    // A source that is not Present gives a new empty image rather than a copy.
    if (!source.Present()) return image;
    image->Assign(source);
    // Grey16 becomes Indexed8, and every other format except Indexed8 (Rgb32, for example) becomes
    // Rgb24, so the result is one of the two formats the save record can hold.
    if (image->PixelFormat() == TPixelFormat::Grey16)
        image->ChangeFormat(TPixelFormat::Indexed8);
    else if (image->PixelFormat() != TPixelFormat::Indexed8)
        image->ChangeFormat(TPixelFormat::Rgb24);
    image->Pack();
    return image;
}

// An 8-bit grey copy (the palette of a mask is never stored).
std::shared_ptr<const TLinearBitmap> MaskImage(const TLinearBitmap& source) {
    auto mask = std::make_shared<TLinearBitmap>();
    mask->Assign(source);
    // A palette image with coloured entries is first expanded to Rgb24 so the branch below reduces
    // it to grey; a grey palette image stays indexed.
    if (mask->PixelFormat() == TPixelFormat::Indexed8 && !mask->IsGrey())
        mask->ChangeFormat(TPixelFormat::Rgb24);
    if (mask->PixelFormat() == TPixelFormat::Rgb24 || mask->PixelFormat() == TPixelFormat::Rgb32) {
        TLinearBitmap grey;
        grey.New(mask->Width(), mask->Height(), TPixelFormat::Indexed8);
        for (std::int32_t y = 0; y < mask->Height(); ++y)
            for (std::int32_t x = 0; x < mask->Width(); ++x) {
                const TImageColor c = mask->GetPixel(x, y);
                // Weighted sum of the low, middle and high bytes with weights 299, 587 and 114
                // (total 1000), plus 500 to round; a pixel with all three bytes at 200 gives
                // (200000 + 500) / 1000 = 200.
                grey.ScanLine(y)[x] = std::uint8_t(((c & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 +
                                                    ((c >> 16) & 0xFF) * 114 + 500) / 1000);
            }
        *mask = std::move(grey);
    } else if (mask->PixelFormat() == TPixelFormat::Grey16) {
        mask->ChangeFormat(TPixelFormat::Indexed8);
    } else if (mask->Palette()) {
        // Grey entries that are not in order: the grey level is what the mask means.
        const TPalette palette = *mask->Palette();
        // The palette was copied first because this loop rewrites the pixels in place; each index
        // is replaced by the first byte of its palette entry.
        for (std::int32_t y = 0; y < mask->Height(); ++y)
            for (std::int32_t x = 0; x < mask->Width(); ++x)
                mask->ScanLine(y)[x] = palette[3 * mask->ScanLine(y)[x]];
    }
    // Each mask pixel now holds its grey level itself, so any palette is reset to the plain grey
    // ramp, and SaveToStream writes mask rows with no palette.
    if (mask->Palette()) *mask->Palette() = GreyPalette();
    mask->Pack();
    return mask;
}

// Indexed8 is announced as 8 bits with its palette (or none), and every other format as 24 bits
// with no palette; the stored Bitmap is kept Indexed8 or Rgb24 by the setters and the loader.
TImageView ViewOf(const TLinearBitmap& image) {
    const bool indexed = image.PixelFormat() == TPixelFormat::Indexed8;
    return {image.Width(), image.Height(), indexed ? 8 : 24, image.BytesPerLine(), image.Data(),
            indexed && image.Palette() ? image.Palette()->data() : nullptr};
}

// The angle is in radians, folded to [0, 90) degrees; pi/4 gives 45 and true, while pi/2 gives
// about 0 or about 89.9999999 and false, so right-angle turns, which leave no empty corners, get
// no mask.
bool IsGreyMaskNeeded(double angle) {
    const double degrees = std::fmod(std::abs(angle) * 180 / std::numbers::pi, 90.0);
    return degrees > 0.000001 && degrees < 89.999999;
}

TPoint BoxCentre(TPoint a, TPoint b) {
    // The sum is taken in 64 bits so two large coordinates cannot overflow, then saturated back;
    // division truncates toward zero, so (-3, 0) gives -1.
    return {SaturateToInt32((std::int64_t(a.X) + b.X) / 2), SaturateToInt32((std::int64_t(a.Y) + b.Y) / 2)};
}

// Bounds of the given size centred on centre.
void CentreBounds(TBaseObject& object, TPoint centre, double width, double height) {
    // P2 is P1 plus the rounded size, so the box is exactly Round(width) wide whatever rounding
    // the corner gets.
    object.P1 = {Round(centre.X - width / 2), Round(centre.Y - height / 2)};
    object.P2 = {AddSaturated(object.P1.X, Round(width)), AddSaturated(object.P1.Y, Round(height))};
}

}  // namespace

// ---- TPictureObject

std::uint32_t TPictureObject::PropertyMask() const {
    // Adds only the position bit; bitmaps and metafiles add piLinkPoints themselves, so inherited
    // layers do not expose it even though Get and Set handle it here.
    return TBaseObject::PropertyMask() | PropertyBit(piPosition);
}

TPropertyValue TPictureObject::GetProperty(int n) const {
    switch (n) {
    case piPosition: return GetPositionRect();
    case piLinkPoints: return LinkPoints;
    default: return TBaseObject::GetProperty(n);
    }
}

void TPictureObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    // A new position clears AspectRatio, so the next corner drag captures the new proportions.
    case piPosition:
        P1 = value.AsRect().TopLeft();
        P2 = value.AsRect().BottomRight();
        AspectRatio = 0;
        NotifyLinksMoved();
        break;
    case piLinkPoints: {
        const TLinkPointArray& points = value.AsLinkPoints();
        const std::size_t oldCount = LinkPoints.size();
        LinkPoints = points;
        // Runs after the assignment, from the highest removed index down; going from 5 points to 3
        // reports 4, then 3.
        for (std::size_t k = oldCount; k-- > points.size();) NotifyLinkPointRemoved(int(k));
        break;
    }
    default: TBaseObject::SetProperty(n, value);
    }
}

void TPictureObject::SaveToStream(TBaseStream& stream) const {
    TBaseObject::SaveToStream(stream);
    // The count is capped at 65535 to fit the 16-bit field, and the points are written as raw
    // TFloatPoint bytes.
    const std::size_t count = std::min<std::size_t>(LinkPoints.size(), 0xFFFF);
    WriteField<std::uint16_t>(stream, std::uint16_t(count));
    stream.Write(LinkPoints.data(), std::int32_t(count * sizeof(TFloatPoint)));
}

void TPictureObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseObject::LoadVersioned(stream, version);
    // Cleared before anything is read, so a load that throws leaves no link points; records older
    // than version 2 carry none.
    LinkPoints.clear();
    if (version < 2) return;
    const std::uint16_t count = ReadField<std::uint16_t>(stream);
    CountLoadedPoints(count);
    TLinkPointArray points;
    ReadCountedItems<TFloatPoint>(stream, count, [&points](std::size_t n) {
        points.resize(n);
        return points.data();
    });
    for (const TFloatPoint& p : points)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw EInvalidDiagram();
    LinkPoints = std::move(points);
}

void TPictureObject::MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap,
                                TPoint grid, int handle) {
    // Edges, other handles and square snapping drop the stored ratio and resize freely; only
    // corner handles 1 to 4 keep the proportions.
    if (handle < 1 || handle > 4 || (snap & snapSquare)) {
        AspectRatio = 0;
        TBaseObject::MoveHandle(dx, dy, delta, snap, grid, handle);
        return;
    }
    // The ratio is captured on the first corner drag while the width is nonzero and kept until
    // something clears it.
    if (Width() != 0 && AspectRatio == 0) AspectRatio = double(Height()) / Width();
    const bool left = handle == 1 || handle == 3;
    // Only the left (7) or right (8) edge is dragged; the vertical edge is then derived from the
    // new width, P1.Y for handles 1 and 2, P2.Y for 3 and 4.
    TBaseObject::MoveHandle(dx, dy, delta, snap, grid, left ? 7 : 8);
    const double w = double(P2.X) - P1.X;
    const std::int32_t oldY = handle <= 2 ? P1.Y : P2.Y;
    if (handle <= 2)
        P1.Y = Round(P2.Y - w * AspectRatio);
    else
        P2.Y = Round(P1.Y + w * AspectRatio);
    // Reports how far the derived edge moved; a 200 x 100 box has ratio 0.5, so dragging handle 4
    // out to width 300 sets P2.Y to P1.Y + 150 and delta.Y to 50.
    delta.Y = SaturateToInt32(std::int64_t(handle <= 2 ? P1.Y : P2.Y) - oldY);
    NotifyLinksMoved();
}

// Reads the current box, so it must run before P1 and P2 change; each point becomes a vector from
// the centre in document units, is rotated, then is divided by the new size, and a zero new size
// puts the point at the centre. Point (1, 0.5) in a 100 x 50 box turned by pi/2 into a 50 x 100
// box becomes about (0.5, 1).
void TPictureObject::TurnLinkPoints(double angle, double newWidth, double newHeight) {
    const double w = double(P2.X) - P1.X, h = double(P2.Y) - P1.Y;
    const double c = std::cos(angle), s = std::sin(angle);
    for (TFloatPoint& p : LinkPoints) {
        const double vx = (p.X - 0.5) * w, vy = (p.Y - 0.5) * h;
        const double rx = c * vx - s * vy, ry = s * vx + c * vy;
        p = {newWidth != 0 ? rx / newWidth + 0.5 : 0.5, newHeight != 0 ? ry / newHeight + 0.5 : 0.5};
    }
}

// ---- TBitmapObject

TBitmapObject::TBitmapObject() : Bitmap(EmptyBitmap()) {}

std::unique_ptr<TBitmapObject> TBitmapObject::CreateBitmap(const TLinearBitmap& source,
                                                           const TLinearBitmap* maskSource) {
    auto object = std::make_unique<TBitmapObject>();
    object->Name = "Bitmap";
    object->Bitmap = StorableImage(source);
    // A mask is used only when it is present and matches the image size; otherwise the object has
    // no mask.
    if (maskSource && maskSource->Present() && maskSource->Width() == source.Width() &&
        maskSource->Height() == source.Height())
        object->BitmapMask = MaskImage(*maskSource);
    return object;
}

std::uint32_t TBitmapObject::PropertyMask() const {
    return TPictureObject::PropertyMask() | PropertyBit(piLinkPoints) | PropertyBit(piBitmap) |
           PropertyBit(piBitmapMask) | PropertyBit(piHalftone) | PropertyBit(piOpacity);
}

TPropertyValue TBitmapObject::GetProperty(int n) const {
    switch (n) {
    case piBitmap: return Bitmap;
    case piBitmapMask: return BitmapMask ? TPropertyValue(BitmapMask) : TPropertyValue();
    case piHalftone: return std::int32_t(Halftone);
    case piOpacity: return Opacity;
    default: return TPictureObject::GetProperty(n);
    }
}

void TBitmapObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piBitmap: {
        const auto& image = value.AsBitmap();
        // An image already in Indexed8 or Rgb24 with no row padding is shared as it is; anything
        // else is converted into a new copy, and null gives the shared empty image.
        const bool storable = image && (image->PixelFormat() == TPixelFormat::Indexed8 ||
                                        image->PixelFormat() == TPixelFormat::Rgb24) &&
                              image->BytesPerLine() == image->Width() * image->BytesPerPixel();
        Bitmap = !image ? EmptyBitmap() : storable ? image : StorableImage(*image);
        // A mask that no longer matches the new image size is dropped.
        if (BitmapMask && (BitmapMask->Width() != Bitmap->Width() ||
                           BitmapMask->Height() != Bitmap->Height()))
            BitmapMask.reset();
        FreeDrawCache();
        break;
    }
    case piBitmapMask:
        // An empty, null or absent value clears the mask; a present mask of the wrong size is
        // ignored and the old mask kept, though the cache is freed in every case.
        if (value.IsEmpty() || !value.AsBitmap() || !value.AsBitmap()->Present()) {
            BitmapMask.reset();
        } else if (value.AsBitmap()->Width() == Bitmap->Width() &&
                   value.AsBitmap()->Height() == Bitmap->Height()) {
            BitmapMask = MaskImage(*value.AsBitmap());
        }
        FreeDrawCache();
        break;
    case piHalftone: Halftone = value.AsInt() != 0; break;
    case piOpacity:
        // Out-of-range opacity is clamped, so 300 becomes 255 and -5 becomes 0.
        Opacity = std::clamp(value.AsInt(), 0, 255);
        FreeDrawCache();
        break;
    default: TPictureObject::SetProperty(n, value);
    }
}

std::unique_ptr<TBaseObject> TBitmapObject::Create() const { return std::make_unique<TBitmapObject>(); }

void TBitmapObject::SaveToStream(TBaseStream& stream) const {
    TPictureObject::SaveToStream(stream);
    const TLinearBitmap& image = *Bitmap;
    // The record is halftone byte, mask flag, width, height, bit depth, a 768-byte palette when 8
    // bits, unpadded rows, one byte per pixel of mask rows, then opacity; an absent or zero-size
    // image is written as 0 x 0 at 24 bits with no mask flag.
    const bool present = image.Present() && image.Width() > 0 && image.Height() > 0;
    const bool indexed = present && image.PixelFormat() == TPixelFormat::Indexed8;
    WriteField<std::uint8_t>(stream, Halftone ? 1 : 0);
    WriteField<std::uint8_t>(stream, present && BitmapMask ? 1 : 0);
    WriteField<std::int32_t>(stream, present ? image.Width() : 0);
    WriteField<std::int32_t>(stream, present ? image.Height() : 0);
    WriteField<std::uint8_t>(stream, indexed ? 8 : 24);
    // An indexed image without a palette is saved with the grey palette, so the record always
    // carries 768 bytes.
    if (indexed) stream.Write(image.Palette() ? image.Palette()->data() : GreyPalette().data(), 768);
    if (present) {
        const std::int32_t rowBytes = image.Width() * (indexed ? 1 : 3);
        for (std::int32_t y = 0; y < image.Height(); ++y) stream.Write(image.ScanLine(y), rowBytes);
        if (BitmapMask)
            for (std::int32_t y = 0; y < image.Height(); ++y)
                stream.Write(BitmapMask->ScanLine(y), image.Width());
    }
    WriteField<std::uint8_t>(stream, std::uint8_t(Opacity));
}

void TBitmapObject::LoadVersioned(TBaseStream& stream, int version) {
    TPictureObject::LoadVersioned(stream, version);
    Halftone = ReadField<std::uint8_t>(stream) != 0;
    // Only the exact value 1 means a mask is present.
    const bool hasMask = ReadField<std::uint8_t>(stream) == 1;
    std::int32_t size[2];
    ReadFields(stream, size);
    const std::uint8_t bpp = ReadField<std::uint8_t>(stream);
    const std::int64_t width = size[0], height = size[1];
    // Sizes from outside: no negative sizes, no overflow, a format the record can hold.
    if (width < 0 || height < 0 || (bpp != 8 && bpp != 24) ||
        width * height * (bpp / 8) > std::numeric_limits<std::int32_t>::max())
        throw EInvalidDiagram();
    const TPixelFormat format = bpp == 8 ? TPixelFormat::Indexed8 : TPixelFormat::Rgb24;
    TPalette palette{};
    // The palette is read whenever the depth is 8, even for a 0 x 0 image, so the stream stays in
    // step with the record.
    if (bpp == 8 && stream.ReadFast(palette.data(), 768) != 768)
        throw EInOutError("Read less than expected");
    auto image = std::make_shared<TLinearBitmap>();
    std::shared_ptr<TLinearBitmap> mask;
    if (width > 0 && height > 0) {
        CheckReadSize(width, height);
        CountLoadedPixels(width * height * (hasMask ? 2 : 1));
        // Rows go straight into the image: its memory is taken by the system only as rows
        // arrive, so a lying size fails at the end of the data without a second copy.
        auto readPixels = [&stream](TLinearBitmap& target) {
            if (stream.ReadFast(target.Data(), target.Size()) != target.Size()) stream.RaiseShortRead();
        };
        image->New(std::int32_t(width), std::int32_t(height), format);
        readPixels(*image);
        if (bpp == 8) *image->Palette() = palette;
        if (hasMask) {
            mask = std::make_shared<TLinearBitmap>();
            mask->New(std::int32_t(width), std::int32_t(height), TPixelFormat::Indexed8);
            readPixels(*mask);
        }
    }
    // Records up to version 16 have no opacity byte and load fully opaque; Bitmap and mask are
    // replaced only after every pixel has been read, so a short read keeps the old ones.
    Opacity = version > 16 ? ReadField<std::uint8_t>(stream) : 255;
    Bitmap = image;
    BitmapMask = mask;
    FreeDrawCache();
}

void TBitmapObject::BuildDrawCache() const {
    const TLinearBitmap& image = *Bitmap;
    const std::int32_t w = image.Width(), h = image.Height();
    // Four bytes per pixel, rows packed with no padding, in the image's own byte order.
    DrawCache_.resize(std::size_t(w) * std::size_t(h) * 4);
    const bool indexed = image.PixelFormat() == TPixelFormat::Indexed8;
    // An indexed image without a palette is read through the grey palette.
    const TPalette& palette = indexed && image.Palette() ? *image.Palette() : GreyPalette();
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = image.ScanLine(y);
        const std::uint8_t* alpha = BitmapMask ? BitmapMask->ScanLine(y) : nullptr;
        std::uint8_t* dst = DrawCache_.data() + std::size_t(y) * w * 4;
        for (std::int32_t x = 0; x < w; ++x, dst += 4) {
            const std::uint8_t* bgr = indexed ? &palette[3 * src[x]] : src + 3 * x;
            if (alpha) {
                const unsigned a = alpha[x];
                // Colour is premultiplied by the mask level with rounding; level 128 and byte 200
                // give (25600 + 127) / 255 = 100. Opacity is not included here but is passed to
                // AlphaBlend at draw time.
                for (int c = 0; c < 3; ++c) dst[c] = std::uint8_t((a * bgr[c] + 127) / 255);
                dst[3] = std::uint8_t(a);
            } else {
                dst[0] = bgr[0];
                dst[1] = bgr[1];
                dst[2] = bgr[2];
                dst[3] = 255;
            }
        }
    }
}

void TBitmapObject::Draw(TCanvas& canvas, const TDrawContext& context, int index) const {
    const TRect rect = context.MapRectInclusive(GetPositionRect());
    const TLinearBitmap& image = *Bitmap;
    if (image.Present() && image.Width() > 0 && image.Height() > 0) {
        // A masked or translucent image goes through the cached 32-bit copy and AlphaBlend; an
        // opaque unmasked one is stretched straight from the stored image with the halftone flag.
        if (BitmapMask || Opacity < 255) {
            if (DrawCache_.empty()) BuildDrawCache();
            const TImageView cache{image.Width(), image.Height(), 32, image.Width() * 4,
                                   DrawCache_.data(), nullptr};
            canvas.AlphaBlend(cache, rect, std::uint8_t(Opacity), BitmapMask != nullptr);
        } else {
            canvas.StretchImage(ViewOf(image), rect, Halftone);
        }
    }
    // The hit canvas gets the whole box in this object's colour, transparent parts included, so a
    // click anywhere in the box finds it.
    if (context.HitCanvas) {
        context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index)};
        context.HitCanvas->FillRect(rect);
    }
    TPictureObject::Draw(canvas, context, index);
}

void TBitmapObject::DrawHighRes(TCanvas& canvas, const TDrawContext& context) const {
    // Only translucent bitmaps are drawn again in the high-resolution pass, without a hit canvas
    // so the hit map is left as the normal pass made it.
    if (Opacity < 255) {
        TDrawContext plain = context;
        plain.HitCanvas = nullptr;
        Draw(canvas, plain, 0);
    }
}

void TBitmapObject::DrawShadow(TCanvas& canvas, const TDrawContext& context) const {
    // Masked or translucent bitmaps cast no shadow.
    if (BitmapMask || Opacity < 255) return;
    const std::int32_t sx = Round(ShadowShift * context.ScaleX), sy = Round(ShadowShift * context.ScaleY);
    const TRect r = context.MapRectInclusive(GetPositionRect());
    canvas.Pen = TPen{TPenStyle::Clear, 0, clBlack};
    canvas.Brush = TBrush{TBrushStyle::Solid, ShadowColor};
    // The shadow is an L-shaped band inside the mapped box, sx wide along the right edge and sy
    // high along the bottom edge up to that strip.
    canvas.FillRect({AddSaturated(r.Right, -std::int64_t(sx)), r.Top, r.Right, r.Bottom});
    canvas.FillRect({r.Left, AddSaturated(r.Bottom, -std::int64_t(sy)),
                     AddSaturated(r.Right, -std::int64_t(sx)), r.Bottom});
}

void TBitmapObject::RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    // The old cache no longer matches once the image turns.
    FreeDrawCache();
    const std::int32_t w0 = Bitmap->Width(), h0 = Bitmap->Height();
    auto image = std::make_shared<TLinearBitmap>();
    image->Assign(*Bitmap);
    std::shared_ptr<TLinearBitmap> mask;
    if (BitmapMask) {
        mask = std::make_shared<TLinearBitmap>();
        mask->Assign(*BitmapMask);
    } else if (image->Present() && w0 > 0 && h0 > 0 && IsGreyMaskNeeded(angle)) {
        mask = std::make_shared<TLinearBitmap>();
        mask->New(w0, h0, TPixelFormat::Indexed8);
        mask->Fill(0xFFFFFF);
    }
    RotateImage(*image, 0xFFFFFF, ImageGamma, angle);
    if (mask) RotateImage(*mask, 0, 1, angle);
    // An empty image keeps the object's size.
    const double width = double(P2.X) - P1.X, height = double(P2.Y) - P1.Y;
    // The box grows by the same factor as the image's pixel size; a 100-wide object whose
    // 200-pixel image becomes 213 pixels wide becomes Round(100 * 213 / 200) = 106 or 107 wide.
    const double newWidth = w0 > 0 ? std::nearbyint(width * image->Width() / w0) : width;
    const double newHeight = h0 > 0 ? std::nearbyint(height * image->Height() / h0) : height;
    // Uses the old box and the new size, so it runs before the bounds are changed below.
    TurnLinkPoints(angle, newWidth, newHeight);
    MirrorImage(*image, mirrorX, mirrorY);
    if (mask) MirrorImage(*mask, mirrorX, mirrorY);
    Bitmap = image;
    BitmapMask = mask;
    TBaseObject::RotateAbout(mirrorX, mirrorY, centre, angle);
    // The base rotation moves the box about the given centre; the box is then resized to the new
    // size about its new centre.
    CentreBounds(*this, BoxCentre(P1, P2), newWidth, newHeight);
    NotifyLinksMoved();
}

// ---- TMetafileObject

TMetafileObject::TMetafileObject() : Metafile(EmptyMetafile()) {}

std::unique_ptr<TMetafileObject> TMetafileObject::CreateMetafile(
    std::shared_ptr<const TMetafileBytes> bytes) {
    auto object = std::make_unique<TMetafileObject>();
    object->Name = "Metafile";
    // A null byte buffer gives the shared empty metafile.
    object->Metafile = bytes ? std::move(bytes) : EmptyMetafile();
    return object;
}

std::uint32_t TMetafileObject::PropertyMask() const {
    return TPictureObject::PropertyMask() | PropertyBit(piLinkPoints) |
           PropertyBit(piRotationAngle) | PropertyBit(piMetafile);
}

TPropertyValue TMetafileObject::GetProperty(int n) const {
    switch (n) {
    case piRotationAngle: return RotationAngle;
    case piMetafile: return Metafile;
    default: return TPictureObject::GetProperty(n);
    }
}

void TMetafileObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piRotationAngle: RotationAngle = value.AsFloat(); break;
    case piMetafile:
        Metafile = value.AsMetafile() ? value.AsMetafile() : EmptyMetafile();
        // A new metafile clears HeaderRead_ so Header parses it again on next use.
        HeaderRead_ = false;
        break;
    default: TPictureObject::SetProperty(n, value);
    }
}

std::unique_ptr<TBaseObject> TMetafileObject::Create() const {
    return std::make_unique<TMetafileObject>();
}

void TMetafileObject::SaveToStream(TBaseStream& stream) const {
    TPictureObject::SaveToStream(stream);
    const TMetafileBytes& bytes = *Metafile;
    // The record is the byte count, the bytes, then the raw 4-byte bit pattern of the float
    // RotationAngle as a uint32.
    WriteField<std::int32_t>(stream, std::int32_t(bytes.size()));
    if (!bytes.empty()) stream.Write(bytes.data(), std::int32_t(bytes.size()));
    std::uint32_t angle;
    std::memcpy(&angle, &RotationAngle, 4);
    WriteField<std::uint32_t>(stream, angle);
}

void TMetafileObject::LoadVersioned(TBaseStream& stream, int version) {
    TPictureObject::LoadVersioned(stream, version);
    const std::int32_t size = ReadField<std::int32_t>(stream);
    // A negative byte count rejects the diagram; records up to version 3 carry no angle and load
    // unrotated.
    if (size < 0) throw EInvalidDiagram();
    auto bytes = std::make_shared<TMetafileBytes>();
    ReadCountedItems<std::uint8_t>(stream, size, [&bytes](std::size_t n) {
        bytes->resize(n);
        return bytes->data();
    });
    Metafile = bytes;
    HeaderRead_ = false;
    RotationAngle = 0;
    if (version > 3) {
        const std::uint32_t bits = ReadField<std::uint32_t>(stream);
        std::memcpy(&RotationAngle, &bits, 4);
    }
}

const std::optional<TMetafileHeader>& TMetafileObject::Header() const {
    // Parsed once per metafile value and cached, failure included: an unreadable metafile caches
    // an empty optional and is not tried again until Metafile changes.
    if (!HeaderRead_) {
        HeaderRead_ = true;
        try {
            Header_ = ReadMetafileHeader(*Metafile);
        } catch (const EInvalidMetafile&) {
            Header_.reset();
        }
    }
    return Header_;
}

void TMetafileObject::PlayPicture(TCanvas& canvas, const TDrawContext& context, std::int32_t pixelSize) const {
    // A metafile whose header cannot be read draws nothing.
    if (!Header()) return;
    const TRect rect = context.MapRectInclusive(GetPositionRect());
    if (RotationAngle == 0) {
        PlayMetafile(canvas, *Metafile, rect, pixelSize);
        return;
    }
    const double w = double(rect.Right) - rect.Left, h = double(rect.Bottom) - rect.Top;
    TCanvasStateSaver saver(canvas);
    // The world transform rotates about the mapped centre, and the picture is then played into a
    // box of the same size centred on the origin; a 100 x 60 box plays into {-50, -30, 50, 30}.
    // The saver restores the canvas state on every exit.
    canvas.SetWorldTransform(TTransform::Rotation(RotationAngle, rect.Left + Width() * context.ScaleX / 2,
                                                  rect.Top + Height() * context.ScaleY / 2));
    const std::int32_t hw = Round(w / 2), hh = Round(h / 2);
    PlayMetafile(canvas, *Metafile,
                 {-hw, -hh, SaturateToInt32(std::int64_t(Round(w)) - hw), SaturateToInt32(std::int64_t(Round(h)) - hh)},
                 pixelSize);
}

void TMetafileObject::Draw(TCanvas& canvas, const TDrawContext& context, int index) const {
    const TRect rect = context.MapRectInclusive(GetPositionRect());
    // In reference mode, a picture that LeftPartsForHighRes reports is left for DrawHighRes, which
    // plays it with pixel size 2; every other case plays it here with pixel size 1.
    if (context.Mode != dmReference || !LeftPartsForHighRes()) PlayPicture(canvas, context, 1);
    if (context.HitCanvas) {
        context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index)};
        context.HitCanvas->FillRect(rect);
    }
    TPictureObject::Draw(canvas, context, index);
}

void TMetafileObject::DrawHighRes(TCanvas& canvas, const TDrawContext& context) const {
    if (LeftPartsForHighRes()) PlayPicture(canvas, context, 2);
}

void TMetafileObject::PlaceHandle() const {
    // A NaN X means the handle is not placed; it then goes 0.4 of the shorter side from the centre
    // in the direction of RotationAngle, so a 100 x 50 box at angle 0 gets offset (0, -20),
    // straight up.
    if (!std::isnan(HandleOffset.X)) return;
    const double distance = 0.4 * std::min(std::abs(double(Width())), std::abs(double(Height())));
    HandleOffset = {distance * std::sin(double(RotationAngle)), -distance * std::cos(double(RotationAngle))};
}

void TMetafileObject::DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const {
    if (Selected) {
        PlaceHandle();
        const TPoint c = context.MapFloatPoint((double(P1.X) + P2.X) / 2 + HandleOffset.X,
                                               (double(P1.Y) + P2.Y) / 2 + HandleOffset.Y);
        const auto at = [&](int dx, int dy) {
            // at(dx, dy) spans from the centre minus dx to the centre plus dy on both axes.
            return TRect{AddSaturated(c.X, -dx), AddSaturated(c.Y, -dx), AddSaturated(c.X, dy),
                         AddSaturated(c.Y, dy)};
        };
        canvas.Pen = TPen{TPenStyle::Solid, 1, 0xA0A0A0};
        canvas.Brush.Style = TBrushStyle::Clear;
        canvas.Ellipse(at(7, 8));
        canvas.Brush = HandlePatternBrush();
        canvas.FrameRect(at(3, 4));
        if (context.HitCanvas) {
            context.HitCanvas->Pen = TPen{TPenStyle::Clear, 0, clBlack};
            context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index, 9)};
            // The hit canvas gets the circle in the colour for handle 9, so hit tests send drags
            // on it to MoveHandle with handle 9.
            context.HitCanvas->Ellipse(at(7, 8));
        }
    }
    TPictureObject::DrawSelection(canvas, context, index);
}

void TMetafileObject::MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap,
                                 TPoint grid, int handle) {
    // Any other handle forgets the handle placement and resizes the box as a picture does.
    if (handle != 9) {
        HandleOffset.X = std::numeric_limits<double>::quiet_NaN();
        TPictureObject::MoveHandle(dx, dy, delta, snap, grid, handle);
        return;
    }
    // The angle at the start of the drag is remembered once, until CommitRotation clears it.
    if (std::isnan(DragStartAngle)) DragStartAngle = RotationAngle;
    PlaceHandle();
    HandleOffset.X += dx;
    HandleOffset.Y += dy;
    delta = {dx, dy};
    // Only RotationAngle changes during the drag, while bounds and link points wait for
    // CommitRotation; atan2(x, -y) makes an offset straight up 0, and (20, 0) gives pi/2.
    RotationAngle = float(std::atan2(HandleOffset.X, -HandleOffset.Y));
}

void TMetafileObject::CommitRotation() {
    // Without a drag in progress there is nothing to commit.
    if (std::isnan(DragStartAngle)) return;
    const double turned = double(RotationAngle) - DragStartAngle;
    // The start angle is restored first so that RotateAbout adds the dragged turn exactly once and
    // turns link points and bounds with it.
    RotationAngle = DragStartAngle;
    DragStartAngle = std::numeric_limits<float>::quiet_NaN();
    RotateAbout(false, false, BoxCentre(P1, P2), turned);
}

void TMetafileObject::MirrorPicture(bool leftRight, bool topBottom) {
    const std::optional<TMetafileHeader>& header = Header();
    if (!header) return;
    // One recorder pixel per 0.01 mm of the frame keeps the coordinates fine enough.
    const std::int64_t fw = std::int64_t(header->Frame.Right) - header->Frame.Left;
    const std::int64_t fh = std::int64_t(header->Frame.Bottom) - header->Frame.Top;
    // Each side is clamped to 1 through 2^24 recorder pixels, so an empty or reversed frame still
    // gives a valid recorder.
    const std::int32_t w = std::int32_t(std::clamp<std::int64_t>(std::abs(fw), 1, 1 << 24));
    const std::int32_t h = std::int32_t(std::clamp<std::int64_t>(std::abs(fh), 1, 1 << 24));
    TMetafileRecorder recorder(w, h, 2540);
    PlayMetafile(recorder, *Metafile,
                 {leftRight ? w : 0, topBottom ? h : 0, leftRight ? 0 : w, topBottom ? 0 : h});
    Metafile = std::make_shared<const TMetafileBytes>(recorder.Finish());
    HeaderRead_ = false;
}

void TMetafileObject::RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    const double width = double(P2.X) - P1.X, height = double(P2.Y) - P1.Y;
    // The box keeps its size, so link points are turned within the same width and height.
    TurnLinkPoints(angle, width, height);
    RotationAngle = float(RotationAngle + angle);
    if (mirrorX || mirrorY) MirrorPicture(mirrorX, mirrorY);
    // A mirror image of a turned picture is turned the other way.
    if (mirrorX != mirrorY) RotationAngle = -RotationAngle;
    TBaseObject::RotateAbout(mirrorX, mirrorY, centre, angle);
    CentreBounds(*this, BoxCentre(P1, P2), width, height);
    // The rotation handle is placed again from the new angle on the next draw.
    HandleOffset.X = std::numeric_limits<double>::quiet_NaN();
    NotifyLinksMoved();
}

// ---- TInheritedLayerObject

std::string TInheritedLayerObject::ViewName(std::int32_t pageOffset, std::int32_t layerIndex) {
    // A positive offset gets a plus sign and zero shows none; the layer is shown counting from 1,
    // so (-1, 0) gives "Page p-1 layer 1" and (2, 3) gives "Page p+2 layer 4".
    const std::string offset = pageOffset > 0   ? "+" + std::to_string(pageOffset)
                               : pageOffset < 0 ? std::to_string(pageOffset)
                                                : std::string();
    // The index is widened before adding 1 so the largest int32 does not overflow.
    return "Page p" + offset + " layer " + std::to_string(std::int64_t(layerIndex) + 1);
}

std::unique_ptr<TInheritedLayerObject> TInheritedLayerObject::CreateInheritedLayer(
    std::int32_t pageOffset, const TDiagramPage* page, std::int32_t layerIndex) {
    auto view = std::make_unique<TInheritedLayerObject>();
    view->PageOffset = pageOffset;
    view->LayerIndex = layerIndex;
    view->Name = ViewName(pageOffset, layerIndex);
    // Without a page the bounds stay as default-constructed.
    if (page) {
        view->P1 = {0, 0};
        view->P2 = {page->Width, page->Height};
    }
    return view;
}

// Only the position bit; inherited layers expose no link points, bitmap or metafile properties.
std::uint32_t TInheritedLayerObject::PropertyMask() const { return TPictureObject::PropertyMask(); }

std::unique_ptr<TBaseObject> TInheritedLayerObject::Create() const {
    return std::make_unique<TInheritedLayerObject>();
}

std::unique_ptr<TBaseObject> TInheritedLayerObject::Clone() const {
    // The clone's name is built again from offset and index, and only those two plus the bounds
    // are set.
    auto view = CreateInheritedLayer(PageOffset, nullptr, LayerIndex);
    view->P1 = P1;
    view->P2 = P2;
    return view;
}

void TInheritedLayerObject::SaveToStream(TBaseStream& stream) const {
    TPictureObject::SaveToStream(stream);
    // The base record is followed by the page offset and layer index as two int32 fields.
    WriteField<std::int32_t>(stream, PageOffset);
    WriteField<std::int32_t>(stream, LayerIndex);
}

void TInheritedLayerObject::LoadVersioned(TBaseStream& stream, int version) {
    TPictureObject::LoadVersioned(stream, version);
    std::int32_t fields[2];
    ReadFields(stream, fields);
    PageOffset = fields[0];
    LayerIndex = fields[1];
}

void TInheritedLayerObject::DrawView(TCanvas& canvas, const TDrawContext& context,
                                     TPass pass) const {
    if (Drawing || !context.Container) return;
    // The page is the drawn page plus the offset, added in 64 bits; a page or layer out of range,
    // or a page with zero width or height, draws nothing.
    const std::int64_t pageIndex = std::int64_t(context.PageIndex) + PageOffset;
    const TDiagramContainer& document = *context.Container;
    if (pageIndex < 0 || pageIndex >= document.Count()) return;
    const TDiagramPage& page = document.Page(std::int32_t(pageIndex));
    if (LayerIndex < 0 || LayerIndex >= page.Count() || page.Width == 0 || page.Height == 0)
        return;
    struct TGuard {
        bool& Flag;
        explicit TGuard(bool& flag) : Flag(flag) { Flag = true; }
        ~TGuard() { Flag = false; }
    } guard(Drawing);
    TDrawContext view = context;
    // The viewed objects get no hit canvas, so clicks land on this object and not on what it
    // shows.
    view.HitCanvas = nullptr;
    const double shift = pass == TPass::HighRes ? 0.5 : 0;
    // The high-resolution pass adds half a unit before rounding the origin.
    view.OffsetX = AddSaturated(context.OffsetX, Round(P1.X * context.ScaleX + shift));
    view.OffsetY = AddSaturated(context.OffsetY, Round(P1.Y * context.ScaleY + shift));
    // The whole page is scaled into the bounds; a 2000-wide page in a 500-wide object at ScaleX
    // 0.1 draws at 0.025.
    view.ScaleX = context.ScaleX * Width() / page.Width;
    view.ScaleY = context.ScaleY * Height() / page.Height;
    view.PageIndex = std::int32_t(pageIndex);
    const TDiagramLayer& layer = page.Layer(LayerIndex);
    switch (pass) {
    case TPass::Normal:
        // The normal pass draws at least in view mode.
        view.Mode = std::max<std::uint8_t>(context.Mode, dmView);
        layer.DrawAll(canvas, view);
        break;
    case TPass::HighRes: layer.DrawAllHighRes(canvas, view); break;
    case TPass::Shadow: layer.DrawAllShadows(canvas, view); break;
    }
}

void TInheritedLayerObject::Draw(TCanvas& canvas, const TDrawContext& context, int index) const {
    // While this view is already drawing, the base draw is skipped as well.
    if (Drawing) return;
    DrawView(canvas, context, TPass::Normal);
    TPictureObject::Draw(canvas, context, index);
}

void TInheritedLayerObject::DrawHighRes(TCanvas& canvas, const TDrawContext& context) const {
    DrawView(canvas, context, TPass::HighRes);
}

void TInheritedLayerObject::DrawShadow(TCanvas& canvas, const TDrawContext& context) const {
    DrawView(canvas, context, TPass::Shadow);
}

}  // namespace quillary
