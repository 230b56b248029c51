/*
 * Tests the template sheet's file format: a six-byte header, then a raw deflate stream holding
 * sheet width, next top and the object list. Also tests how templates copied from a layer are
 * placed on the sheet. Saved and Load route a sheet through memory streams, Inflate unpacks the
 * body so fields can be read with I32At, and BuildSheet supplies two linked boxes whose stored
 * width and height disagree with their extent.
 */
#include "TestKinds.h"

#include "document/DiagramPage.h"
#include "document/RecordIO.h"
#include "document/TemplateSheet.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace quillary {
namespace {

using test::TTestBoxObject;
using test::TTestLineObject;
using Bytes = std::vector<std::uint8_t>;

Bytes Saved(const TTemplateSheet& sheet) {
    TMemStream stream;
    sheet.SaveToStream(stream);
    Bytes bytes(std::size_t(stream.Size()));
    stream.SetPosition(0);
    stream.Read(bytes.data(), std::int32_t(bytes.size()));
    return bytes;
}

void Load(TTemplateSheet& sheet, const Bytes& bytes) {
    TMemBlockStream stream(static_cast<const void*>(bytes.data()), std::int32_t(bytes.size()));
    sheet.LoadFromStream(stream);
}

// Skips the six header bytes and inflates the rest as raw deflate (negative window bits, no zlib
// wrapper) in one call, into a 64 KiB buffer.
Bytes Inflate(const Bytes& file) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(1 << 16);
    z.next_in = const_cast<Bytef*>(file.data() + 6);
    z.avail_in = uInt(file.size() - 6);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// The top byte is widened to unsigned first, so a byte of 0x80 or more is not shifted into int's
// sign bit.
std::int32_t I32At(const Bytes& b, std::size_t i) {
    return std::int32_t(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | std::uint32_t(b[i + 3]) << 24);
}

// Two boxes and a line linking them, NextTop and SheetWidth chosen not to match them.
void BuildSheet(TTemplateSheet& sheet) {
    sheet.Add(TTestBoxObject::Make({20160, 20160, 40000, 30000}));
    sheet.Add(TTestBoxObject::Make({118440, 20160, 130000, 50000}));
    auto line = TTestLineObject::Make({0, 0}, {1, 1});
    TTestLineObject& l = *line;
    sheet.Add(std::move(line));
    l.AttachEnd(1, sheet.Object(0), 1);
    l.AttachEnd(2, sheet.Object(1), 3);
    sheet.SheetWidth = 1234;
    sheet.NextTop = 7;
}

// The body holds SheetWidth and NextTop as little-endian int32, then a 16-bit object count of 3 at
// offset 8.
TEST(TemplateSheetFile, HeaderThenWidthHeightAndObjectListThroughTheCompressor) {
    TTemplateSheet sheet;
    BuildSheet(sheet);
    const Bytes file = Saved(sheet);
    ASSERT_GT(file.size(), 6u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{0x03, 0x51, 0x59, 0x74, 0x13, 0x00}));
    const Bytes body = Inflate(file);
    ASSERT_GE(body.size(), 11u);
    EXPECT_EQ(I32At(body, 0), 1234);
    EXPECT_EQ(I32At(body, 4), 7);
    EXPECT_EQ(body[8] | body[9] << 8, 3);  // no layer tag before the list
    EXPECT_EQ(body[10], 2);
}

// Width 1234 and NextTop 7 are kept as stored rather than recomputed from the objects, so the
// reloaded sheet saves back to identical bytes.
TEST(TemplateSheetFile, DisagreeingWidthAndHeightSaveBackByteIdentical) {
    TTemplateSheet sheet;
    BuildSheet(sheet);
    const Bytes first = Saved(sheet);
    TTemplateSheet loaded;
    Load(loaded, first);
    EXPECT_EQ(loaded.SheetWidth, 1234);
    EXPECT_EQ(loaded.NextTop, 7);
    ASSERT_EQ(loaded.Count(), 3);
    const auto& line = static_cast<const TTestLineObject&>(loaded.Object(2));
    EXPECT_EQ(line.Start.Object, &loaded.Object(0));
    EXPECT_EQ(line.End.Object, &loaded.Object(1));
    EXPECT_EQ(Saved(loaded), first);
}

// Byte 3 lies in the signature, and bytes 4 and 5 hold the version little-endian, so byte 5 set to
// 1 gives 256 + 19 = 275. Five bytes end inside the version field. When a message is given, the
// prebuilt sheet must be empty afterwards.
TEST(TemplateSheetFile, RefusedAndDamagedFiles) {
    TTemplateSheet sample;
    BuildSheet(sample);
    const Bytes good = Saved(sample);
    Bytes document = good;
    document[3] = 'd';
    Bytes later = good;
    later[4] = 20;
    Bytes muchLater = good;
    muchLater[5] = 1;
    const Bytes cut(good.begin(), good.end() - 3);
    const struct {
        const char* what;
        Bytes file;
        const char* message;  // none: the stream's own error
    } cases[] = {
        {"document signature", document, "Invalid template palette"},
        {"empty file", Bytes{}, "Invalid template palette"},
        {"version 20", later, "File from later program version"},
        {"version 275", muchLater, "File from later program version"},
        {"header cut in the version", Bytes{3, 'Q', 'Y', 't', 19}, "Read less than expected"},
        {"body cut", cut, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTemplateSheet sheet;
        BuildSheet(sheet);
        try {
            Load(sheet, c.file);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        if (c.message) {
            EXPECT_EQ(sheet.Count(), 0);  // cleared before the header
        }
    }
}

// The line's start sits on link point 1 at (100, 50), while P2 stays at (1, 1). The copy drops its
// links and is shifted so that its top-left corner, here P2, lands at (PaletteLeftX, PaletteGap).
// The layer ends with the line as its only selected object.
TEST(TemplateSheet, AddTemplateCopiesOneObjectBelowEverythingWithoutItsLinks) {
    TDiagramLayer layer;
    layer.Add(TTestBoxObject::Make({0, 0, 100, 100}));
    auto line = TTestLineObject::Make({0, 0}, {1, 1});
    TTestLineObject& l = *line;
    layer.Add(std::move(line));
    l.AttachEnd(1, layer.Object(0), 1);
    layer.Add(TTestBoxObject::Make({500, 600, 900, 1000}));
    layer.Object(2).Selected = true;

    TTemplateSheet sheet;
    sheet.AddTemplate(layer, l);
    EXPECT_EQ(layer.SelectedCount(), 1);
    EXPECT_TRUE(l.Selected);
    ASSERT_EQ(sheet.Count(), 1);
    const auto& copy = static_cast<const TTestLineObject&>(sheet.Object(0));
    EXPECT_EQ(copy.Start.Object, nullptr);
    // The end attached to the box lies right of the other: the corner nearest the origin
    // is placed.
    EXPECT_EQ(copy.P2, (TPoint{PaletteLeftX, PaletteGap}));
    EXPECT_EQ(sheet.NextTop, sheet.GetExtent().Bottom + PaletteGap);

    const std::int32_t top = sheet.NextTop;
    sheet.AddTemplate(layer, layer.Object(2));
    EXPECT_EQ(sheet.Object(1).GetPositionRect(), (TRect{PaletteLeftX, top, PaletteLeftX + 400, top + 400}));
    EXPECT_EQ(sheet.NextTop, top + 400 + PaletteGap);
    EXPECT_EQ(sheet.SelectedCount(), 0);
    EXPECT_EQ(layer.Count(), 3);
}

// Only the minimum corner is placed, so P1 lands 800 right and 500 below the placement point.
TEST(TemplateSheet, ATemplateDrawnRightToLeftLandsOnTheSheet) {
    TDiagramLayer layer;
    layer.Add(TTestLineObject::Make({900, 700}, {100, 200}));
    TTemplateSheet sheet;
    sheet.AddTemplate(layer, layer.Object(0));
    const TBaseObject& copy = sheet.Object(0);
    EXPECT_EQ(std::min(copy.P1.X, copy.P2.X), PaletteLeftX);
    EXPECT_EQ(std::min(copy.P1.Y, copy.P2.Y), PaletteGap);
    EXPECT_EQ(copy.P1, (TPoint{PaletteLeftX + 800, PaletteGap + 500}));
}

// UpdateHeight on an empty sheet returns NextTop to PaletteGap, so the next 100-high box goes to
// the top and NextTop becomes gap + 100 + gap.
TEST(TemplateSheet, EmptiedSheetStartsAgainAtTheTop) {
    TDiagramLayer layer;
    layer.Add(TTestBoxObject::Make({-50, -50, 50, 50}));
    TTemplateSheet sheet;
    sheet.AddTemplate(layer, layer.Object(0));
    sheet.AddTemplate(layer, layer.Object(0));
    sheet.SelectAll();
    sheet.DeleteSelected();
    sheet.UpdateHeight();
    EXPECT_EQ(sheet.NextTop, PaletteGap);
    sheet.AddTemplate(layer, layer.Object(0));
    EXPECT_EQ(sheet.Object(0).P1, (TPoint{PaletteLeftX, PaletteGap}));
    EXPECT_EQ(sheet.NextTop, PaletteGap + 100 + PaletteGap);
}

// A bottom at INT32_MAX plus a gap would overflow, so NextTop is expected to stop at INT32_MAX.
TEST(TemplateSheet, ObjectsAtTheEdgeOfTheRangeDoNotWrapTheHeight) {
    TDiagramLayer layer;
    layer.Add(TTestBoxObject::Make({INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 10}));
    TTemplateSheet sheet;
    sheet.Add(TTestBoxObject::Make({0, INT32_MAX - 5, 10, INT32_MAX}));
    sheet.UpdateHeight();
    EXPECT_EQ(sheet.NextTop, INT32_MAX);
    sheet.AddTemplate(layer, layer.Object(0));
    EXPECT_EQ(sheet.NextTop, INT32_MAX);
}

// The three sheet objects are appended after the page's box at 1 to 3, with links shifted by one,
// and the page takes SheetWidth and NextTop as its size.
TEST(TemplateSheet, CopyToPageTakesTheSheetSizeAndKeepsLinks) {
    TTemplateSheet sheet;
    BuildSheet(sheet);
    TDiagramPage page;
    page.Reset(nullptr);
    page.Layer(0).Add(TTestBoxObject::Make({0, 0, 5, 5}));
    sheet.CopyToPage(page);
    EXPECT_EQ(page.Width, 1234);
    EXPECT_EQ(page.Height, 7);
    TDiagramLayer& layer = page.Layer(0);
    ASSERT_EQ(layer.Count(), 4);
    const auto& line = static_cast<const TTestLineObject&>(layer.Object(3));
    EXPECT_EQ(line.Start.Object, &layer.Object(1));
    EXPECT_EQ(line.End.Object, &layer.Object(2));
    EXPECT_EQ(line.End.ObjectIndex, 2);
    EXPECT_EQ(layer.SelectedCount(), 0);
    EXPECT_EQ(sheet.Count(), 3);
}

TEST(TemplateSheet, WithoutRegisteredRowsTheDefaultIsAProgrammingError) {
    TTemplateSheet sheet;
    BuildSheet(sheet);
    EXPECT_THROW(sheet.CreateDefault(), std::logic_error);
    EXPECT_EQ(sheet.Count(), 3);
}

}  // namespace
}  // namespace quillary
