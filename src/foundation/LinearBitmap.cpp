/*
 * Implements TLinearBitmap, an owned pixel buffer with width, height, row stride and pixel format,
 * plus a 768-byte palette for Indexed8, along with helpers shared with the codecs. New allocates,
 * Clear empties, and TakeOver moves another bitmap's buffer and palette in; ChangeFormat and
 * FromDIB build a new bitmap and take it over, so the old pixels stay readable while converting.
 * Pixels are stored blue, green, red, while TImageColor packs them as 0x00BBGGRR. Loading and
 * saving look up a codec in BitmapLoaders by the upper-case file extension and hand it the bitmap.
 */
#include "foundation/LinearBitmap.h"

#include "foundation/BitmapLoaders.h"
#include "foundation/BmpCodec.h"
#include "foundation/ByteReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quillary {

namespace {

// Buffers stay below 2^31 - 1 bytes so that sizes and strides fit int32.
constexpr int64_t kMaxBytes = 2147483647;

[[noreturn]] void UnsupportedFormat()
{
    throw ELinearBitmap("Unsupported pixel format");
}

bool IsKnownFormat(TPixelFormat format)
{
    return format == TPixelFormat::Indexed8 || format == TPixelFormat::Grey16 ||
           format == TPixelFormat::Rgb24 || format == TPixelFormat::Rgb32;
}

TImageColor Bgr(const uint8_t* p)
{
    // Byte 0 is blue, so it lands in bits 16 to 23.
    return TImageColor{p[2]} | TImageColor{p[1]} << 8 | TImageColor{p[0]} << 16;
}

// The fixed 3-3-2 palette that 24-bit pixels are reduced to.
const TPalette& Palette332()
{
    static const TPalette palette = [] {
        TPalette p{};
        for (int i = 0; i < 256; ++i) {
            // Index bits are rrrgggbb: red and green levels 0..7 scale by 255/7, blue levels 0..3
            // by 85. Index 204 (11001100) gives red 219, green 109, blue 0.
            p[3 * i + 2] = static_cast<uint8_t>(std::lround(((i >> 5) & 7) * 255.0 / 7));
            p[3 * i + 1] = static_cast<uint8_t>(std::lround(((i >> 2) & 7) * 255.0 / 7));
            p[3 * i] = static_cast<uint8_t>((i & 3) * 85);
        }
        return p;
    }();
    return palette;
}

}  // namespace

const TPalette& GreyPalette()
{
    static const TPalette palette = [] {
        TPalette p{};
        for (int i = 0; i < 256; ++i)
            p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
        return p;
    }();
    return palette;
}

void CheckReadSize(int64_t width, int64_t height)
{
    if (width < 1 || height < 1)
        throw ELinearBitmap("Invalid bitmap size");
    // Dividing avoids the overflow that width * height could cause; both are at least 1 by this
    // point.
    if (width > kMaxReadPixels / height)
        throw ELinearBitmap("Image too large (" + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels)");
}

uint8_t NearestPaletteIndex(const TPalette& palette, TImageColor color)
{
    // color is 0x00BBGGRR, so red is the low byte.
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    int best = 0;
    int bestDistance = 1 << 30;
    // Squared RGB distance; the first of equal distances wins, and an exact match ends the search.
    for (int i = 0; i < 256 && bestDistance > 0; ++i) {
        const int db = palette[3 * i] - b, dg = palette[3 * i + 1] - g, dr = palette[3 * i + 2] - r;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

std::string FileExtension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    const size_t slash = fileName.rfind('/');
    // A dot before the last slash lies in a directory name: "dir.v2/photo" gives "" and "a/b.png"
    // gives "PNG". A trailing dot also gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = fileName.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

TLinearBitmap::~TLinearBitmap() = default;

void TLinearBitmap::New(int32_t width, int32_t height, TPixelFormat format, int32_t bytesPerLine)
{
    if (!IsKnownFormat(format))
        UnsupportedFormat();
    // The format's value is its bit count, so dividing by 8 gives bytes per pixel.
    const int64_t packed = int64_t{width} * (static_cast<int32_t>(format) / 8);
    // bytesPerLine 0 means packed rows; a given stride must hold at least one packed row.
    if (width < 1 || height < 1 || (bytesPerLine != 0 && bytesPerLine < packed))
        throw ELinearBitmap("Invalid bitmap size");
    const int64_t line = bytesPerLine != 0 ? bytesPerLine : packed;
    if (packed * height >= kMaxBytes || line * height >= kMaxBytes)
        throw ELinearBitmap("Out of memory");
    // The same geometry keeps the buffer, its contents and its palette as they are.
    if (Present() && width == width_ && height == height_ && format == format_ &&
        line == bytesPerLine_)
        return;
    // The old palette is saved across Clear so that a new Indexed8 buffer keeps it; for other
    // formats it is dropped when the function returns.
    std::unique_ptr<TPalette> palette = std::move(palette_);
    Clear();
    // One byte more than line * height is allocated; nothrow turns an allocation failure into the
    // message below.
    data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(line * height) + 1]);
    if (!data_)
        throw ELinearBitmap("Out of memory");
    width_ = width;
    height_ = height;
    format_ = format;
    bytesPerLine_ = static_cast<int32_t>(line);
    if (format == TPixelFormat::Indexed8)
        palette_ = palette ? std::move(palette) : std::make_unique<TPalette>(GreyPalette());
}

void TLinearBitmap::Clear()
{
    data_.reset();
    palette_.reset();
    width_ = height_ = bytesPerLine_ = 0;
    format_ = TPixelFormat::None;
}

void TLinearBitmap::TakeOver(TLinearBitmap& source)
{
    // Without this, Clear would free the buffer that is about to be moved.
    if (&source == this)
        return;
    Clear();
    width_ = source.width_;
    height_ = source.height_;
    format_ = source.format_;
    bytesPerLine_ = source.bytesPerLine_;
    data_ = std::move(source.data_);
    palette_ = std::move(source.palette_);
    // Leaves source empty rather than holding moved-from members with stale sizes.
    source.Clear();
}

void TLinearBitmap::Pack()
{
    const int32_t packed = width_ * BytesPerPixel();
    if (!Present() || bytesPerLine_ == packed)
        return;
    // Row 0 is already in place. Rows move down in ascending order, and because packed is smaller
    // than the stride a destination never reaches a row not yet moved. ScanLine still uses the old
    // stride, so bytesPerLine_ changes only after the loop.
    for (int32_t y = 1; y < height_; ++y)
        std::memmove(data_.get() + static_cast<size_t>(y) * packed, ScanLine(y), packed);
    bytesPerLine_ = packed;
}

TImageColor TLinearBitmap::GetPixel(int32_t x, int32_t y) const
{
    if (format_ == TPixelFormat::Grey16)
        throw Exception("Unsupported pixel format");
    if (!Present())
        return 0;
    // Out-of-range coordinates read the nearest edge pixel: x = -5 reads column 0.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = ScanLine(y) + x * BytesPerPixel();
    if (format_ == TPixelFormat::Indexed8)
        return Bgr(palette_->data() + 3 * *p);
    return Bgr(p);
}

void TLinearBitmap::SetPixel(int32_t x, int32_t y, TImageColor color)
{
    if (format_ == TPixelFormat::Grey16)
        throw Exception("Unsupported pixel format");
    // Writes outside the image are ignored.
    if (!Present() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = ScanLine(y) + x * BytesPerPixel();
    if (format_ == TPixelFormat::Indexed8) {
        *p = NearestPaletteIndex(*palette_, color);
        return;
    }
    p[0] = static_cast<uint8_t>(color >> 16);
    p[1] = static_cast<uint8_t>(color >> 8);
    p[2] = static_cast<uint8_t>(color);
    if (format_ == TPixelFormat::Rgb32)
        p[3] = 0;
}

void TLinearBitmap::Fill(TImageColor color)
{
    if (!Present())
        return;
    // Black is a zero fill of the whole buffer, padding included.
    if (color == 0) {
        std::memset(data_.get(), 0, static_cast<size_t>(Size()));
        return;
    }
    if (format_ == TPixelFormat::Rgb24) {
        const uint8_t bgr[3] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                                static_cast<uint8_t>(color)};
        for (int32_t y = 0; y < height_; ++y) {
            uint8_t* p = ScanLine(y);
            for (int32_t x = 0; x < width_; ++x, p += 3)
                std::memcpy(p, bgr, 3);
        }
        return;
    }
    // Other formats get a single byte value, a grey weighted 2:3:1 over red, green and blue; white
    // gives (510 + 765 + 255 + 3) / 6 = 255.
    const int grey = (2 * int(color & 0xFF) + 3 * int((color >> 8) & 0xFF) + int((color >> 16) & 0xFF) + 3) / 6;
    std::memset(data_.get(), grey, static_cast<size_t>(Size()));
}

bool TLinearBitmap::IsGrey() const
{
    if (!Present())
        return false;
    switch (format_) {
    case TPixelFormat::Indexed8:
        // Only an exact match with GreyPalette counts, not any palette of greys.
        return *palette_ == GreyPalette();
    case TPixelFormat::Grey16:
        return true;
    case TPixelFormat::Rgb24:
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* p = ScanLine(y);
            for (int32_t x = 0; x < width_; ++x, p += 3)
                if (p[0] != p[1] || p[1] != p[2])
                    return false;
        }
        return true;
    default:
        // Rgb32 is never reported as grey.
        return false;
    }
}

void TLinearBitmap::ChangeFormat(TPixelFormat format)
{
    if (!Present() || format == format_)
        return;
    // 32-bit output is always built from 24-bit pixels, so other sources go to Rgb24 first;
    // Indexed8 from Rgb32 likewise passes through Rgb24.
    if (format == TPixelFormat::Rgb32 && format_ != TPixelFormat::Rgb24)
        ChangeFormat(TPixelFormat::Rgb24);
    if (format == TPixelFormat::Indexed8 && format_ == TPixelFormat::Rgb32)
        ChangeFormat(TPixelFormat::Rgb24);
    // Grey16 cannot be a target.
    if (!IsKnownFormat(format) || format == TPixelFormat::Grey16)
        UnsupportedFormat();

    TLinearBitmap target;
    // target.New gives an Indexed8 target the grey palette, replaced below where needed.
    target.New(width_, height_, format);
    const int32_t sourceBpp = BytesPerPixel();
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* s = ScanLine(y);
        uint8_t* d = target.ScanLine(y);
        for (int32_t x = 0; x < width_; ++x, s += sourceBpp) {
            switch (format) {
            case TPixelFormat::Rgb24:
                if (format_ == TPixelFormat::Indexed8)
                    std::memcpy(d, palette_->data() + 3 * *s, 3);
                else if (format_ == TPixelFormat::Grey16)
                    d[0] = d[1] = d[2] = s[1];
                else
                    std::memcpy(d, s, 3);
                d += 3;
                break;
            case TPixelFormat::Rgb32:
                std::memcpy(d, s, 3);
                d[3] = 0;
                d += 4;
                break;
            default:  // 8-bit from 24 or 16 bits
                *d++ = format_ == TPixelFormat::Grey16
                           ? s[1]
                           : static_cast<uint8_t>((s[2] & 0xE0) + (s[1] / 32) * 4 + s[0] / 64);
                break;
            }
        }
    }
    if (format == TPixelFormat::Indexed8)
        *target.palette_ = format_ == TPixelFormat::Grey16 ? GreyPalette() : Palette332();
    // This bitmap is replaced only after every row is converted.
    TakeOver(target);
}

void TLinearBitmap::Assign(const TAssignObject& source)
{
    const auto* image = dynamic_cast<const TLinearBitmap*>(&source);
    if (!image) {
        // Sources that are not bitmaps are left to the base class.
        TAssignObject::Assign(source);
        return;
    }
    if (image == this)
        return;
    if (!image->Present()) {
        Clear();
        return;
    }
    // Same stride as the source, so one memcpy of Size() bytes copies every row.
    New(image->width_, image->height_, image->format_, image->bytesPerLine_);
    std::memcpy(data_.get(), image->data_.get(), static_cast<size_t>(image->Size()));
    if (image->palette_)
        *palette_ = *image->palette_;
}

std::vector<uint8_t> TLinearBitmap::ToDIB() const
{
    if (!Present())
        throw ELinearBitmap("Invalid bitmap size");
    const TLinearBitmap* image = this;
    TLinearBitmap grey;
    if (format_ == TPixelFormat::Grey16) {
        grey.Assign(*this);
        // Grey16 is written from an 8-bit copy.
        grey.ChangeFormat(TPixelFormat::Indexed8);
        image = &grey;
    }
    TByteWriter out;
    WriteDIB(*image, out);
    return std::move(out.Bytes());
}

void TLinearBitmap::FromDIB(const uint8_t* data, size_t size)
{
    TLinearBitmap image;
    const bool direct = ReadDIB(data, size, image);
    // When ReadDIB returns false, the loaded image is converted to Rgb24.
    if (!direct)
        image.ChangeFormat(TPixelFormat::Rgb24);
    // This bitmap is changed only once reading has succeeded.
    TakeOver(image);
}

TBitmapLoader& TLinearBitmap::LoadFromFile(const std::string& fileName)
{
    const std::string ext = FileExtension(fileName);
    // The codec is found before Clear, so a failed lookup leaves the current image intact.
    TBitmapLoader& codec = BitmapLoaders().FindLoader(ext);
    Clear();
    codec.LoadFromFile(fileName, ext, *this);
    return codec;
}

TBitmapLoader& TLinearBitmap::SaveToFile(const std::string& fileName) const
{
    const std::string ext = FileExtension(fileName);
    TBitmapLoader& codec = BitmapLoaders().FindSaver(ext);
    codec.SaveToFile(fileName, ext, *this);
    return codec;
}

TBitmapLoader& TLinearBitmap::LoadFromStream(TBaseStream& stream, const std::string& ext)
{
    TBitmapLoader& codec = BitmapLoaders().FindLoader(ext);
    Clear();
    codec.LoadFromStream(stream, ext, *this);
    return codec;
}

TBitmapLoader& TLinearBitmap::SaveToStream(TBaseStream& stream, const std::string& ext) const
{
    TBitmapLoader& codec = BitmapLoaders().FindSaver(ext);
    codec.SaveToStream(stream, ext, *this);
    return codec;
}

}  // namespace quillary
