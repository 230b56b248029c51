/*
 * Exercises the info, convert and render commands by calling them in-process on documents written
 * to a temporary folder for each test. WriteSample builds a small two-page document, and Run
 * passes arguments as argv and captures both standard streams. The checks parse the JSON from info
 * with Qt, compare info output before and after convert, and sample pixels of rendered PNGs.
 * Status 0 means success, 1 a file or page that cannot be used, and 2 wrong arguments.
 */
#include "TestKinds.h"

#include "app/cli/DocumentCommands.h"
#include "document/DiagramContainer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillary::cli {
namespace {

using test::TTestBoxObject;
using test::TTestLineObject;

class DocumentCommandsTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    // The folder is named after the running test and emptied first, so leftovers of an earlier run
    // cannot satisfy or fail a check.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("quillary-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const char* name) const { return (dir / name).string(); }

    // Two pages; the first has a red box and a line linked to it, the stencil one box.
    std::string WriteSample(const char* name) const {
        TDiagramContainer d;
        d.New();
        d.FontName = "Arial";
        d.FontSize = 10;
        d.ObjectShadows = true;
        d.Page(0).Title = "Caf\xE9";
        // At 64008 units to the inch, the box from 16002 to 48006 covers the middle half of the
        // page, a quarter inch in from each side.
        d.Page(0).Width = d.Page(0).Height = 64008;  // one inch
        auto box = TTestBoxObject::Make({16002, 16002, 48006, 48006});
        box->Name = "Box";
        box->FillColor = clRed;
        TDiagramLayer& layer = d.Page(0).Layer(0);
        layer.Add(std::move(box));
        auto line = TTestLineObject::Make({0, 0}, {1, 1});
        // The reference is taken before the pointer moves into the layer, which then owns the
        // object, so AttachEnd can still reach the line.
        auto& l = *line;
        layer.Add(std::move(line));
        // Ties the line's second end to object 0, the box, at link point 1. Info reports this as
        // links[1], while links[0] stays unattached as -1.
        l.AttachEnd(2, layer.Object(0), 1);
        d.AddPage(std::make_unique<TDiagramPage>());
        d.Page(1).Reset(nullptr);
        d.Stencil().Add(TTestBoxObject::Make({0, 0, 1000, 1000}));
        const std::string path = Path(name);
        d.SaveToFile(path);
        return path;
    }

    void WriteBytes(const char* name, const std::vector<char>& bytes) const {
        std::ofstream(Path(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    struct Result {
        int status;
        std::string out, err;
    };
    // argv points into args, which lives until command returns. Standard output is collected into
    // out before the stderr capture is read.
    static Result Run(int (*command)(std::span<char* const>), std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = command(argv);
        std::string out = ::testing::internal::GetCapturedStdout();
        return {status, out, ::testing::internal::GetCapturedStderr()};
    }
};

TEST_F(DocumentCommandsTest, InfoPrintsTheDocumentAsJson) {
    const Result r = Run(RunInfo, {WriteSample("a.qyd")});
    ASSERT_EQ(r.status, 0) << r.err;
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
    EXPECT_EQ(doc["formatVersion"].toInt(), 19);
    EXPECT_EQ(doc["FontName"].toString(), "Arial");
    EXPECT_EQ(doc["FontSize"].toInt(), 10);
    EXPECT_EQ(doc["Reserved"].toInt(), 0);
    EXPECT_TRUE(doc["ObjectShadows"].toBool());
    const QJsonArray pages = doc["pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    const QJsonObject page = pages[0].toObject();
    EXPECT_EQ(page["Title"].toString(), QString::fromUtf8("Caf\u00E9"));
    EXPECT_EQ(page["width"].toInt(), 64008);
    const QJsonObject layer = page["layers"].toArray()[0].toObject();
    EXPECT_EQ(layer["LayerTag"].toInt(), -1);
    const QJsonArray objects = layer["objects"].toArray();
    ASSERT_EQ(objects.size(), 2);
    const QJsonObject box = objects[0].toObject();
    EXPECT_EQ(box["kind"].toInt(), 2);
    EXPECT_EQ(box["class"].toString(), "TTestBoxObject");
    EXPECT_EQ(box["Name"].toString(), "Box");
    EXPECT_EQ(box["P2"].toArray()[0].toInt(), 48006);
    bool sawFill = false;
    for (const auto& value : box["properties"].toArray()) {
        const QJsonObject p = value.toObject();
        if (p["name"].toString() != "FillColor") continue;
        sawFill = true;
        EXPECT_EQ(p["number"].toInt(), 6);
        EXPECT_EQ(p["value"].toInt(), clRed);
    }
    EXPECT_TRUE(sawFill);
    const QJsonArray links = objects[1].toObject()["links"].toArray();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].toObject()["object"].toInt(), -1);
    EXPECT_EQ(links[1].toObject()["object"].toInt(), 0);
    EXPECT_EQ(links[1].toObject()["linkPoint"].toInt(), 1);
    EXPECT_EQ(doc["stencil"].toObject()["objects"].toArray().size(), 1);
}

TEST_F(DocumentCommandsTest, BadFilesFailWithTheirMessage) {
    // sig.qyd differs from later.qyd only in its fourth byte. later.qyd carries 20 in its fifth
    // byte, one above the 19 that info reports for a saved sample.
    WriteBytes("sig.qyd", {3, 'Q', 'Y', 'x', 19, 0});
    WriteBytes("later.qyd", {3, 'Q', 'Y', 'd', 20, 0});
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"sig.qyd", "Invalid diagram"},
        {"later.qyd", "File from later program version"},
        {"missing.qyd", "Error opening"},
    };
    for (const auto& c : cases) {
        // Each bad file goes through both commands, and convert also gets an output path. Nothing
        // may reach stdout or that path.
        for (auto command : {RunInfo, RunConvert}) {
            std::vector<std::string> args{Path(c.file)};
            if (command == RunConvert) args.push_back(Path("out.qyd"));
            const Result r = Run(command, args);
            EXPECT_EQ(r.status, 1) << c.file;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
            EXPECT_TRUE(r.out.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(Path("out.qyd")));
    }
    // Status 2 is expected when info gets no file and when convert gets no output.
    EXPECT_EQ(Run(RunInfo, {}).status, 2);
    EXPECT_EQ(Run(RunConvert, {"one"}).status, 2);
}

TEST_F(DocumentCommandsTest, ConvertWritesAnEqualDocument) {
    const std::string in = WriteSample("in.qyd");
    const Result r = Run(RunConvert, {in, Path("out.qyd")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The two documents count as equal when info prints the same JSON for both.
    EXPECT_EQ(Run(RunInfo, {in}).out, Run(RunInfo, {Path("out.qyd")}).out);
}

TEST_F(DocumentCommandsTest, RenderDrawsAPageOnWhite) {
    const std::string in = WriteSample("r.qyd");
    const std::string png = Path("page.png");
    const Result r = Run(RunRender, {in, "--page", "1", "--dpi", "100", "-o", png});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage image(QString::fromStdString(png));
    // One inch square at 100 dpi gives 100 by 100 pixels. Pixel 50,50 lies inside the box, which
    // spans pixels 25 to 75.
    ASSERT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(image.pixel(50, 50), qRgb(255, 0, 0));   // the box's fill
    // Pixel 5,90 lies clear of the box and its shadow, so only the white background shows there.
    EXPECT_EQ(image.pixel(5, 90), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(76, 76), qRgb(128, 128, 128));  // its shadow, 3 pixels down right

    // Exports are saved as documents are: through a link into the file it names.
    std::filesystem::create_symlink("page.png", dir / "link.png");
    // Rendering through the link at 50 dpi must leave the link in place and rewrite page.png,
    // which becomes 50 by 50.
    ASSERT_EQ(Run(RunRender, {in, "--dpi", "50", "-o", Path("link.png")}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(50, 50));

    // Page 3 of a two-page document fails with 1. A non-numeric dpi and a missing -o are usage
    // errors, status 2.
    EXPECT_EQ(Run(RunRender, {in, "--page", "3", "-o", png}).status, 1);
    EXPECT_EQ(Run(RunRender, {in, "--dpi", "x", "-o", png}).status, 2);
    EXPECT_EQ(Run(RunRender, {in}).status, 2);
}

}  // namespace
}  // namespace quillary::cli
