// Our readers on files that ImageMagick wrote, and ImageMagick on files our writers wrote:
// both sides must see the same pixels.
#include "foundation/BitmapLoaders.h"
#include "foundation/IcoCodec.h"
#include "foundation/LinearBitmap.h"
#include "foundation/PngCodec.h"

#include "TestStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quillary {
namespace {

namespace fs = std::filesystem;

// A PPM or PGM file as ImageMagick writes it (8 or 16 bits per sample).
struct NetPbm {
    // Holds the header values and the raw sample bytes. channels is 3 for P6 and 1 for anything
    // else.
    int width = 0, height = 0, channels = 0, maxValue = 0;
    std::vector<uint8_t> samples;
    int Sample(int x, int y, int c) const
    {
        // Samples are stored row by row and interleaved by channel. When maxValue exceeds 255,
        // each sample takes two bytes, most significant first, so the byte offset doubles.
        const size_t i = (static_cast<size_t>(y) * width + x) * channels + c;
        return maxValue > 255 ? samples[2 * i] << 8 | samples[2 * i + 1] : samples[i];
    }
};

NetPbm ReadNetPbm(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    NetPbm p;
    in >> magic >> p.width >> p.height >> p.maxValue;
    in.get();
    // Only P6 is read as colour. The PGM files converted below are read as one channel.
    p.channels = magic == "P6" ? 3 : 1;
    p.samples.assign(std::istreambuf_iterator<char>(in), {});
    return p;
}

class ImageInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test needs the convert command, so the whole fixture is skipped when it cannot
        // run.
        if (std::system("convert -version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        // The process id keeps this folder apart from those of other test processes running at the
        // same time.
        dir_ = fs::temp_directory_path() / ("quillary-interop-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // These sources are shared by the cases: a full-colour image, versions reduced to 200, 16
        // and 2 colours, all 37 by 23, and a 48-pixel square for the icons.
        WriteSource("rgb.ppm", 37, 23, 0);
        WriteSource("c200.ppm", 37, 23, 200);
        WriteSource("c16.ppm", 37, 23, 16);
        WriteSource("c2.ppm", 37, 23, 2);
        WriteSource("big.ppm", 48, 48, 0);
    }
    void TearDown() override
    {
        // dir_ is still empty when SetUp skipped before creating it, and then nothing is removed.
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Pixels from a formula, reduced to Colors distinct values when given.
    void WriteSource(const std::string& name, int w, int h, int colors)
    {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int r = (x * 7 + y * 3) & 0xFF, g = (y * 11) & 0xFF, b = (x * y * 5) & 0xFF;
                if (colors) {
                    // k takes colors distinct values, and each value maps to its own colour
                    // because b = 255 - k differs for every k below 256. For example, colors = 2
                    // yields exactly two colours, as the bilevel BMP case needs.
                    const int k = (x * 3 + y * 5 + x / 4) % colors;
                    r = (k * 53) & 0xFF, g = (k * 97) & 0xFF, b = 255 - k;
                }
                out.put(static_cast<char>(r)).put(static_cast<char>(g)).put(static_cast<char>(b));
            }
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    void Convert(const std::string& arguments) const
    {
        // Runs inside the test folder, so arguments can use bare file names. stderr is redirected
        // into stdout together with convert's other output.
        const std::string command = "cd '" + dir_.string() + "' && convert " + arguments + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Every pixel of Image against ImageMagick's reading of File, within Tolerance.
    void ExpectSamePixels(const TLinearBitmap& image, const std::string& file, int tolerance,
                          const std::string& flatten = "-background white -alpha remove")
    {
        // The reference is always converted to 8-bit PPM. By default, transparency is flattened
        // onto white; callers pass an empty string to keep the file's own pixels.
        Convert("'" + file + "' " + flatten + " -depth 8 ppm:reference.ppm");
        const NetPbm reference = ReadNetPbm(dir_ / "reference.ppm");
        ASSERT_EQ(image.Width(), reference.width);
        ASSERT_EQ(image.Height(), reference.height);
        int worst = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                const TImageColor c = image.GetPixel(x, y);
                // TImageColor keeps red in the low byte, green in the next and blue above, which
                // lines up with the R, G, B order of PPM samples.
                const int ours[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)};
                for (int ch = 0; ch < 3; ++ch)
                    worst = std::max(worst, std::abs(ours[ch] - reference.Sample(x, y, ch)));
            }
        // worst is the largest per-channel difference anywhere in the image, so a tolerance of 0
        // demands exact pixels.
        EXPECT_LE(worst, tolerance);
    }

    fs::path dir_;
};

TEST_F(ImageInteropTest, ReadersSeeWhatImageMagickWrote)
{
    struct Case {
        const char* file;
        const char* make;
        TPixelFormat format;
        int tolerance;
    };
    // Each case makes a file with convert, loads it with our readers, checks the chosen pixel
    // format and compares the pixels with convert's own decoding. Nonzero tolerances apply only to
    // the JPEGs and to the alpha PNG, which our reader must blend to match the white background
    // used for the reference.
    const Case cases[] = {
        {"b1.bmp", "c2.ppm -type bilevel BMP3:b1.bmp", TPixelFormat::Indexed8, 0},
        {"b4.bmp", "c16.ppm -type Palette BMP3:b4.bmp", TPixelFormat::Indexed8, 0},
        {"b8.bmp", "c200.ppm -type Palette -compress None BMP3:b8.bmp", TPixelFormat::Indexed8, 0},
        {"b8rle.bmp", "c200.ppm -type Palette -compress RLE BMP3:b8rle.bmp", TPixelFormat::Indexed8, 0},
        {"b16.bmp", "rgb.ppm -define bmp:subtype=RGB565 BMP:b16.bmp", TPixelFormat::Rgb24, 0},
        {"b555.bmp", "rgb.ppm -define bmp:subtype=RGB555 BMP3:b555.bmp", TPixelFormat::Rgb24, 0},
        {"b24.bmp", "rgb.ppm BMP3:b24.bmp", TPixelFormat::Rgb24, 0},
        {"b32.bmp", "rgb.ppm -alpha on BMP:b32.bmp", TPixelFormat::Rgb32, 0},
        {"grey.png", "rgb.ppm -type Grayscale -depth 8 PNG:grey.png", TPixelFormat::Indexed8, 0},
        {"grey16.png", "rgb.ppm -type Grayscale -depth 16 PNG:grey16.png", TPixelFormat::Grey16, 0},
        {"palette.png", "c200.ppm PNG8:palette.png", TPixelFormat::Indexed8, 0},
        {"alpha.png", "rgb.ppm -alpha set -channel A -fx 'i/w' +channel PNG32:alpha.png", TPixelFormat::Rgb24, 1},
        {"interlaced.png", "rgb.ppm -interlace PNG PNG24:interlaced.png", TPixelFormat::Rgb24, 0},
        {"progressive.jpg", "rgb.ppm -interlace Plane -quality 92 progressive.jpg", TPixelFormat::Rgb24, 2},
        {"grey.jpg", "rgb.ppm -type Grayscale grey.jpg", TPixelFormat::Indexed8, 2},
        {"anim.gif", "-delay 10 c200.ppm c16.ppm anim.gif", TPixelFormat::Indexed8, 0},
        {"p24.pcx", "rgb.ppm PCX:p24.pcx", TPixelFormat::Rgb24, 0},
        {"p8.pcx", "c200.ppm -type Palette PCX:p8.pcx", TPixelFormat::Indexed8, 0},
        {"image.mng", "rgb.ppm -depth 8 image.mng", TPixelFormat::Rgb24, 0},
        {"icons.ico", "big.ppm -define icon:auto-resize=16,32,48 icons.ico", TPixelFormat::Rgb24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Convert(c.make);
        TLinearBitmap image;
        image.LoadFromFile(Path(c.file));
        EXPECT_EQ(image.PixelFormat(), c.format);
        // The first frame of an animation, the first image of an icon.
        const std::string reference = std::string(c.file) + (c.file == std::string("anim.gif") ||
                                                                      c.file == std::string("icons.ico")
                                                                  ? "[0]"
                                                                  : "");
        // 16-bit grey is compared on its own, because the shared check works at 8 bits. Our data
        // holds each sample as two bytes with the low byte first, while the PGM stores the high
        // byte first.
        if (c.format == TPixelFormat::Grey16) {
            Convert(std::string("'") + c.file + "' -depth 16 pgm:reference.pgm");
            const NetPbm grey = ReadNetPbm(dir_ / "reference.pgm");
            ASSERT_EQ(grey.width, image.Width());
            for (int i = 0; i < image.Width() * image.Height(); ++i)
                ASSERT_EQ(image.Data()[2 * i] | image.Data()[2 * i + 1] << 8, grey.Sample(i % grey.width, i / grey.width, 0));
            continue;
        }
        ExpectSamePixels(image, reference, c.tolerance);
    }
}

TEST_F(ImageInteropTest, IconsStackAllTheirSizes)
{
    Convert("big.ppm -define icon:auto-resize=16,32,48 icons.ico");
    // IconChoice belongs to the shared ICO loader. It is reset to 0 on both paths, including when
    // loading throws, so later loads are unaffected.
    auto& codec = dynamic_cast<TICOLoader&>(BitmapLoaders().FindLoader("ICO"));
    codec.IconChoice = 1;
    TLinearBitmap image;
    try {
        image.LoadFromFile(Path("icons.ico"));
    } catch (...) {
        codec.IconChoice = 0;
        throw;
    }
    codec.IconChoice = 0;
    EXPECT_EQ(image.Width(), 48);
    // With choice 1, all icons are stacked in one image as wide as the largest. Heights of 16 + 32
    // + 48 plus two 4-pixel gaps give 104.
    EXPECT_EQ(image.Height(), 16 + 32 + 48 + 2 * 4);
    EXPECT_EQ(image.GetPixel(47, 17), 0xFFFFFFu);  // background beside the 16-pixel icon
}

TEST_F(ImageInteropTest, ImageMagickSeesWhatOurWritersWrote)
{
    struct Case {
        const char* file;
        TPixelFormat format;
        int tolerance;
    };
    // Each case builds a 29 by 17 picture, saves it with our writer in the named format, and has
    // convert read the result back. Only the JPEG case allows any difference.
    const Case cases[] = {
        {"w8.bmp", TPixelFormat::Indexed8, 0}, {"w24.bmp", TPixelFormat::Rgb24, 0},
        {"w8.png", TPixelFormat::Indexed8, 0}, {"w24.png", TPixelFormat::Rgb24, 0},
        {"w32.png", TPixelFormat::Rgb32, 0},   {"w.mng", TPixelFormat::Rgb24, 0},
        {"w8.pcx", TPixelFormat::Indexed8, 0}, {"w24.pcx", TPixelFormat::Rgb24, 0},
        {"w8.gif", TPixelFormat::Indexed8, 0}, {"w24.ico", TPixelFormat::Rgb24, 0},
        {"w8.cur", TPixelFormat::Indexed8, 0}, {"w.jpg", TPixelFormat::Rgb24, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TLinearBitmap image;
        image.New(29, 17, TPixelFormat::Rgb24);
        // The indexed cases use only seven colours, one step of 0x203040 above 0x0F for each value
        // of (x + y) mod 7, so they fit a small palette. The other cases vary every channel with
        // position.
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 29; ++x)
                image.SetPixel(x, y, c.format == TPixelFormat::Indexed8
                                         ? static_cast<TImageColor>(((x + y) % 7) * 0x203040 + 0x0F)
                                         : static_cast<TImageColor>(x * 8 | (y * 15) << 8 | ((x * y) & 0xFF) << 16));
        if (c.format == TPixelFormat::Indexed8) {
            // A palette of the colours used, entries in an order of our own.
            TLinearBitmap indexed;
            indexed.New(29, 17, TPixelFormat::Indexed8);
            TPalette& palette = *indexed.Palette();
            for (int k = 0; k < 7; ++k) {
                const TImageColor color = static_cast<TImageColor>((6 - k) * 0x203040 + 0x0F);
                palette[3 * k] = static_cast<uint8_t>(color >> 16);
                palette[3 * k + 1] = static_cast<uint8_t>(color >> 8);
                palette[3 * k + 2] = static_cast<uint8_t>(color);
            }
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 29; ++x)
                    indexed.ScanLine(y)[x] = static_cast<uint8_t>(6 - (x + y) % 7);
            // After TakeOver, image holds the indexed pixels and palette that are saved and
            // compared below.
            image.TakeOver(indexed);
        } else {
            // The remaining cases convert the RGB picture to the target format before saving; for
            // Rgb24 the format is unchanged.
            image.ChangeFormat(c.format);
        }
        image.SaveToFile(Path(c.file));
        if (c.tolerance > 0) {
            // Lossy: both readers decode the same file alike.
            TLinearBitmap decoded;
            decoded.LoadFromFile(Path(c.file));
            ExpectSamePixels(decoded, c.file, c.tolerance, "");
        } else {
            ExpectSamePixels(image, c.file, 0, "");
        }
    }
}

// Peak signal-to-noise ratio of ImageMagick's reading of File against Image, in dB.
double PsnrOf(const TLinearBitmap& image, const NetPbm& file)
{
    // Squared differences are summed over all three channels of every pixel, the mean divides by 3
    // × width × height, and the result is 10·log10(255² / mean). For example, a mean of 6.5 gives
    // about 40 dB. Identical pixels give a mean of 0 and an infinite result.
    double squares = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const TImageColor c = image.GetPixel(x, y);
            const int ours[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)};
            for (int ch = 0; ch < 3; ++ch) {
                const double d = ours[ch] - file.Sample(x, y, ch);
                squares += d * d;
            }
        }
    const double mean = squares / (3.0 * image.Width() * image.Height());
    return 10 * std::log10(255.0 * 255.0 / mean);
}

TEST_F(ImageInteropTest, GifOfManyColoursIsAsCloseAsImageMagicks)
{
    const int w = 240, h = 180;
    TLinearBitmap photo, page;
    photo.New(w, h, TPixelFormat::Rgb24);
    page.New(w, h, TPixelFormat::Rgb24);
    // A fixed seed for this linear congruential generator keeps the grain the same on every run.
    // grain takes bits 16 to 19 minus 8, giving -8 to 7.
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Photo: smooth shading with grain. Page: white with soft-edged coloured shapes.
            noise = noise * 1103515245 + 12345;
            const int grain = int(noise >> 16 & 15) - 8;
            const int r = std::clamp(int(128 + 90 * std::sin(x / 23.0) * std::cos(y / 31.0)) + grain, 0, 255);
            const int g = std::clamp(60 + x * 150 / w + grain, 0, 255);
            const int b = std::clamp(200 - y * 120 / h + int(40 * std::sin((x + y) / 11.0)), 0, 255);
            photo.SetPixel(x, y, TImageColor(r | g << 8 | b << 16));
            double cover[3] = {0, 0, 0};
            const double cx[3] = {70, 150, 120}, cy[3] = {60, 110, 40}, radius[3] = {45, 50, 25};
            const TImageColor fill[3] = {0x4080F0, 0xB06020, 0x20C080};
            double pr = 255, pg = 255, pb = 255;
            for (int k = 0; k < 3; ++k) {
                // d is the distance outside each circle's edge, and cover ramps across about two
                // pixels. It is 1 at d = -1, 0.5 at d = 0 and 0 at d = 1.
                const double d = std::hypot(x - cx[k], y - cy[k]) - radius[k];
                cover[k] = std::clamp(0.5 - d / 2, 0.0, 1.0);
                // Starting from white, each shape blends toward its fill by its coverage, with
                // later shapes drawn over earlier ones.
                pr += cover[k] * (int(fill[k] & 0xFF) - pr);
                pg += cover[k] * (int(fill[k] >> 8 & 0xFF) - pg);
                pb += cover[k] * (int(fill[k] >> 16) - pb);
            }
            // A dark anti-aliased line along y = 0.6x + 20, fully black at its centre and fading
            // out 1.5 pixels away.
            const double line = std::clamp(1.0 - std::abs(y - 0.6 * x - 20) / 1.5, 0.0, 1.0);
            pr *= 1 - line, pg *= 1 - line, pb *= 1 - line;
            page.SetPixel(x, y, TImageColor(int(pr) | int(pg) << 8 | int(pb) << 16));
        }
    // Each image is saved as PNG for convert to quantise itself and as our own GIF. Both GIFs are
    // then decoded by convert, so the same reader scores both.
    for (const auto& [name, image] : {std::pair<const char*, TLinearBitmap*>{"photo", &photo}, {"page", &page}}) {
        SCOPED_TRACE(name);
        image->SaveToFile(Path("in.png"));
        image->SaveToFile(Path("ours.gif"));
        Convert("in.png theirs.gif");
        Convert("ours.gif -depth 8 ppm:ours.ppm");
        Convert("theirs.gif -depth 8 ppm:theirs.ppm");
        const double ours = PsnrOf(*image, ReadNetPbm(dir_ / "ours.ppm"));
        const double theirs = PsnrOf(*image, ReadNetPbm(dir_ / "theirs.ppm"));
        std::printf("%s: PSNR ours %.2f dB, ImageMagick %.2f dB\n", name, ours, theirs);
        // Our GIF must reach at least convert's PSNR against the original picture; the printed
        // values show the margin.
        EXPECT_GE(ours, theirs);
    }
}

TEST_F(ImageInteropTest, PngRowWriterPiecesJoinIntoOnePictureBothReadersSee)
{
    // Tall enough for several separately compressed pieces; flat squares and busy ones.
    constexpr int W = 700, H = 1300;
    // A checkerboard of 64-pixel squares: odd squares are one flat colour and the rest vary per
    // pixel, so the compressor sees both easy and busy data.
    const auto colour = [](int x, int y) -> TImageColor {
        if ((x / 64 + y / 64) % 2) return 0x3060C0;
        return static_cast<TImageColor>(((x * 7 + y) & 0xFF) | ((x * y) & 0xFF) << 8 | ((y * 3) & 0xFF) << 16);
    };
    test::RecordingStream stream;
    TPngRowWriter writer(stream, W, H);
    std::vector<uint8_t> row(4 * W);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const TImageColor c = colour(x, y);
            // Rows are fed as four bytes per pixel, blue first, with a filler fourth byte of 0xA5.
            // The pixel check below shows that the colour survives and the filler does not leak
            // into it.
            const uint8_t bgrx[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xA5};
            std::memcpy(&row[4 * x], bgrx, 4);
        }
        writer.WriteRow(row.data());
    }
    // All H rows are written before Finish, as the short case below requires.
    writer.Finish();
    std::ofstream(Path("rows.png"), std::ios::binary) << stream.written;
    TLinearBitmap image;
    image.LoadFromFile(Path("rows.png"));
    ASSERT_EQ(image.Width(), W);
    ASSERT_EQ(image.Height(), H);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) wrong += image.GetPixel(x, y) != colour(x, y);
    EXPECT_EQ(wrong, 0);
    ExpectSamePixels(image, "rows.png", 0, "");

    // Rows missing, or a target that takes nothing, fail instead of leaving a broken file.
    test::RecordingStream shortStream;
    // Only one of the two declared rows is written, so Finish throws ELinearBitmap.
    TPngRowWriter shortWriter(shortStream, W, 2);
    shortWriter.WriteRow(row.data());
    EXPECT_THROW(shortWriter.Finish(), ELinearBitmap);
    test::RecordingStream full;
    // With a write limit of 0 the stream takes no bytes. The constructor itself throws
    // EInOutError, so output starts as soon as the writer is created.
    full.writeLimit = 0;
    EXPECT_THROW(TPngRowWriter(full, W, H), EInOutError);
}

}  // namespace
}  // namespace quillary
