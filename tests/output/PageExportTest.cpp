/*
 * Tests page export end to end on a one-page document holding a line and a text object. Each
 * fixture test writes into a temporary directory of its own, then reads the files back by format
 * to check size, pixels, recorded resolution, vector content and what is left on disk after a
 * failure. Raster results are compared with RenderPage or decoded with the bitmap loaders, and
 * metafiles are played back onto a QImage canvas. A codec registered in the plug-in slot shows
 * which encoder the PNG path picks. SetUp empties the directory before use and TearDown removes
 * it.
 */
#include "output/PageExport.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "foundation/BitmapLoaders.h"
#include "foundation/FileStream.h"
#include "foundation/PngCodec.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "output/PageRender.h"
#include "render/Metafile.h"
#include "render/QImageCanvas.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillary {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PageExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is named after the current test so no two tests share files, and it is
        // removed first in case an earlier run left it behind.
        dir = fs::temp_directory_path() /
              ("quillary-export-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto page = std::make_unique<TDiagramPage>();
        page->Width = 120 * 889;  // 120 x 80 pixels at 72 dpi
        page->Height = 80 * 889;
        page->AddLayer(std::make_unique<TDiagramLayer>());
        auto line = std::make_unique<TStraightLineObject>();
        line->P1 = {5 * 889, 5 * 889};
        line->P2 = {110 * 889, 75 * 889};
        page->Layer(0).Add(std::move(line));
        auto text = TTextObject::CreateText("Quarterly");
        text->P1 = {10 * 889, 40 * 889};
        text->P2 = {100 * 889, 70 * 889};
        page->Layer(0).Add(std::move(text));
        Document.AddPage(std::move(page));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    TDiagramContainer Document;
};

// An A4 page at 96 dpi is 210 / 25.4 × 96 = 793.7 by 1122.5 pixels, rounded to 794 by 1123; at
// 2400 dpi, 19842.5 becomes 19843. The extension is the upper-cased text after the last dot of the
// file name alone, so a dot in a directory, or a trailing dot, gives none.
TEST(ExportGeometryTest, SizesAndExtensions) {
    TDiagramPage a4;  // 210 x 297 mm
    EXPECT_EQ(ExportSize(a4, 96), (TSize{794, 1123}));
    EXPECT_EQ(ExportSize(a4, 300), (TSize{2480, 3508}));
    EXPECT_EQ(ExportSize(a4, 2400), (TSize{19843, 28063}));
    const struct {
        const char* name;
        const char* ext;
    } cases[] = {{"page.png", "PNG"}, {"dir/Page.Pdf", "PDF"}, {"dir.v2/page", ""},
                 {"noext", ""},       {"a.b.jpeg", "JPEG"},    {"trailing.", ""}};
    for (const auto& c : cases) EXPECT_EQ(ExportExtension(c.name), c.ext) << c.name;
}

// 64 and 2400 dpi are the inclusive bounds. A refused resolution throws EExportError and no file
// appears. An accepted one writes a BMP of exactly ExportSize pixels.
TEST_F(PageExportTest, ResolutionRange) {
    Document.Page(0).Width = Document.Page(0).Height = 10 * 889;  // small even at 2400 dpi
    const struct {
        double dpi;
        bool accepted;
    } cases[] = {{50, false}, {63.9, false}, {64, true}, {2400, true}, {2400.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::string out = Path("range.bmp");
        fs::remove(out);
        TExportOptions options;
        options.Dpi = c.dpi;
        if (c.accepted) {
            ExportPage(Document, out, options);
            TLinearBitmap image;
            BitmapLoaders().FindLoader("BMP").LoadFromFile(out, "BMP", image);
            EXPECT_EQ((TSize{image.Width(), image.Height()}), ExportSize(Document.Page(0), c.dpi));
        } else {
            EXPECT_THROW(ExportPage(Document, out, options), EExportError);
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST_F(PageExportTest, PngHoldsTheRenderedPixels) {
    for (const bool antialias : {true, false}) {
        TExportOptions options;
        options.Dpi = 72;
        options.Antialias = antialias;
        double last = -1;
        // Progress must never go back and must end at exactly 1.0.
        options.Progress = [&](double done) {
            EXPECT_GE(done, last);
            last = done;
        };
        ExportPage(Document, Path("page.png"), options);
        EXPECT_EQ(last, 1.0);

        TDrawContext context;
        // 72 / 64008 is 1 / 889, the scale of a 72 dpi export, so rendering the page directly
        // gives the expected pixels. Each 3-byte PNG pixel is compared with the first three bytes
        // of the 4-byte rendered pixel, so both must share byte order.
        context.ScaleX = context.ScaleY = 72 / 64008.0;
        context.Container = &Document;
        auto expected = TFastBitmap::CreateFilled(120, clWhite, 32, 80);
        RenderPage(Document.Page(0), *expected, context, clWhite, antialias);
        TLinearBitmap image;
        BitmapLoaders().FindLoader("PNG").LoadFromFile(Path("page.png"), "PNG", image);
        ASSERT_EQ(image.Width(), 120);
        ASSERT_EQ(image.Height(), 80);
        ASSERT_EQ(image.PixelFormat(), TPixelFormat::Rgb24);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(std::memcmp(image.ScanLine(y) + 3 * x, expected->Row(y) + 4 * x, 3), 0)
                    << antialias << " " << x << "," << y;
    }
}

// Reads count bytes with the most significant first, as PNG and JPEG store numbers; at() throws if
// the file is too short.
uint32_t BigEndian(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | uint8_t(bytes.at(at + size_t(i)));
    return value;
}

// The resolution a file records, as "x y unit" in the file's own terms.
std::string RecordedResolution(const std::string& file, const std::string& ext) {
    // The pHYs chunk type is followed by 4-byte X and Y pixels per unit and a 1-byte unit.
    if (ext == "png") {
        const size_t chunk = file.find("pHYs");
        if (chunk == std::string::npos) return "none";
        return std::to_string(BigEndian(file, chunk + 4, 4)) + " " + std::to_string(BigEndian(file, chunk + 8, 4)) +
               " " + std::to_string(BigEndian(file, chunk + 12, 1));
    }
    if (ext == "jpg") {
        // With a JFIF segment straight after the start marker, the tag sits at byte 6, the unit at
        // 13, and the 2-byte X and Y densities at 14 and 16.
        if (file.compare(6, 5, std::string("JFIF\0", 5)) != 0) return "none";
        return std::to_string(BigEndian(file, 14, 2)) + " " + std::to_string(BigEndian(file, 16, 2)) + " " +
               std::to_string(BigEndian(file, 13, 1));
    }
    // Any other extension is read as BMP, where bytes 38 and 42 hold the info header's
    // little-endian horizontal and vertical pixels per metre.
    const auto little = [&](size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(file.at(at + size_t(i)));
        return value;
    };
    return std::to_string(little(38)) + " " + std::to_string(little(42));
}

TEST_F(PageExportTest, RasterFilesRecordTheResolution) {
    // PNG and BMP in pixels per metre (PNG's unit 1: metre), JPEG in dots per inch (unit 1).
    const struct {
        const char* ext;
        double dpi;
        const char* recorded;
    } cases[] = {{"png", 300, "11811 11811 1"}, {"png", 72, "2835 2835 1"}, {"jpg", 300, "300 300 1"},
                 {"jpg", 150, "150 150 1"},     {"bmp", 300, "11811 11811"}, {"bmp", 72, "2835 2835"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.dpi));
        const std::string name = Path((std::string("page.") + c.ext).c_str());
        TExportOptions options;
        options.Dpi = c.dpi;
        ExportPage(Document, name, options);
        EXPECT_EQ(RecordedResolution(ReadAll(name), c.ext), c.recorded);
    }
}

// A codec registered ahead of the built-in ones, as plug-ins are, that takes PNG while a
// test lets it.
class TClaimingPngCodec : public TMemoryCodec {
public:
    // Active decides whether CanSave claims PNG; Saved counts Encode calls; Dpi and Size keep what
    // the last Encode saw.
    bool Active = false;
    int Saved = 0;
    double Dpi = 0;
    TSize Size{};
    bool CanSave(const std::string& ext) const override { return Active && ext == "PNG"; }
    bool CanLoad(const std::string&) const override { return false; }
    void Decode(const uint8_t*, size_t, const std::string&, TLinearBitmap&) override {}
    // Writes four fixed bytes so the test can tell this codec's output from a real PNG, copying
    // SaveDpi as it stands during the call.
    std::vector<uint8_t> Encode(const std::string&, const TLinearBitmap& image) override {
        ++Saved;
        Dpi = SaveDpi;
        Size = {image.Width(), image.Height()};
        return {'m', 'i', 'n', 'e'};
    }
};

TEST_F(PageExportTest, PngGoesToTheCodecThatClaimsItFirst) {
    // The static reference registers the codec once per process, and the registry keeps it for
    // later tests. TOff therefore turns it off on every exit from this test, even when an
    // assertion returns early.
    static TClaimingPngCodec& plugin = static_cast<TClaimingPngCodec&>(
        BitmapLoaders().RegisterLoader(std::make_unique<TClaimingPngCodec>(), TBitmapLoaders::kOrderPlugins));
    struct TOff {
        ~TOff() { plugin.Active = false; }
    } off;
    plugin.Active = true;
    TExportOptions options;
    options.Dpi = 150;
    ExportPage(Document, Path("page.png"), options);
    // ExportPagePng sends PNG to the claiming codec even under the .any name.
    ExportPagePng(Document, Path("page.any"), options);
    EXPECT_EQ(plugin.Saved, 2);
    EXPECT_EQ(plugin.Dpi, 150);
    EXPECT_EQ(plugin.Size, ExportSize(Document.Page(0), 150));
    EXPECT_EQ(ReadAll(dir / "page.png"), "mine");
    EXPECT_EQ(ReadAll(dir / "page.any"), "mine");
    // Without it, the built-in codec writes rows as they are rendered.
    plugin.Active = false;
    ExportPage(Document, Path("page.png"), options);
    // Bytes 1 to 3 of a PNG signature read "PNG", and the plug-in's count stays at 2.
    EXPECT_EQ(ReadAll(dir / "page.png").substr(1, 3), "PNG");
    EXPECT_EQ(plugin.Saved, 2);
}

TEST_F(PageExportTest, SmoothedGreyPageStaysGrey) {
    // Black slanted lines and an ellipse: smoothed edges in shades of grey, no colour fringes,
    // so that the JPEG writer can keep the page grey.
    TDiagramContainer document;
    auto page = std::make_unique<TDiagramPage>();
    page->Width = 120 * 889;
    page->Height = 80 * 889;
    page->AddLayer(std::make_unique<TDiagramLayer>());
    TDiagramLayer& layer = page->Layer(0);
    auto line = std::make_unique<TStraightLineObject>();
    line->P1 = {5 * 889, 70 * 889};
    line->P2 = {110 * 889, 10 * 889};
    layer.Add(std::move(line));
    auto ellipse = std::make_unique<TEllipseObject>();
    ellipse->P1 = {20 * 889, 10 * 889};
    ellipse->P2 = {90 * 889, 60 * 889};
    ellipse->FillColor = clNoColor;
    layer.Add(std::move(ellipse));
    document.AddPage(std::move(page));
    TExportOptions options;
    options.Dpi = 144;
    ExportPage(document, Path("page.png"), options);
    TLinearBitmap png;
    png.LoadFromFile(Path("page.png"));
    // Every pixel must have equal red, green and blue, and more than 100 must be neither black nor
    // white, which shows edges were smoothed.
    int shades = 0;
    for (int y = 0; y < png.Height(); ++y)
        for (int x = 0; x < png.Width(); ++x) {
            const uint8_t* p = png.ScanLine(y) + 3 * x;
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            shades += p[0] != 0 && p[0] != 255;
        }
    EXPECT_GT(shades, 100);
    ExportPage(document, Path("page.jpg"), options);
    TLinearBitmap jpeg;
    jpeg.LoadFromFile(Path("page.jpg"));
    // The JPEG loading back as Indexed8 is the test's sign that the writer kept the page grey.
    EXPECT_EQ(jpeg.PixelFormat(), TPixelFormat::Indexed8);
}

// The SVG must contain the text object's word and the PDF must open with its signature.
TEST_F(PageExportTest, VectorFormatsKeepTheText) {
    TExportOptions options;
    ExportPage(Document, Path("page.svg"), options);
    const std::string svg = ReadAll(dir / "page.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("Quarterly"), std::string::npos);
    ExportPage(Document, Path("page.pdf"), options);
    EXPECT_EQ(ReadAll(dir / "page.pdf").substr(0, 5), "%PDF-");

    // The metafiles play back completely, at the page's size, with the line drawn.
    options.Dpi = 72;
    for (const char* name : {"page.emf", "page.wmf"}) {
        SCOPED_TRACE(name);
        ExportPage(Document, Path(name), options);
        const std::string file = ReadAll(dir / name);
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        const TMetafileHeader header = ReadMetafileHeader(bytes);
        // name[5] is "e" for page.emf and "w" for page.wmf.
        EXPECT_EQ(header.Format, name[5] == 'e' ? TMetafileFormat::Enhanced : TMetafileFormat::Windows);
        EXPECT_EQ(MetafilePixelSize(header, 72), (TSize{120, 80}));
        QImage played(120, 80, QImage::Format_RGB32);
        played.fill(Qt::white);
        {
            TQImageCanvas canvas(played);
            EXPECT_TRUE(PlayMetafile(canvas, bytes, {0, 0, 120, 80}).Complete);
        }
        EXPECT_EQ(played.pixel(5, 5) & 0xFFFFFF, 0u);  // where the line starts
        EXPECT_EQ(played.pixel(100, 10) & 0xFFFFFF, 0xFFFFFFu);
    }
}

// Four failures give three exception types: an unknown extension, a missing directory, a page
// index past the single page, and a zero-width page. The last, over an existing file, leaves that
// file unchanged and adds nothing, so the directory holds exactly one entry.
TEST_F(PageExportTest, FailuresLeaveNoFile) {
    TExportOptions options;
    EXPECT_THROW(ExportPage(Document, Path("page.xyz"), options), EUnsupportedFileFormat);
    EXPECT_THROW(ExportPage(Document, Path("missing/page.png"), options), Exception);
    options.PageIndex = 1;
    EXPECT_THROW(ExportPage(Document, Path("page.png"), options), EExportError);
    // A failed export over an existing file keeps it whole.
    { std::ofstream(dir / "keep.png") << "old"; }
    options.PageIndex = 0;
    Document.Page(0).Width = 0;
    EXPECT_THROW(ExportPage(Document, Path("keep.png"), options), EExportError);
    EXPECT_EQ(ReadAll(dir / "keep.png"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// 20000 × 20000 is 400 million pixels; both formats refuse with the same message before writing,
// and no file appears.
TEST_F(PageExportTest, RasterPicturesOfTooManyPixelsAreRefusedAtOnce) {
    // Each side within bounds, the area not: 20000 x 20000 pixels at 72 dpi.
    Document.Page(0).Width = Document.Page(0).Height = 20000 * 889;
    TExportOptions options;
    options.Dpi = 72;
    for (const char* name : {"huge.png", "huge.bmp"}) {
        SCOPED_TRACE(name);
        try {
            ExportPage(Document, Path(name), options);
            ADD_FAILURE() << "exported";
        } catch (const EExportError& e) {
            EXPECT_STREQ(e.what(), "The page is too large or too small to export at this resolution");
        }
        EXPECT_FALSE(fs::exists(dir / name));
    }
}

}  // namespace
}  // namespace quillary
