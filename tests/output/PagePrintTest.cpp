#include "output/PagePrint.h"

#include "CommandOutput.h"
#include "document/DiagramContainer.h"
#include "foundation/Exception.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "output/PageExport.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillary {
namespace {

namespace fs = std::filesystem;

constexpr int32_t A4Width = 529200, A4Height = 748440;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using test::CommandOutput;

bool HavePoppler() { return std::system("command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null") == 0; }

class PagePrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quillary-print-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    size_t FilesInDir() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

    // Pages of A4 reading "Page N", each with a black bar across its top edge.
    void AddPages(int count) {
        for (int i = 1; i <= count; ++i) {
            auto page = std::make_unique<TDiagramPage>();
            page->AddLayer(std::make_unique<TDiagramLayer>());
            auto bar = std::make_unique<TRectangleObject>();
            bar->P1 = {0, 0};
            bar->P2 = {A4Width, 50400};
            bar->FillColor = clBlack;
            page->Layer(0).Add(std::move(bar));
            auto text = TTextObject::CreateText("Page " + std::to_string(i));
            text->P1 = {100000, 200000};
            text->P2 = {400000, 300000};
            page->Layer(0).Add(std::move(text));
            Document.AddPage(std::move(page));
        }
    }

    // A PDF printer on A4 at 600 dpi with 10 mm margins, printing into the test's folder.
    void SetUpPrinter(QPrinter& printer, const char* name) const {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(Path(name)));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    }

    fs::path dir;
    TDiagramContainer Document;
};

TEST(PrintOrderTest, RangesAndReversal) {
    const struct {
        int32_t count;
        bool reverse;
        int32_t from, to;
        std::vector<int32_t> order;
    } cases[] = {
        {4, false, 0, 0, {0, 1, 2, 3}}, {4, true, 0, 0, {3, 2, 1, 0}}, {4, true, 2, 3, {2, 1}},
        {4, false, 2, 3, {1, 2}},       {4, false, 4, 9, {3}},         {0, true, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.reverse << " " << c.from << "-" << c.to);
        EXPECT_EQ(PrintOrder(c.count, c.reverse, c.from, c.to), c.order);
    }
}

// The drawing area's margin lines: the printable area in document units, shrunk by the
// scaling, each far corner rounded after the addition.
TEST(PrintOrderTest, PrintableAreaInDocumentUnits) {
    const TPrinterGeometry printer{600, 600, {0, 0, 4961, 7016}, {100, 200, 4861, 6816}};
    EXPECT_EQ(PrintableArea(printer, 1), (TRect{10668, 21336, 518571, 727131}));
    EXPECT_EQ(PrintableArea(printer, 2), (TRect{5334, 10668, 259286, 363565}));
    EXPECT_EQ(PrintableArea(TPrinterGeometry{}, 1), TRect{});
    EXPECT_EQ(PrintableArea(printer, 0), TRect{});
}

TEST(PrintOrderTest, TitleIsTheBareFileName) {
    EXPECT_EQ(PrintJobTitle("/home/ann/plans.v2/Site plan.qyd"), "Site plan");
    EXPECT_EQ(PrintJobTitle("/home/ann/plans.v2/README"), "README");
    EXPECT_EQ(PrintJobTitle(""), "");
}

TEST(PrintOrderTest, ReversedOnceWhoeverAsks) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Nobody reverses a PDF file but the program, so either request reverses it once.
    for (const bool option : {false, true})
        for (const auto order : {QPrinter::FirstPageFirst, QPrinter::LastPageFirst}) {
            printer.setPageOrder(order);
            EXPECT_EQ(PrintLoopReversed(printer, option), option || order == QPrinter::LastPageFirst);
        }
}

TEST_F(PagePrintTest, ReversedRangePrintsThreeThenTwo) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
    AddPages(4);
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, "range.pdf");
    TPrintRequest request;
    request.FromPage = 2;
    request.ToPage = 3;
    request.ReversePrint = true;
    // The print dialog's own reverse adds nothing to the option for a file.
    printer.setPageOrder(QPrinter::LastPageFirst);
    std::vector<int32_t> progress;
    request.Progress = [&](int32_t done, int32_t total) {
        EXPECT_EQ(total, 2);
        progress.push_back(done);
        return true;
    };
    const TPrintResult result = PrintPages(Document, printer, request);
    EXPECT_EQ(result.PagesPrinted, 2);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_EQ(progress, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(printer.outputFileName().toStdString(), Path("range.pdf"));
    EXPECT_EQ(FilesInDir(), 1u);
    const std::string pdf = Path("range.pdf");
    // A new file, not a private temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(unsigned(fs::status(pdf).permissions() & fs::perms::all), unsigned(0666 & ~mask));
    EXPECT_NE(CommandOutput("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
    const std::string text = CommandOutput("pdftotext '" + pdf + "' -");
    const size_t three = text.find("Page 3"), two = text.find("Page 2"), sheet = text.find('\f');
    ASSERT_NE(three, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    EXPECT_LT(three, sheet);
    EXPECT_LT(sheet, two);
    EXPECT_EQ(text.find("Page 1"), std::string::npos);
    EXPECT_EQ(text.find("Page 4"), std::string::npos);
}

// The page's left edge falls on the paper's, whether the painter starts at the paper or at
// the printable area; 210 mm at 600 dpi span 4961 pixels, half of that at half the scale.
// The paper is wider than A4 so that nothing is cut.
TEST_F(PagePrintTest, TrueSizeFromThePaperCorner) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
    AddPages(1);
    const struct {
        bool fullPage;
        double scaling;
        int barWidth;
    } cases[] = {{false, 1.0, 4961}, {true, 1.0, 4961}, {false, 0.5, 2480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fullPage << " " << c.scaling);
        QPrinter printer(QPrinter::HighResolution);
        SetUpPrinter(printer, "scale.pdf");
        printer.setPageSize(QPageSize(QSizeF(220, 300), QPageSize::Millimeter));
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        printer.setFullPage(c.fullPage);
        TPrintRequest request;
        request.Scaling = c.scaling;
        EXPECT_EQ(PrintPages(Document, printer, request).PagesPrinted, 1);
        ASSERT_EQ(std::system(("pdftoppm -r 600 -gray -png -singlefile -H 60 '" + Path("scale.pdf") + "' '" +
                               Path("scale") + "'").c_str()),
                  0);
        QImage sheet(QString::fromStdString(Path("scale.png")));
        ASSERT_GT(sheet.width(), 5150);  // paper wider than the page
        ASSERT_EQ(sheet.height(), 60);   // the top strip only
        // The bar's first row (after the top edge) is black from column 0 for its width.
        const int y = 20;
        int black = 0;
        while (black < sheet.width() && qGray(sheet.pixel(black, y)) < 128) ++black;
        EXPECT_NEAR(black, c.barWidth, 1);
    }
}

TEST_F(PagePrintTest, CancelledJobLeavesNoFile) {
    AddPages(3);
    { std::ofstream(dir / "keep.pdf") << "old"; }
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, "keep.pdf");
    TPrintRequest request;
    request.Progress = [](int32_t done, int32_t) { return done < 2; };
    const TPrintResult result = PrintPages(Document, printer, request);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.PagesPrinted, 2);
    EXPECT_EQ(ReadAll(dir / "keep.pdf"), "old");
    EXPECT_EQ(FilesInDir(), 1u);
    EXPECT_EQ(printer.outputFileName().toStdString(), Path("keep.pdf"));
}

// The editor cancels an export by throwing EAbort from the progress callback.
TEST_F(PagePrintTest, CancelledExportLeavesNoFile) {
    AddPages(1);
    for (const char* name : {"page.png", "page.jpg", "page.bmp", "page.pdf", "page.svg", "page.emf"}) {
        SCOPED_TRACE(name);
        TExportOptions options;
        options.Progress = [](double) { throw EAbort(); };
        EXPECT_THROW(ExportPage(Document, Path(name), options), EAbort);
        EXPECT_EQ(FilesInDir(), 0u);
    }
}

}  // namespace
}  // namespace quillary
