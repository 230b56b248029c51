// quillary-cli thumbnail as a file manager runs it: good files give a picture of the asked
// size, damaged, hostile and foreign ones a non-zero exit within the limits and no file.
#include "app/cli/DocumentCommands.h"
#include "document/DiagramContainer.h"
#include "objects/Pictures.h"
#include "objects/Shapes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace quillary {
namespace {

// Document units per millimetre: 2520 × 25.4 = 64008, the units per inch used in the other command
// tests.
constexpr std::int32_t Mm = 2520;

struct TResult {
    int Code = -1;
    double ProcessorSeconds = 0;  // user and system time of the command
    QString Errors;
};

// RUSAGE_CHILDREN sums every finished and waited-for child of this process, so the share of one
// run is the difference from a reading taken before it.
double ChildrenProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The largest resident size any finished child reached.
long long ChildrenPeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // On Linux ru_maxrss is in kilobytes. Because it is the peak over every child so far, a heavy
    // earlier run would also show up here.
    return usage.ru_maxrss * 1024LL;
}

TResult Thumbnail(const QStringList& args) {
    QProcess process;
    const double before = ChildrenProcessorSeconds();
    // The subcommand name is placed before the caller's arguments.
    process.start(QUILLARY_CLI_PATH, QStringList{"thumbnail"} + args);
    // Waits up to 300000 ms, five minutes, so a hung run cannot stall the suite indefinitely.
    process.waitForFinished(300000);
    TResult result;
    result.ProcessorSeconds = ChildrenProcessorSeconds() - before;
    // A run ended by a signal reports -1 rather than an exit code.
    result.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::vector<std::uint8_t> Inflate(const QByteArray& packed) {
    z_stream z{};
    // Window bits of -15 select raw DEFLATE with no zlib header, the form of the document body
    // after its six header bytes.
    inflateInit2(&z, -15);
    // A single Z_FINISH call writes into a 1 MiB buffer, so the body must fit in it. total_out
    // then trims the vector to what was produced.
    std::vector<std::uint8_t> out(1 << 20);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Raw DEFLATE of the pieces, where a piece of no bytes stands for zeroCount zero bytes.
QByteArray Deflate(const std::vector<std::vector<std::uint8_t>>& pieces, std::int64_t zeroCount) {
    z_stream z{};
    // Level 1 keeps compressing hundreds of megabytes of zeros quick, and -15 again means raw
    // DEFLATE.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    std::vector<std::uint8_t> buffer(1 << 20), zeros(1 << 20, 0);
    const auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(size);
        // If deflate filled the whole buffer, more output may be pending, so the loop drains until
        // a call leaves room.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (const auto& piece : pieces) {
        if (!piece.empty()) {
            feed(piece.data(), piece.size(), Z_NO_FLUSH);
            continue;
        }
        // Zeros are fed from one 1 MiB buffer, so the expanded size is never held in memory.
        // 675,000,000 bytes take 643 full steps and a last one of 765,632.
        for (std::int64_t left = zeroCount; left > 0; left -= std::int64_t(zeros.size()))
            feed(zeros.data(), std::size_t(std::min<std::int64_t>(left, std::int64_t(zeros.size()))), Z_NO_FLUSH);
    }
    // The final call with Z_FINISH flushes the rest and ends the stream.
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

class ThumbnailCommandTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }

    // A landscape page of rectangles in rows.
    QString WriteRectangles(const QString& name, int count, std::int32_t pageWidth = 297 * Mm,
                            std::int32_t pageHeight = 210 * Mm) const {
        TDiagramContainer document;
        document.New();
        TDiagramPage& page = document.Page(0);
        page.Width = pageWidth;
        page.Height = pageHeight;
        for (int i = 0; i < count; ++i) {
            auto rect = TRectangleObject::CreateStyled(nullptr);
            // Rectangles start 1 mm apart but are 3 mm wide, so neighbours overlap. Rows hold 250
            // and positions repeat after 200 rows, so i = 251 lands at 1 mm, 1 mm.
            const std::int32_t x = (i % 250) * Mm, y = (i / 250 % 200) * Mm;
            rect->P1 = {x, y};
            rect->P2 = {x + 3 * Mm, y + 3 * Mm};
            // 0x3366CC reads back as red 0xCC, green 0x66, blue 0x33, so its low byte holds red.
            rect->FillColor = 0x3366CC;
            page.Layer(0).Add(std::move(rect));
        }
        const QString path = Path(name);
        document.SaveToFile(path.toStdString());
        return path;
    }

    void ExpectRefused(const QString& input, const char* what) {
        SCOPED_TRACE(what);
        // All refusals share one output name, and its absence after each run shows nothing was
        // left behind.
        const QString output = Path("refused.png");
        const TResult result = Thumbnail({input, output, "128"});
        EXPECT_NE(result.Code, 0) << result.Errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_TRUE(result.Errors.startsWith("quillary-cli: ")) << result.Errors.toStdString();
        // Ended by the program, not by the processor limit it sets itself.
        EXPECT_LT(result.ProcessorSeconds, cli::ThumbnailProcessorSeconds);
        // This reads the largest child seen so far, so every earlier run in this process must also
        // have stayed below the limit.
        EXPECT_LT(ChildrenPeakBytes(), cli::ThumbnailAddressSpace);
    }
};

TEST_F(ThumbnailCommandTest, PageIsFittedIntoTheSquareWithTransparencyAround) {
    const QString input = WriteRectangles("plan.qyd", 10);
    struct Case {
        QStringList sizeArgument;
        int size;
    } cases[] = {{{}, 256}, {{"128"}, 128}, {{"1"}, 1}, {{"1024"}, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString output = Path(QString("thumb-%1.png").arg(c.size));
        const TResult result = Thumbnail(QStringList{input, output} + c.sizeArgument);
        ASSERT_EQ(result.Code, 0) << result.Errors.toStdString();
        const QImage picture(output);
        ASSERT_EQ(picture.size(), QSize(c.size, c.size));
        // Below 128 pixels only the size is checked.
        if (c.size < 128) continue;
        // 297 x 210 mm across the width: rows above and below the page are transparent.
        EXPECT_EQ(qAlpha(picture.pixel(c.size / 2, 0)), 0);
        EXPECT_EQ(qAlpha(picture.pixel(c.size / 2, c.size - 1)), 0);
        // The page spans the full width, so the middle of the right-hand column is the page's
        // opaque white.
        EXPECT_EQ(picture.pixel(c.size - 1, c.size / 2), qRgba(255, 255, 255, 255));
        if (c.size < 1024) continue;
        // Inside the first rectangle, 3 mm wide at the page's top-left corner: its fill colour.
        const int top = (c.size - int(std::lround(c.size * 210.0 / 297))) / 2;
        EXPECT_EQ(picture.pixel(5, top + 5), qRgba(0xCC, 0x66, 0x33, 255));
    }
}

TEST_F(ThumbnailCommandTest, PaletteGivesItsSheet) {
    // The palette command writes the sheet first. Its status is not checked, but a missing file
    // makes the thumbnail below fail.
    QProcess::execute(QUILLARY_CLI_PATH, {"palette", Path("sheet.qyt")});
    // Renamed, the palette is still told by its first bytes.
    ASSERT_TRUE(QFile::rename(Path("sheet.qyt"), Path("sheet.bin")));
    const TResult result = Thumbnail({Path("sheet.bin"), Path("sheet.png"), "96"});
    ASSERT_EQ(result.Code, 0) << result.Errors.toStdString();
    const QImage picture(Path("sheet.png"));
    EXPECT_EQ(picture.size(), QSize(96, 96));
    // A tall sheet: the left and right margins are transparent.
    EXPECT_EQ(qAlpha(picture.pixel(0, 48)), 0);
    // The centre column lies on the sheet itself and is fully opaque.
    EXPECT_EQ(qAlpha(picture.pixel(48, 48)), 255);
}

TEST_F(ThumbnailCommandTest, WrongArgumentsAreAUsageError) {
    const QString input = WriteRectangles("plan.qyd", 1);
    // Each list is wrong in one way: no output path, a size of 0 or 1025, a size that is not a
    // number, or an extra argument.
    for (const QStringList& args : {QStringList{input}, QStringList{input, Path("o.png"), "0"},
                                    QStringList{input, Path("o.png"), "1025"}, QStringList{input, Path("o.png"), "12x"},
                                    QStringList{input, Path("o.png"), "128", "more"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(Thumbnail(args).Code, 2);
        // A usage error must not create the output file.
        EXPECT_FALSE(QFileInfo::exists(Path("o.png")));
    }
}

TEST_F(ThumbnailCommandTest, DamagedAndForeignFilesAreRefusedWithoutAPicture) {
    const QByteArray good = ReadBytes(WriteRectangles("good.qyd", 300));
    WriteBytes(Path("empty.qyd"), {});
    WriteBytes(Path("text.qyd"), "Just some text, not a diagram.\n");
    // Keeps only the six header bytes, a readable start with no body behind it.
    WriteBytes(Path("header.qyd"), good.left(6));
    WriteBytes(Path("truncated.qyd"), good.left(good.size() / 2));
    QByteArray flipped = good;
    // Every seventh byte from offset 6 is inverted, leaving the header intact so the damage
    // reaches the body.
    for (qsizetype i = 6; i < flipped.size(); i += 7) flipped[i] = char(~flipped[i]);
    WriteBytes(Path("flipped.qyd"), flipped);
    QByteArray later = good;
    // Only byte 4 changes, and the rest of the file stays as saved.
    later[4] = char(99);  // a file version from the future
    WriteBytes(Path("later.qyd"), later);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A real PNG under the document extension, which has to be told apart by its content.
    picture.save(Path("picture.qyd"), "PNG");

    for (const char* name : {"missing.qyd", "empty.qyd", "text.qyd", "header.qyd", "truncated.qyd", "flipped.qyd",
                             "later.qyd", "picture.qyd"})
        ExpectRefused(Path(name), name);
    // Nowhere to write: refused as well.
    const TResult result = Thumbnail({Path("good.qyd"), Path("no-folder/thumb.png")});
    // A missing output folder gives status 1, as other unusable input does.
    EXPECT_EQ(result.Code, 1);
}

TEST_F(ThumbnailCommandTest, PictureBombEndsAtTheAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit";
#endif
    // A page with one 8 x 8 picture, whose record then claims 15000 x 15000 pixels of 24
    // bits: 675 MB of zeros, a few megabytes packed.
    TDiagramContainer document;
    document.New();
    TLinearBitmap bitmap;
    bitmap.New(8, 8, TPixelFormat::Rgb24);
    std::memset(bitmap.Data(), 0x5A, std::size_t(bitmap.Size()));
    auto object = TBitmapObject::CreateBitmap(bitmap, nullptr);
    object->P2 = {100 * Mm, 100 * Mm};
    document.Page(0).Layer(0).Add(std::move(object));
    document.SaveToFile(Path("small.qyd").toStdString());
    const QByteArray file = ReadBytes(Path("small.qyd"));
    // The file is six header bytes followed by a raw DEFLATE body, the form Inflate expects.
    const std::vector<std::uint8_t> body = Inflate(file.mid(6));
    // Width 8 and height 8 as little-endian 32-bit values, then 24 bits per pixel.
    const std::uint8_t sizeRecord[] = {8, 0, 0, 0, 8, 0, 0, 0, 24};
    const auto at = std::search(body.begin(), body.end(), std::begin(sizeRecord), std::end(sizeRecord));
    ASSERT_NE(at, body.end());
    const std::size_t pixels = std::size_t(at - body.begin()) + sizeof sizeRecord;
    // The first pixel byte must be the 0x5A fill, which shows the match is the picture's size
    // record and not other data.
    ASSERT_EQ(body[pixels], 0x5A);
    std::vector<std::uint8_t> head(body.begin(), body.begin() + std::ptrdiff_t(pixels));
    const std::int32_t side = 15000;
    // The width starts 9 bytes before the pixels and the height 5 bytes before, and both are set
    // to 15000.
    std::memcpy(&head[pixels - 9], &side, 4);
    std::memcpy(&head[pixels - 5], &side, 4);
    // The tail skips the 8 × 8 × 3 = 192 real pixel bytes, and the zeros piece takes their place.
    const std::vector<std::uint8_t> tail(body.begin() + std::ptrdiff_t(pixels + 8 * 8 * 3), body.end());
    // 15000 × 15000 × 3 = 675,000,000 zero bytes are packed between head and tail, behind the
    // unchanged header.
    WriteBytes(Path("bomb.qyd"), file.left(6) + Deflate({head, {}, tail}, std::int64_t(side) * side * 3));
    // The bomb stays below 16 MiB on disk, so the refusal must come from the size it expands to.
    ASSERT_LT(QFileInfo(Path("bomb.qyd")).size(), 16 << 20);
    ExpectRefused(Path("bomb.qyd"), "bomb.qyd");
}

TEST_F(ThumbnailCommandTest, CrowdedAndHugePagesStayWithinTheLimits) {
    struct Case {
        const char* name;
        int objects;
        std::int32_t width, height;
    } cases[] = {
        {"crowded.qyd", 50000, 297 * Mm, 210 * Mm},
        {"wide.qyd", 20, 2000000000, 1000},
        {"tall.qyd", 20, 1, 2000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wide and tall pages reach 2,000,000,000 units on one side against 1000 or 1 on the
        // other. The crowded page fills all 250 × 200 positions.
        const QString input = WriteRectangles(c.name, c.objects, c.width, c.height);
        const QString output = Path(QString(c.name) + ".png");
        // With no size argument the default of 256 applies.
        const TResult result = Thumbnail({input, output});
        ASSERT_EQ(result.Code, 0) << result.Errors.toStdString();
        EXPECT_EQ(QImage(output).size(), QSize(256, 256));
        // Success is not enough on its own: the run must also finish within the processor limit.
        EXPECT_LT(result.ProcessorSeconds, cli::ThumbnailProcessorSeconds);
    }
}

}  // namespace
}  // namespace quillary
