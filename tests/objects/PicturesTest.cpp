/*
 * Tests the picture objects: bitmaps, metafiles and views that show a layer of another page. The
 * byte helpers build expected records field by field, so a saved record can be compared byte for
 * byte and old-version records can be made by hand and loaded. test::RoundTrip saves an object,
 * reads it back as version 19 and checks that the whole record was consumed. The drawing tests
 * render into a QImage canvas, a hit bitmap or the recording canvas, then check pixels, hit
 * owners, or the recorded figures and texts. TViewDocument builds a two-page document with a layer
 * view on page 2, and draws one page at a fixed scale so texts can be compared across pages.
 */
#include "objects/Pictures.h"

#include "ObjectTestSupport.h"
#include "../render/PixelPicture.h"
#include "RecordingCanvas.h"

#include "document/DiagramContainer.h"
#include "document/DocumentErrors.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "foundation/MemStream.h"
#include "foundation/Rounding.h"
#include "objects/TextObject.h"
#include "render/HitCanvas.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace quillary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes the vector to the whole stream and rewinds first, so it reads everything even when called
// right after a save has left the position at the end.
Bytes StreamBytes(TMemStream& stream) {
    Bytes bytes(std::size_t(stream.Size()));
    stream.SetPosition(0);
    stream.Read(bytes.data(), std::int32_t(bytes.size()));
    return bytes;
}

// Little-endian fields appended to a byte vector.
struct TBytesOut {
    // Bytes in the order they were appended; tests compare this vector with saved streams or load
    // it directly.
    Bytes Data;
    TBytesOut& U8(std::uint8_t v) {
        Data.push_back(v);
        return *this;
    }
    TBytesOut& I32(std::int32_t v) {
        // Casting to unsigned before shifting gives the bytes of negative values too, least
        // significant first: 310 (0x136) becomes 36 01 00 00, and -5 becomes FB FF FF FF.
        for (int i = 0; i < 4; ++i) Data.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
        return *this;
    }
    TBytesOut& Text(const std::string& s) {
        // The length takes two bytes, low byte first, with the high byte always written as zero,
        // so this helper only fits strings shorter than 256 characters.
        Data.push_back(std::uint8_t(s.size()));
        Data.push_back(0);
        Data.insert(Data.end(), s.begin(), s.end());
        return *this;
    }
    TBytesOut& Raw(const Bytes& b) {
        Data.insert(Data.end(), b.begin(), b.end());
        return *this;
    }
};

// The record of a bitmap object named "Bitmap" at (10, 20)-(310, 220) without link points.
TBytesOut BitmapRecordHead() {
    TBytesOut out;
    // Name, the four corners as 32-bit values, then the single zero byte that WriteBaseRecord also
    // writes for versions above 12.
    out.Text("Bitmap").I32(10).I32(20).I32(310).I32(220).U8(0);
    out.U8(0).U8(0);  // no link points
    return out;
}

// Every byte of every scan line is set to 17*y + 3*x + 1, cut to a byte, so rows differ. For a 3 x
// 2 image at 8 bits, row 1 is 18, 21, 24; at 24 bits each row has 9 bytes, 1 through 25 and 18
// through 42.
std::shared_ptr<TLinearBitmap> MakeImage(std::int32_t w, std::int32_t h, TPixelFormat format) {
    auto image = std::make_shared<TLinearBitmap>();
    image->New(w, h, format);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < image->BytesPerLine(); ++x)
            image->ScanLine(y)[x] = std::uint8_t(17 * y + 3 * x + 1);
    return image;
}

// Places the object at (10, 20)-(310, 220), the rectangle written by BitmapRecordHead, so saved
// records match that head.
std::unique_ptr<TBitmapObject> BitmapObject(std::shared_ptr<TLinearBitmap> image) {
    auto object = TBitmapObject::CreateBitmap(*image, nullptr);
    object->P1 = {10, 20};
    object->P2 = {310, 220};
    return object;
}

// Each kind number must create the named class, report that same kind, and expose exactly the
// listed property bits.
TEST(PicturesTest, KindsAndPropertyMasks) {
    struct Case {
        int Kind;
        const char* Class;
        std::uint32_t Mask;
    };
    // ORs PropertyBit of each listed number into one mask.
    const auto bits = [](std::initializer_list<int> numbers) {
        std::uint32_t mask = 0;
        for (const int n : numbers) mask |= PropertyBit(n);
        return mask;
    };
    const Case cases[] = {
        {6, "TBitmapObject", bits({0, 1, 2, 17, 21, 22, 24, 25})},
        {7, "TMetafileObject", bits({0, 1, 2, 17, 20, 23})},
        {12, "TInheritedLayerObject", bits({0, 1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Class);
        const auto object = CreateObjectOfKind(c.Kind);
        EXPECT_EQ(object->ClassName(), c.Class);
        EXPECT_EQ(object->PropertyMask(), c.Mask);
        EXPECT_EQ(object->ObjectKind(), c.Kind);
    }
}

TEST(PicturesTest, BitmapRecordsHoldTheirBytesExactly) {
    // The palette holds 256 entries of three bytes each; filling it with distinct values makes any
    // misplaced byte show up in the record.
    auto paletted = MakeImage(3, 2, TPixelFormat::Indexed8);
    for (int i = 0; i < 256; ++i) {
        (*paletted->Palette())[3 * i] = std::uint8_t(i);
        (*paletted->Palette())[3 * i + 1] = std::uint8_t(255 - i);
        (*paletted->Palette())[3 * i + 2] = 7;
    }
    // A snapshot of the palette as the record must hold it, between the bits-per-pixel byte and
    // the pixels.
    const Bytes palette(paletted->Palette()->begin(), paletted->Palette()->end());
    const Bytes pixels8 = {1, 4, 7, 18, 21, 24};
    const Bytes pixels24 = {1, 4, 7, 10, 13, 16, 19, 22, 25, 18, 21, 24, 27, 30, 33, 36, 39, 42};
    struct Case {
        const char* Name;
        std::shared_ptr<TLinearBitmap> Image;
        Bytes Expected;
    };
    // After the head come two flag bytes: 1 then 0 here, with Halftone set and no mask, while the
    // version 16 record below, which has a mask, uses 0 then 1. Next are width, height and bits
    // per pixel, the palette only at 8 bits, the pixel bytes, and last the opacity byte 200.
    const Case cases[] = {
        {"8 bits", paletted,
         BitmapRecordHead().U8(1).U8(0).I32(3).I32(2).U8(8).Raw(palette).Raw(pixels8).U8(200).Data},
        {"24 bits", MakeImage(3, 2, TPixelFormat::Rgb24),
         BitmapRecordHead().U8(1).U8(0).I32(3).I32(2).U8(24).Raw(pixels24).U8(200).Data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto object = BitmapObject(c.Image);
        object->Halftone = true;
        object->SetProperty(piOpacity, std::int32_t(200));
        TMemStream stream;
        object->SaveToStream(stream);
        EXPECT_EQ(StreamBytes(stream), c.Expected);
        // Reading it back must restore opacity, halftone, pixel format and every pixel byte.
        const auto copy = test::RoundTrip(*object);
        EXPECT_EQ(copy->Opacity, 200);
        EXPECT_TRUE(copy->Halftone);
        EXPECT_EQ(copy->Bitmap->PixelFormat(), c.Image->PixelFormat());
        EXPECT_EQ(std::memcmp(copy->Bitmap->Data(), c.Image->Data(), std::size_t(c.Image->Size())), 0);
    }

    // Version 16 has no opacity: the record ends after the mask.
    const Bytes v16 = BitmapRecordHead().U8(0).U8(1).I32(3).I32(2).U8(24).Raw(pixels24)
                          .Raw({0, 128, 255, 255, 128, 0}).Data;
    TMemBlockStream stream(static_cast<const void*>(v16.data()), std::int32_t(v16.size()));
    TBitmapObject old;
    // At version 16 the opacity is not in the record, so it stays 255. The six mask bytes give one
    // byte per pixel of the 3 x 2 image, and ScanLine(1)[2] is the last of them, 0.
    old.LoadVersioned(stream, 16);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(old.Opacity, 255);
    ASSERT_TRUE(old.BitmapMask);
    EXPECT_EQ(old.BitmapMask->ScanLine(1)[2], 0);
}

// Each size must be refused with EInvalidDiagram. The 1000 zero bytes of padding make sure the
// refusal comes from the header check and not from running out of data. 0x10000 * 0x10000 pixels
// is 2^32, beyond 32 bits, and only 8 and 24 bits per pixel load in these tests.
TEST(PicturesTest, BitmapRecordsWithImpossibleSizesAreRefused) {
    struct Case {
        const char* Name;
        std::int32_t Width, Height;
        std::uint8_t Bpp;
    };
    const Case cases[] = {
        {"negative width", -3, 2, 24},
        {"negative height", 3, -1, 8},
        {"product beyond 32 bits", 0x10000, 0x10000, 24},
        {"four bytes per pixel", 3, 2, 32},
        {"one bit per pixel", 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes record = BitmapRecordHead().U8(0).U8(0).I32(c.Width).I32(c.Height).U8(c.Bpp)
                                 .Raw(Bytes(1000, 0)).Data;
        TMemBlockStream stream(static_cast<const void*>(record.data()), std::int32_t(record.size()));
        TBitmapObject object;
        EXPECT_THROW(object.LoadVersioned(stream, 19), EInvalidDiagram);
    }
    // Pixels promised but missing: the short-read error, after no large allocation.
    const Bytes shortRecord = BitmapRecordHead().U8(0).U8(0).I32(30000).I32(30000).U8(24).Data;
    TMemBlockStream stream(static_cast<const void*>(shortRecord.data()), std::int32_t(shortRecord.size()));
    TBitmapObject object;
    // 30000 x 30000 at 24 bits would need about 2.7e9 bytes, and none follow. The expected error
    // is the general Exception, not EInvalidDiagram.
    EXPECT_THROW(object.LoadVersioned(stream, 19), Exception);
}

// A quarter turn swaps the bitmap's sides (40 x 20 becomes 20 x 40) and maps pixels exactly with
// turned(x, y) = image(y, 19 - x), with no mask. The 4000 x 2000 box turned about its centre
// (2000, 1000) becomes (1000, -1000)-(3000, 3000).
TEST(PicturesTest, QuarterTurnsAreExactAndOtherAnglesAddAMask) {
    auto image = MakeImage(40, 20, TPixelFormat::Rgb24);
    auto object = BitmapObject(image);
    object->P1 = {0, 0};
    object->P2 = {4000, 2000};
    object->RotateAbout(false, false, {2000, 1000}, std::numbers::pi / 2);
    const TLinearBitmap& turned = *object->Bitmap;
    ASSERT_EQ(turned.Width(), 20);
    ASSERT_EQ(turned.Height(), 40);
    EXPECT_FALSE(object->BitmapMask);
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(turned.GetPixel(x, y), image->GetPixel(y, 19 - x)) << x << "," << y;
    EXPECT_EQ(object->GetPositionRect(), (TRect{1000, -1000, 3000, 3000}));

    auto slanted = BitmapObject(image);
    slanted->P1 = {0, 0};
    slanted->P2 = {4000, 2000};
    // At 30 degrees the bitmap grows to hold the tilted image, and a mask marks the uncovered
    // corners transparent and the centre opaque. The object keeps 100 units per pixel: its width
    // is Round(4000 * newWidth / 40).
    slanted->RotateAbout(false, false, {2000, 1000}, std::numbers::pi / 6);
    const TLinearBitmap& bigger = *slanted->Bitmap;
    EXPECT_GT(bigger.Width(), 40);
    EXPECT_GT(bigger.Height(), 20);
    ASSERT_TRUE(slanted->BitmapMask);
    EXPECT_EQ(slanted->BitmapMask->Width(), bigger.Width());
    EXPECT_EQ(slanted->BitmapMask->ScanLine(0)[0], 0);  // the new corners are transparent
    EXPECT_EQ(slanted->BitmapMask->ScanLine(bigger.Height() / 2)[bigger.Width() / 2], 255);
    EXPECT_GT(slanted->Width(), 4000);
    EXPECT_EQ(slanted->Width(), Round(4000.0 * bigger.Width() / 40));

    // An empty bitmap turns without dividing by its zero size.
    TBitmapObject empty;
    empty.P2 = {100, 50};
    empty.RotateAbout(false, false, {50, 25}, 0.5);
    // The default bitmap has no pixels, so the width stays the 100 it was given.
    EXPECT_EQ(empty.Width(), 100);
}

TEST(PicturesTest, BitmapDrawingModes) {
    auto image = MakeImage(4, 4, TPixelFormat::Rgb24);
    // The test expects the fill 0x0000FF to show as QImage red 0xFF0000.
    image->Fill(0x0000FF);
    auto object = BitmapObject(image);
    object->P1 = {0, 0};
    object->P2 = {9, 9};
    TDrawContext context;
    context.Mode = dmFinal;
    QImage picture = test::WhiteImage(12, 12);
    {
        TQImageCanvas canvas(picture);
        // In final mode at full opacity the picture is drawn directly, and no draw cache is kept
        // afterwards.
        object->Draw(canvas, context, 0);
    }
    EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_FALSE(object->HasDrawCache());

    // Half opacity: blended at half strength through the cache, no shadow.
    object->SetProperty(piOpacity, std::int32_t(128));
    picture = test::WhiteImage(12, 12);
    THitBitmap hit(12, 12);
    context.Mode = dmEdit;
    context.HitCanvas = &hit.Canvas();
    {
        TQImageCanvas canvas(picture);
        // Drawn with index 7 so the hit bitmap can be checked for that owner at (9, 9). On white,
        // half opacity leaves red at 255 and blue near 127.
        object->Draw(canvas, context, 7);
    }
    EXPECT_TRUE(object->HasDrawCache());
    const unsigned half = picture.pixel(5, 5) & 0xFFFFFF;
    EXPECT_NEAR(int(half >> 16), 255, 1);
    EXPECT_NEAR(int(half & 0xFF), 127, 2);
    EXPECT_EQ(hit.HitAt(9, 9), (THit{7, 0}));
    test::TRecordingCanvas shadows;
    object->DrawShadow(shadows, context);
    EXPECT_TRUE(shadows.Figures.empty());
    // Going back to full opacity must drop the cache built for blending.
    object->SetProperty(piOpacity, std::int32_t(255));
    EXPECT_FALSE(object->HasDrawCache());

    // Opaque: the part of the shadow the picture does not hide, two strips.
    context.ScaleX = context.ScaleY = 0.01;
    object->P2 = {3000, 2000};
    object->DrawShadow(shadows, context);
    ASSERT_EQ(shadows.Figures.size(), 2u);
    EXPECT_EQ(shadows.Figures[0].Points[0], (TPoint{12, 0}));
    EXPECT_EQ(shadows.Figures[1].Points[1], (TPoint{12, 21}));
    EXPECT_EQ(shadows.Figures[1].Brush.Color, 0x505050);
}

// Handle 4 dragged by (1000, 0) keeps the 2:1 shape: the box grows to 3000 x 1500 and delta
// reports (1000, 500). Handle 1 dragged the same way moves the top-left corner by (1000, 500).
// With snapSquare the drag applies (1000, 300) exactly and leaves AspectRatio at 0.
TEST(PicturesTest, CornerDragsKeepProportionsUnlessSquareIsHeld) {
    TBitmapObject object;
    object.P1 = {0, 0};
    object.P2 = {2000, 1000};
    TPoint delta;
    object.MoveHandle(1000, 0, delta, 0, {1, 1}, 4);
    EXPECT_EQ(object.GetPositionRect(), (TRect{0, 0, 3000, 1500}));
    EXPECT_EQ(delta, (TPoint{1000, 500}));
    object.MoveHandle(1000, 0, delta, 0, {1, 1}, 1);
    EXPECT_EQ(object.GetPositionRect(), (TRect{1000, 500, 3000, 1500}));
    object.MoveHandle(1000, 300, delta, snapSquare, {1, 1}, 4);
    EXPECT_EQ(object.GetPositionRect(), (TRect{1000, 500, 4000, 1800}));
    EXPECT_EQ(object.AspectRatio, 0);
}

// Reads a file under the test data directory whole. If the file cannot be opened, the iterators
// give an empty vector.
Bytes Fixture(const std::string& name) {
    std::ifstream file(std::string(QUILLARY_TEST_DATA) + "/metafile/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Two metafiles from files and five arbitrary bytes must all survive a whole-document save and
// load byte for byte, together with the rotation angle.
TEST(PicturesTest, MetafileBytesComeBackUnchanged) {
    for (const Bytes& bytes : {Fixture("shapes-inkscape.emf"), Fixture("shapes-libreoffice.wmf"),
                               Bytes{1, 2, 3, 4, 5}}) {
        TDiagramContainer document;
        document.New();
        auto object = TMetafileObject::CreateMetafile(std::make_shared<const TMetafileBytes>(bytes));
        object->RotationAngle = 0.25f;
        object->P2 = {5000, 3000};
        document.Page(0).Layer(0).Add(std::move(object));
        TMemStream file;
        document.SaveToStream(file);
        file.SetPosition(0);
        TDiagramContainer loaded;
        loaded.LoadFromStream(file);
        // The object was the only one added to page 0, layer 0, so after loading it is object 0
        // there.
        const auto& copy = static_cast<const TMetafileObject&>(loaded.Page(0).Layer(0).Object(0));
        EXPECT_EQ(*copy.Metafile, bytes);
        EXPECT_EQ(copy.RotationAngle, 0.25f);
        // A damaged metafile draws nothing and raises nothing.
        test::TRecordingCanvas canvas;
        TDrawContext context;
        copy.Draw(canvas, context, 0);
    }
    // Before version 4 there is no angle.
    const Bytes v3 = TBytesOut().Text("M").I32(0).I32(0).I32(10).I32(10).U8(0).U8(0).I32(3)
                         .Raw({9, 8, 7}).Data;
    TMemBlockStream stream(static_cast<const void*>(v3.data()), std::int32_t(v3.size()));
    TMetafileObject old;
    old.LoadVersioned(stream, 3);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(*old.Metafile, (Bytes{9, 8, 7}));
    // The version 19 record carries one more byte before the length. A length of -5 must be
    // refused with EInvalidDiagram, even though old already holds data from the load above.
    const Bytes negative = TBytesOut().Text("M").I32(0).I32(0).I32(10).I32(10).U8(0).U8(0).U8(0)
                               .I32(-5).Data;
    TMemBlockStream bad(static_cast<const void*>(negative.data()), std::int32_t(negative.size()));
    EXPECT_THROW(old.LoadVersioned(bad, 19), EInvalidDiagram);
}

// A 40 x 20 metafile: red left half, white right half.
std::shared_ptr<const TMetafileBytes> HalfRedMetafile() {
    // A 40 x 20 recording filled red over its left 20 columns only.
    TMetafileRecorder recorder(40, 20);
    recorder.Brush = {TBrushStyle::Solid, clRed};
    recorder.FillRect({0, 0, 20, 20});
    return std::make_shared<const TMetafileBytes>(recorder.Finish());
}

TEST(PicturesTest, MetafileTurnsByItsHandleAndMirrorsByReRecording) {
    auto object = TMetafileObject::CreateMetafile(HalfRedMetafile());
    object->P1 = {0, 0};
    object->P2 = {4000, 2000};
    TPoint delta;
    // Handle 9 turns the metafile. Dragging it from straight above to the right sets RotationAngle
    // to a quarter turn, and DragStartAngle keeps the angle the drag began from, 0.
    object->MoveHandle(800, 800, delta, 0, {1, 1}, 9);  // from straight above to the right
    EXPECT_NEAR(object->RotationAngle, std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(object->DragStartAngle, 0, 1e-9);
    // Committing ends the drag: DragStartAngle goes to NaN and the angle stays. The position
    // rectangle is unchanged, because turning only changes the angle.
    object->CommitRotation();
    EXPECT_TRUE(std::isnan(object->DragStartAngle));
    EXPECT_NEAR(object->RotationAngle, std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(object->GetPositionRect(), (TRect{0, 0, 4000, 2000}));

    TDrawContext context;
    context.ScaleX = context.ScaleY = 0.01;
    context.Mode = dmFinal;
    const auto render = [&](const TMetafileObject& m) {
        QImage image = test::WhiteImage(41, 41);
        TQImageCanvas canvas(image);
        m.Draw(canvas, context, 0);
        return image;
    };
    // At scale 0.01 this box covers x 0..40 and y 10..30 of the 41 x 41 image, so its centre is
    // (20, 20). After the turn, pixel (20, 12) lies above the centre and (20, 28) below it.
    object->P1 = {0, 1000};
    object->P2 = {4000, 3000};
    // Turned a quarter clockwise: the red half is now at the top.
    QImage turned = render(*object);
    EXPECT_EQ(turned.pixel(20, 12) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(turned.pixel(20, 28) & 0xFFFFFF, 0xFFFFFFu);

    auto flat = TMetafileObject::CreateMetafile(HalfRedMetafile());
    flat->P1 = {0, 0};
    flat->P2 = {4000, 2000};
    // A horizontal mirror records a new metafile, so the bytes differ from a fresh recording, and
    // the red half moves from the left to the right.
    flat->RotateAbout(true, false, {2000, 1000}, 0);
    EXPECT_NE(*flat->Metafile, *HalfRedMetafile());
    const QImage mirrored = render(*flat);
    EXPECT_EQ(mirrored.pixel(5, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(mirrored.pixel(35, 10) & 0xFFFFFF, 0xFF0000u);
}

// Page 1: a text "\p" over the whole page; page 2: a view of page 1's layer at half size.
struct TViewDocument {
    TDiagramContainer Document;
    TInheritedLayerObject* View = nullptr;

    // Page 2 is set up from page 1 before it is added. The text fills page 1, and the view on page
    // 2 gets half of page 2's size, so it shows page 1 scaled down.
    explicit TViewDocument(std::int32_t offset) {
        Document.New();
        auto second = std::make_unique<TDiagramPage>();
        second->Reset(&Document.Page(0));
        Document.AddPage(std::move(second));
        auto text = TTextObject::CreateText("\\p");
        text->P2 = {Document.Page(0).Width, Document.Page(0).Height};
        Document.Page(0).Layer(0).Add(std::move(text));
        // Layer index 0 appears in the name as "layer 1". An offset of -1 gives "p-1" and 0 gives
        // "p".
        auto view = TInheritedLayerObject::CreateInheritedLayer(offset, &Document.Page(1), 0);
        view->P2 = {view->P2.X / 2, view->P2.Y / 2};
        View = view.get();
        Document.Page(1).Layer(0).Add(std::move(view));
    }
    // Draws the layers of one page at scale 0.01 in edit mode and returns the texts recorded. The
    // page index and container let a view find the page its offset points to.
    std::vector<test::TRecordingCanvas::TText> Draw(std::int32_t pageIndex) {
        test::TRecordingCanvas canvas;
        TFont font;
        TDrawContext context;
        context.ScaleX = context.ScaleY = 0.01;
        context.Mode = dmEdit;
        context.DefaultFont = &font;
        context.PageIndex = pageIndex;
        context.Container = &Document;
        Document.Page(pageIndex).DrawLayers(canvas, context);
        return canvas.Texts;
    }
};

TEST(PicturesTest, LayerViewsShowOtherPagesFitted) {
    TViewDocument previous(-1);
    EXPECT_EQ(previous.View->Name, "Page p-1 layer 1");
    const auto second = previous.Draw(1);
    ASSERT_EQ(second.size(), 1u);
    // Through the view, "\p" is drawn as "1".
    EXPECT_EQ(second[0].Text, "1");
    // Half the page: the text's box is centred in half the picture.
    const auto first = previous.Draw(0);
    ASSERT_EQ(first.size(), 1u);
    // The view holds half the page, so its text starts further left than the same text on page 1.
    EXPECT_LT(second[0].X, first[0].X);

    // On the first page the view looks before the first page: nothing.
    previous.Document.Page(0).Layer(0).Add(previous.Document.Page(1).Layer(0).Object(0).Clone());
    EXPECT_EQ(previous.Draw(0).size(), 1u);

    // A view of its own page and layer draws that layer once, without itself again.
    TViewDocument own(0);
    EXPECT_EQ(own.View->Name, "Page p layer 1");
    own.Document.Page(1).Layer(0).Add(TTextObject::CreateText("\\p"));
    // Page 2 has the view and a text. Drawing the text directly, plus page 2's layer once through
    // the view, gives two texts, so the view is not drawn inside itself.
    EXPECT_EQ(own.Draw(1).size(), 2u);

    // A page of zero width and offsets near the int32 ends draw nothing.
    TViewDocument far(std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(far.Draw(1).empty());
    // With page 1's width set to zero, the view has nothing to fit and draws nothing.
    TViewDocument flat(-1);
    flat.Document.Page(0).Width = 0;
    EXPECT_TRUE(flat.Draw(1).empty());
}

TEST(PicturesTest, PictureRecordsRoundTrip) {
    // Here the page pointer is null. Offset 3 and layer index 2 go into the name as "Page p+3
    // layer 3", which a clone keeps.
    auto view = TInheritedLayerObject::CreateInheritedLayer(3, nullptr, 2);
    view->LinkPoints = {{0.25, 0.5}};
    const auto copy = test::RoundTrip(*view);
    EXPECT_EQ(copy->PageOffset, 3);
    EXPECT_EQ(copy->LayerIndex, 2);
    EXPECT_EQ(copy->LinkPoints, view->LinkPoints);
    EXPECT_EQ(view->Clone()->Name, "Page p+3 layer 3");
}

}  // namespace
}  // namespace quillary
