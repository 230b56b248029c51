/*
 * Checks the palette that CreateDefault builds: its sixteen objects and their places, kinds and
 * settings, and its saved form. Sheets are compared by their saved bytes, which Saved collects.
 * The saved file is a 6-byte header followed by a raw deflate body, which zlib inflates here. The
 * body must read back and save again to the same bytes. The last test also holds the palette file
 * shipped in the data folder to the bytes of the built-in sheet, through a save and reload via a
 * temporary file.
 */
#include "document/TemplateSheet.h"

#include "document/DiagramLayer.h"
#include "foundation/MemStream.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quillary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Serializes the sheet into a memory stream and returns every byte, so two sheets are equal here
// exactly when their saved forms are.
Bytes Saved(const TTemplateSheet& sheet) {
    TMemStream stream;
    sheet.SaveToStream(stream);
    Bytes bytes(std::size_t(stream.Size()));
    // Read starts at the current position, so the stream is rewound after the save before reading
    // Size bytes.
    stream.SetPosition(0);
    stream.Read(bytes.data(), std::int32_t(bytes.size()));
    return bytes;
}

// The two columns start at x 20160 and 118440. Each row starts 20160 below the previous row's
// bottom, e.g. 32760 + 20160 = 52920. That gives NextTop 478800 + 20160 = 498960 and SheetWidth
// 196560 + 20160 = 216720.
TEST(DefaultPalette, SixteenObjectsInTwoColumns) {
    const struct {
        int kind;
        const char* name;
        TRect rect;
    } expected[] = {
        {1, "Text", {20160, 20160, 98280, 32760}},
        {1, "Text", {118440, 20160, 196560, 32760}},
        {2, "Rectangle", {20160, 52920, 98280, 100800}},
        {9, "Polygon", {118440, 52920, 166320, 100800}},
        {3, "Ellipse", {20160, 120960, 98280, 168840}},
        {9, "Polygon", {118440, 120960, 196560, 168840}},
        {10, FlowchartLayoutName(34), {20160, 189000, 98280, 226800}},
        {10, FlowchartLayoutName(17), {118440, 189000, 196560, 226800}},
        {10, FlowchartLayoutName(50), {20160, 246960, 93240, 284760}},
        {10, FlowchartLayoutName(49), {118440, 246960, 191520, 284760}},
        {10, FlowchartLayoutName(65), {20160, 304920, 98280, 342720}},
        {10, FlowchartLayoutName(81), {118440, 304920, 183960, 342720}},
        {4, "StraightLine", {20160, 362880, 98280, 410760}},
        {4, "Arrow", {118440, 362880, 196560, 410760}},
        {5, "AxisLine", {20160, 430920, 98280, 478800}},
        {5, "Connector", {118440, 430920, 196560, 478800}},
    };
    TTemplateSheet sheet;
    // The object added here and the width of 5 are both gone afterwards (16 objects, width
    // 216720), so CreateDefault replaces the sheet's contents rather than adding to them.
    sheet.Add(std::make_unique<TRectangleObject>());
    sheet.SheetWidth = 5;
    sheet.CreateDefault();
    EXPECT_EQ(sheet.SheetWidth, 216720);
    EXPECT_EQ(sheet.NextTop, 498960);
    // Asserted so the loop below never indexes past the end of a shorter sheet.
    ASSERT_EQ(sheet.Count(), 16);
    for (std::int32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const TBaseObject& object = sheet.Object(i);
        EXPECT_EQ(object.ObjectKind(), expected[i].kind);
        EXPECT_EQ(object.Name, expected[i].name);
        EXPECT_EQ(object.GetPositionRect(), expected[i].rect);
        EXPECT_FALSE(object.Selected);
    }
    // These casts rely on objects 0 and 1 being of kind 1, as checked in the loop above.
    const auto& left = static_cast<const TTextObject&>(sheet.Object(0));
    const auto& right = static_cast<const TTextObject&>(sheet.Object(1));
    EXPECT_EQ(left.Text, "abc");
    EXPECT_EQ(left.TextXAlign, 0);
    EXPECT_EQ(right.TextXAlign, -1);
    // The first polygon links at its edge midpoints, the second (object 5) at its corners.
    EXPECT_EQ(sheet.Object(3).LinkPoints, (TLinkPointArray{{0, 0.5}, {0.5, 1}, {1, 0.5}, {0.5, 0}}));
    EXPECT_EQ(sheet.Object(5).LinkPoints, (TLinkPointArray{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_EQ(static_cast<const TFlowchartObject&>(sheet.Object(11)).FlowchartLayout, 81);
}

TEST(DefaultPalette, FileBytesAndRoundTrip) {
    TTemplateSheet sheet;
    sheet.CreateDefault();
    const Bytes file = Saved(sheet);
    // The header slice below needs at least six bytes.
    ASSERT_GT(file.size(), 6u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{0x03, 0x51, 0x59, 0x74, 0x13, 0x00}));

    // Window bits of -15 make zlib read a raw deflate stream with no zlib header or checksum, as
    // it follows the 6-byte header.
    z_stream z{};
    inflateInit2(&z, -15);
    // A 64 KiB output buffer. A body larger than this cannot finish under Z_FINISH, so the
    // Z_STREAM_END check fails instead of overrunning.
    Bytes body(1 << 16);
    z.next_in = const_cast<Bytef*>(file.data() + 6);
    z.avail_in = uInt(file.size() - 6);
    z.next_out = body.data();
    z.avail_out = uInt(body.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out counts the bytes actually produced, so the buffer is trimmed to the real body
    // length.
    body.resize(z.total_out);
    inflateEnd(&z);
    // SheetWidth 216720, NextTop 498960, 16 objects, the first a text object.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 11),
              (Bytes{0x90, 0x4E, 0x03, 0x00, 0x10, 0x9D, 0x07, 0x00, 16, 0, 1}));

    TTemplateSheet loaded;
    // The whole file, header included, is handed to LoadFromStream.
    TMemBlockStream stream(static_cast<const void*>(file.data()), std::int32_t(file.size()));
    loaded.LoadFromStream(stream);
    ASSERT_EQ(loaded.Count(), 16);
    const int kinds[] = {1, 1, 2, 9, 3, 9, 10, 10, 10, 10, 10, 10, 4, 4, 5, 5};
    for (std::int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(loaded.Object(i).ObjectKind(), kinds[i]) << i;
        EXPECT_EQ(loaded.Object(i).Name, sheet.Object(i).Name) << i;
    }
    // Saving what was loaded reproduces the file byte for byte.
    EXPECT_EQ(Saved(loaded), file);
}

// The palette shipped in the data folder is the built-in one.
TEST(DefaultPalette, ShippedFlowchartPaletteIsTheBuiltInSheet) {
    const std::filesystem::path shipped = std::filesystem::path(QUILLARY_SHIPPED_DATA) / "Flowchart.qyt";
    TTemplateSheet loaded;
    loaded.LoadFromFile(shipped.string());
    TTemplateSheet sheet;
    sheet.CreateDefault();
    // Any change to what CreateDefault writes makes this fail until the shipped file is written
    // again.
    EXPECT_EQ(Saved(loaded), Saved(sheet)) << "regenerate with: quillary-cli palette data/Flowchart.qyt";

    // Saved to disk and read back it stays the same.
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() /
        ("quillary-palette-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".qyt");
    loaded.SaveToFile(copy.string());
    TTemplateSheet again;
    again.LoadFromFile(copy.string());
    // The temporary file is removed before the check, which only compares sheets already in
    // memory.
    std::filesystem::remove(copy);
    EXPECT_EQ(Saved(again), Saved(sheet));
}

}  // namespace
}  // namespace quillary
