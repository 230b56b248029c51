/*
 * Tests how a diagram document is saved and read: a six-byte header (the byte 3, 'Q', 'Y', 'd',
 * then a little-endian 16-bit version) followed by a raw DEFLATE body of records. Helpers build
 * such files by hand with zlib and RecordWriter, so the reader is checked against bytes it did not
 * write itself. Two documents count as equal when their uncompressed bodies from SaveBody are byte
 * for byte the same. The cases cover round trips, an old version, damaged or oversized input that
 * must leave the target document unchanged, link repair, count limits, how often a buffered file
 * is asked for data, and saving to disk.
 */
#include "TestKinds.h"

#include "document/DiagramContainer.h"
#include "document/RecordIO.h"
#include "foundation/BufferedStream.h"
#include "foundation/Deflate.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillary {
namespace {

using test::TTestBoxObject;
using test::TTestLineObject;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole stream from position 0 and leaves the position at its end; the size is cast to
// int32, so streams must stay below 2 GiB.
Bytes Contents(TMemStream& stream) {
    Bytes bytes(std::size_t(stream.Size()));
    stream.SetPosition(0);
    stream.Read(bytes.data(), std::int32_t(bytes.size()));
    return bytes;
}

// The position is reset to 0 so that a loader handed this stream starts at the header and not at
// its end.
std::unique_ptr<TMemStream> StreamOf(const Bytes& bytes) {
    auto stream = std::make_unique<TMemStream>();
    stream->Write(bytes.data(), std::int32_t(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

// The uncompressed body serves as the comparison key, since equal bodies mean equal saved content
// whatever the compressor produced.
Bytes BodyOf(const TDiagramContainer& document) {
    TMemStream body;
    document.SaveBody(body);
    return Contents(body);
}

// Raw DEFLATE with zlib itself, as another writer of documents would produce it.
Bytes ZlibDeflate(const Bytes& data) {
    // Zero-initialising leaves zalloc, zfree and opaque null, which tells zlib to use its default
    // allocator.
    z_stream z{};
    // A window-bits value of -15 gives raw DEFLATE with no zlib header or checksum, the form that
    // follows the six header bytes; level 6 and memLevel 8 are ordinary settings.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper limit on the packed size, so the single Z_FINISH call below can
    // always finish in this buffer.
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes ZlibInflate(const std::uint8_t* data, std::size_t size) {
    z_stream z{};
    inflateInit2(&z, -15);
    // The output is capped at 1 MiB; a larger body would not reach Z_STREAM_END and the
    // expectation below would fail.
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

Bytes FileOf(int version, const Bytes& body) {
    // The version goes in low byte first, so version 19 becomes the bytes 19, 0.
    Bytes file{3, 'Q', 'Y', 'd', std::uint8_t(version), std::uint8_t(version >> 8)};
    const Bytes packed = ZlibDeflate(body);
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

// Little-endian record bytes written by hand.
struct RecordWriter {
    TMemStream stream;
    RecordWriter& I32(std::int32_t v) { WriteField(stream, v); return *this; }
    RecordWriter& U16(std::uint16_t v) { WriteField(stream, v); return *this; }
    RecordWriter& U8(std::uint8_t v) { WriteField(stream, v); return *this; }
    RecordWriter& Str(const std::string& s) { WriteString16(s, stream); return *this; }
    // A test box record (kind byte included) without or with the anchors byte.
    RecordWriter& Box(const std::string& name, TRect r, bool anchors) {
        // Box record: kind byte 2, name, the rectangle as four int32, an optional anchors byte,
        // then two int32 colours, of which the first is read back as LineColor.
        U8(2).Str(name).I32(r.Left).I32(r.Top).I32(r.Right).I32(r.Bottom);
        // The anchors byte is left out only to imitate version-4 files, which have none.
        if (anchors) U8(akLeft);
        return I32(0x000080).I32(0xFFFFFF);
    }
    Bytes Done() { return Contents(stream); }
};

// Three pages (the second with two layers), a stencil, links forwards and backwards.
void BuildSample(TDiagramContainer& d) {
    // New clears whatever the document held, so every call gives the same sample.
    d.New();
    d.FontName = "Times New Roman";
    d.FontSize = 12;
    d.Reserved = 0x01020304;
    d.ObjectShadows = true;
    d.Page(0).Title = "First";
    for (int i = 1; i < 3; ++i) {
        auto page = std::make_unique<TDiagramPage>();
        // Page 2 keeps DefaultPageHeight after this, which the round-trip test checks; only the
        // width is set per page, 1000 and 2000.
        page->Reset(&d.Page(0));
        page->Width = 1000 * i;
        d.AddPage(std::move(page));
    }
    d.Page(1).AddLayer(std::make_unique<TDiagramLayer>());
    d.Page(1).Layer(1).LayerTag = 42;
    TDiagramLayer& layer = d.Page(1).Layer(1);
    auto line = TTestLineObject::Make({0, 0}, {1, 1});
    TTestLineObject& l = *line;
    // Because the line's objects come after it, the reader has to resolve links to indices it has
    // not loaded yet.
    layer.Add(std::move(line));  // the line comes before both of its objects
    layer.Add(TTestBoxObject::Make({0, 0, 100, 100}));
    layer.Add(TTestBoxObject::Make({500, 0, 600, 100}));
    // End 1 is the line's Start and end 2 its End; the second end uses link point 3, which the
    // round trip checks.
    l.AttachEnd(1, layer.Object(1), 1);
    l.AttachEnd(2, layer.Object(2), 3);
    layer.Object(2).Anchors = akRight | akBottom;
    layer.Object(2).Name = "B\x80x";  // Windows-1252 bytes pass unchanged
    d.Stencil().Add(TTestBoxObject::Make({-5, -5, 5, 5}));
}

// New resets the pages to one A4 page with one empty layer tagged -1 and empties the stencil, yet
// keeps the font, Reserved and the shadows flag.
TEST(Container, NewGivesOneA4PageAndKeepsFontAndShadowSettings) {
    TDiagramContainer d;
    BuildSample(d);
    d.New();
    ASSERT_EQ(d.Count(), 1);
    ASSERT_EQ(d.Page(0).Count(), 1);
    EXPECT_EQ(d.Page(0).Layer(0).LayerTag, -1);
    EXPECT_EQ(d.Page(0).Layer(0).Count(), 0);
    EXPECT_EQ(d.Page(0).Width, 529200);
    EXPECT_EQ(d.Page(0).Height, 748440);
    EXPECT_EQ(d.Page(0).GetTitle(0), "Page 1");
    EXPECT_EQ(d.Stencil().Count(), 0);
    EXPECT_EQ(d.FontName, "Times New Roman");
    EXPECT_EQ(d.FontSize, 12);
    EXPECT_EQ(d.Reserved, 0x01020304);
    EXPECT_TRUE(d.ObjectShadows);
}

TEST(Container, OpenPageDrawsLayersItDoesNotOwn) {
    TDiagramLayer layer;
    layer.Add(TTestBoxObject::Make({0, 0, 10, 10}));
    {
        // The page destroyed at the closing brace must not destroy a layer added with
        // AddForeignLayer.
        TOpenDiagramPage page;
        page.AddForeignLayer(layer);
        EXPECT_EQ(&page.Layer(0), &layer);
    }
    EXPECT_EQ(layer.Count(), 1);  // still alive after the page is gone
}

TEST(DocumentFile, StartsWithSignatureAndVersionThenRawDeflateBody) {
    TDiagramContainer d;
    BuildSample(d);
    TMemStream file;
    d.SaveToStream(file);
    const Bytes bytes = Contents(file);
    ASSERT_GT(bytes.size(), 6u);
    // The version bytes 0x13, 0x00 are 19 little-endian, the version the hand-built files below
    // also carry.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0x03, 0x51, 0x59, 0x64, 0x13, 0x00}));
    // Inflating everything after the header gives exactly the saved body, so nothing else is
    // stored in the file.
    EXPECT_EQ(ZlibInflate(bytes.data() + 6, bytes.size() - 6), BodyOf(d));
    // The streaming reader reads it too.
    TMemBlockStream packed(static_cast<const void*>(bytes.data() + 6), std::int32_t(bytes.size() - 6));
    // TDeflateStream reads the same packed bytes incrementally instead of through one zlib call.
    TDeflateStream records(packed, TDeflateDirection::Decompress);
    TDiagramContainer r;
    r.LoadBody(records, FileVersion);
    EXPECT_EQ(BodyOf(r), BodyOf(d));
}

TEST(DocumentFile, RoundTripKeepsPagesLayersAndLinks) {
    TDiagramContainer d;
    BuildSample(d);
    TMemStream file;
    d.SaveToStream(file);
    file.SetPosition(0);
    TDiagramContainer r;
    r.LoadFromStream(file);

    EXPECT_EQ(BodyOf(r), BodyOf(d));
    ASSERT_EQ(r.Count(), 3);
    EXPECT_EQ(r.Page(1).Count(), 2);
    EXPECT_EQ(r.Page(0).GetTitle(0), "First");
    // An untitled page gets its title from its index plus one, here "Page 3" for index 2.
    EXPECT_EQ(r.Page(2).GetTitle(2), "Page 3");
    EXPECT_EQ(r.Page(2).Width, 2000);
    EXPECT_EQ(r.Page(2).Height, DefaultPageHeight);
    EXPECT_TRUE(r.ObjectShadows);
    EXPECT_EQ(r.FontName, "Times New Roman");
    EXPECT_EQ(r.Stencil().Count(), 1);
    const TDiagramLayer& layer = r.Page(1).Layer(1);
    EXPECT_EQ(layer.LayerTag, 42);
    auto& line = static_cast<TTestLineObject&>(layer.Object(0));
    EXPECT_EQ(line.Start.Object, &layer.Object(1));
    EXPECT_EQ(line.End.Object, &layer.Object(2));
    EXPECT_EQ(line.End.LinkPoint, 3);
    // The box records its link back to the line, rebuilt while reading.
    EXPECT_EQ(layer.Object(2).Links().size(), 1u);
    EXPECT_EQ(layer.Object(2).Name, "B\x80x");
    EXPECT_EQ(layer.Object(2).Anchors, akRight | akBottom);
}

// Version-4 body: font name, font size, Reserved, a 16-bit page count; per page two int32 sizes,
// the title and a 16-bit layer count; per layer its tag and a 16-bit object count.
TEST(DocumentFile, ReadsZlibWrittenVersionFourFile) {
    // Version 4: no shadows byte, no anchors, no stencil.
    const Bytes body = RecordWriter()
                           .Str("Arial").I32(10).I32(0)
                           .U16(1)
                           .I32(1000).I32(2000).Str("Old").U16(1)
                           .I32(-1).U16(1).Box("box", {1, 2, 3, 4}, false)
                           .Done();
    TDiagramContainer d;
    BuildSample(d);  // shadows on, stencil not empty
    // Loading over a full sample shows that fields absent from version 4 are reset, not kept:
    // shadows go off and the stencil is emptied.
    d.LoadFromStream(*StreamOf(FileOf(4, body)));
    ASSERT_EQ(d.Count(), 1);
    EXPECT_FALSE(d.ObjectShadows);
    EXPECT_EQ(d.Stencil().Count(), 0);
    EXPECT_EQ(d.FontName, "Arial");
    EXPECT_EQ(d.Page(0).Title, "Old");
    const TBaseObject& box = d.Page(0).Layer(0).Object(0);
    EXPECT_EQ(box.Anchors, 0);
    EXPECT_EQ(box.GetPositionRect(), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(static_cast<const TTestBoxObject&>(box).LineColor, 0x80);
}

// Every refusal must throw Exception and leave the document body as it was before the attempt.
TEST(DocumentFile, RefusedOrDamagedFilesLeaveTheDocumentAsItWas) {
    TDiagramContainer sample;
    BuildSample(sample);
    TMemStream good;
    sample.SaveToStream(good);
    const Bytes valid = Contents(good);
    const Bytes goodBody = BodyOf(sample);

    Bytes wrongSignature = valid;
    // Byte 3 is the 'd' of the signature.
    wrongSignature[3] = 'D';
    Bytes later = valid;
    // Version 20, one above the 19 the sample is saved with.
    later[4] = 20;
    Bytes truncated(valid.begin(), valid.begin() + valid.size() / 2);
    Bytes corrupt = valid;
    // Every third byte from offset 8 on is flipped, which damages the compressed data only.
    for (std::size_t i = 8; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;
    // A well-formed version-19 body up to the first object, whose kind byte 13 matches no known
    // kind; this layout also shows the shadows byte that version 19 adds after Reserved.
    const Bytes badKind = FileOf(19, RecordWriter()
                                         .Str("").I32(0).I32(0).U8(0).U16(1)
                                         .I32(10).I32(10).Str("").U16(1)
                                         .I32(-1).U16(1).U8(13)
                                         .Done());
    const Bytes shortBody = FileOf(19, Bytes(goodBody.begin(), goodBody.end() - 1));
    // A 16-bit string length of 65535 followed by one byte: the reader must refuse with a short
    // read.
    const Bytes hugeString = FileOf(19, RecordWriter().U16(0xFFFF).U8('x').Done());

    const struct {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"wrong signature", wrongSignature, "Invalid diagram"},
        {"empty file", Bytes{}, "Invalid diagram"},
        {"header cut in the version", Bytes{3, 'Q', 'Y', 'd', 19}, "Read less than expected"},
        {"later version", later, "File from later program version"},
        {"unknown kind byte", badKind, "Invalid diagram"},
        {"body ends early", shortBody, "Read less than expected"},
        {"string longer than the body", hugeString, "Read less than expected"},
        {"truncated compressed data", truncated, nullptr},
        {"corrupt compressed data", corrupt, nullptr},
    };
    // Each case starts from a fresh sample, so a partial load left by one case cannot hide
    // another.
    for (const auto& c : cases) {
        TDiagramContainer d;
        BuildSample(d);
        try {
            d.LoadFromStream(*StreamOf(c.file));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            // Damaged compressed data only has to throw; its message is not fixed here.
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.what;
            }
        }
        EXPECT_EQ(BodyOf(d), goodBody) << c.what;
    }
}

// Each line record holds name, rectangle, anchors byte and one int32, then for each end an int32
// object index and a 16-bit link point.
TEST(DocumentFile, DamagedLinksAreDroppedOnReading) {
    // A line whose start names object 7 of 2 and whose end names link point 9 of a box
    // with four, then one naming itself, then a good one.
    const Bytes layerRecord = RecordWriter()
                                  .I32(-1).U16(4)
                                  .Box("a", {0, 0, 10, 10}, true)
                                  .U8(4).Str("l1").I32(0).I32(0).I32(1).I32(1).U8(0).I32(0)
                                  .I32(7).U16(0).I32(0).U16(9)
                                  .U8(4).Str("l2").I32(0).I32(0).I32(1).I32(1).U8(0).I32(0)
                                  .I32(2).U16(0).I32(-5).U16(0)
                                  .U8(4).Str("l3").I32(0).I32(0).I32(1).I32(1).U8(0).I32(0)
                                  .I32(0).U16(3).I32(1).U16(1)
                                  .Done();
    TDiagramLayer layer;
    // Reads one layer record with version 19 on its own, without a page or file header.
    layer.LoadVersioned(*StreamOf(layerRecord), 19);
    ASSERT_EQ(layer.Count(), 4);
    for (int i : {1, 2}) {
        auto& line = static_cast<TTestLineObject&>(layer.Object(i));
        EXPECT_EQ(line.Start.Object, nullptr) << i;
        EXPECT_EQ(line.Start.ObjectIndex, -1) << i;
        EXPECT_EQ(line.End.Object, nullptr) << i;
        EXPECT_EQ(line.End.ObjectIndex, -1) << i;
    }
    auto& good = static_cast<TTestLineObject&>(layer.Object(3));
    EXPECT_EQ(good.Start.Object, &layer.Object(0));
    // End index 1 is line l1 itself, and link point 1 is valid on a line.
    EXPECT_EQ(good.End.Object, &layer.Object(1));  // lines have two link points
    // Only l3 reaches box 0, so it holds exactly one link.
    EXPECT_EQ(layer.Object(0).Links().size(), 1u);
}

// Object counts are stored in 16 bits, so 65536 objects must make the save throw a message naming
// 65535 instead of writing a count that has wrapped to 0.
TEST(DocumentFile, MoreThan65535ObjectsAreRefusedNotWrapped) {
    TDiagramContainer d;
    d.New();
    // The layer starts empty after New, so this adds exactly 65536 boxes.
    for (int i = 0; i < 65536; ++i) d.Page(0).Layer(0).Add(std::make_unique<TTestBoxObject>());
    TMemStream stream;
    try {
        d.SaveToStream(stream);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
    }
    d.Page(0).Layer(0).Delete(0);
    TMemStream ok;
    d.SaveToStream(ok);
    ok.SetPosition(0);
    TDiagramContainer r;
    r.LoadFromStream(ok);
    EXPECT_EQ(r.Page(0).Layer(0).Count(), 65535);
    EXPECT_EQ(BodyOf(r), BodyOf(d));  // records across the reader's buffer ends
}

TEST(DocumentFile, ReadingAsksTheFileABoundedNumberOfTimes) {
    // Counts every call that would reach the file under the 64 KiB read buffer.
    struct CountingFile : TMemBlockStream {
        using TMemBlockStream::TMemBlockStream;
        int calls = 0;
        // Each override counts a call and then forwards it unchanged, so calls counts every
        // operation that reaches the in-memory file.
        std::int32_t Read(void* buffer, std::int32_t count) override { ++calls; return TMemBlockStream::Read(buffer, count); }
        std::int32_t Available() override { ++calls; return TMemBlockStream::Available(); }
        std::int32_t Position() override { ++calls; return TMemBlockStream::Position(); }
        std::int32_t Size() override { ++calls; return TMemBlockStream::Size(); }
        void SetPosition(std::int32_t pos) override { ++calls; TMemBlockStream::SetPosition(pos); }
    };
    // The same bound must hold for 10 and for 40000 named boxes, so the number of calls may not
    // grow with the document.
    for (const int objects : {10, 40000}) {
        SCOPED_TRACE(objects);
        TDiagramContainer d;
        d.New();
        for (int i = 0; i < objects; ++i) {
            auto box = TTestBoxObject::Make({i, i, i + 100, i + 100});
            box->Name = "Box " + std::to_string(i);
            d.Page(0).Layer(0).Add(std::move(box));
        }
        TMemStream saved;
        d.SaveToStream(saved);
        const Bytes bytes = Contents(saved);
        CountingFile file(static_cast<const void*>(bytes.data()), std::int32_t(bytes.size()));
        {
            TBufferedStream buffered(TBufferedStream::kDefaultBufferSize, file, 0);
            TDiagramContainer r;
            r.LoadFromStream(buffered);
            ASSERT_EQ(r.Page(0).Layer(0).Count(), objects);
        }
        // Checked after the buffered stream and the reader are destroyed, so calls made during
        // teardown count as well.
        EXPECT_LE(file.calls, 10);
    }
}

TEST(DocumentFile, ReadingKeepsTheStencilLayerAndMovesItsObjects) {
    TDiagramContainer sample;
    BuildSample(sample);
    sample.Stencil().LayerTag = 7;
    TMemStream file;
    sample.SaveToStream(file);
    file.SetPosition(0);

    TDiagramContainer d;
    d.New();
    // Loading must fill this same layer object instead of replacing it, so a pointer held from
    // before stays valid.
    TDiagramLayer* const stencil = &d.Stencil();  // as an editor holds its current layer
    d.LoadFromStream(file);
    EXPECT_EQ(&d.Stencil(), stencil);
    ASSERT_EQ(stencil->Count(), 1);
    EXPECT_EQ(stencil->LayerTag, 7);
    // The moved objects must name the kept stencil as their owner.
    EXPECT_EQ(stencil->Object(0).Owner, stencil);
    EXPECT_EQ(BodyOf(d), BodyOf(sample));
}

TEST(DocumentFile, SmallFilesOfHugeDocumentsAreRefused) {
    // Pages of 65535 empty layers: six bytes each before compression, almost nothing after.
    RecordWriter body;
    // Header with 20 pages; each layer after it is an int32 tag and a zero 16-bit count, six bytes
    // that compress to almost nothing.
    body.Str("").I32(0).I32(0).U8(0).U16(20);
    for (int p = 0; p < 20; ++p) {
        body.I32(1000).I32(1000).Str("").U16(0xFFFF);
        for (int l = 0; l < 0xFFFF; ++l) body.I32(-1).U16(0);
    }
    const Bytes file = FileOf(19, body.Done());
    EXPECT_LT(file.size(), 150000u);

    TDiagramContainer d;
    BuildSample(d);
    const Bytes before = BodyOf(d);
    try {
        d.LoadFromStream(*StreamOf(file));
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        // Twenty pages of 65535 layers are 1310700 layers in all; the refusal must name 1000000.
        EXPECT_NE(std::string(e.what()).find("1000000"), std::string::npos) << e.what();
    }
    EXPECT_EQ(BodyOf(d), before);
}

class DocumentFileOnDisk : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The random seed and the test name make the folder unique per test, and it is emptied
        // before and after each test.
        dir = std::filesystem::temp_directory_path() /
              ("quillary-doc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static Bytes Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        // A missing or unreadable file gives an empty byte vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DocumentFileOnDisk, SaveReplacesTheFileAndAFailedSaveKeepsIt) {
    const std::string target = (dir / "doc.qyd").string();
    TDiagramContainer d;
    BuildSample(d);
    d.SaveToFile(target);
    const Bytes first = Read(target);

    TDiagramContainer r;
    r.LoadFromFile(target);
    EXPECT_EQ(BodyOf(r), BodyOf(d));

    for (int i = 0; i < 65536; ++i) d.Page(0).Layer(0).Add(std::make_unique<TTestBoxObject>());
    // Adding 65536 boxes pushes the layer past the 65535 limit, so this save throws before the
    // file can change.
    EXPECT_THROW(d.SaveToFile(target), Exception);
    // The failed save neither changes the old file nor leaves any other entry in the folder.
    EXPECT_EQ(Read(target), first);
    // Nothing but the document is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    // A path whose parent folder does not exist fails with EInOutError.
    EXPECT_THROW(d.SaveToFile((dir / "missing" / "doc.qyd").string()), EInOutError);
}

TEST_F(DocumentFileOnDisk, SavingThroughALinkWritesTheDocumentItNames) {
    // The relative link points to a file that does not exist yet; saving must create doc.qyd and
    // keep link.qyd a link.
    std::filesystem::create_symlink("doc.qyd", dir / "link.qyd");
    TDiagramContainer d;
    BuildSample(d);
    d.SaveToFile((dir / "link.qyd").string());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.qyd"));
    TDiagramContainer r;
    r.LoadFromFile((dir / "doc.qyd").string());
    EXPECT_EQ(BodyOf(r), BodyOf(d));
}

TEST_F(DocumentFileOnDisk, LoadingAMissingFileFails) {
    TDiagramContainer d;
    // A missing file fails with EInOutError, like a missing folder when saving.
    EXPECT_THROW(d.LoadFromFile((dir / "none.qyd").string()), EInOutError);
}

}  // namespace
}  // namespace quillary
