/*
 * Checks TLinearBitmap's allocation, format conversion, pixel access and DIB round trips, and the
 * codec registry, by building images in memory and passing them through TMemStream or
 * TMemBlockStream to the codecs. MakeRgb supplies a 24-bit image whose channels vary with
 * position, and SamePixels compares two images row by row so that line padding never counts. Most
 * tests are tables of cases run under SCOPED_TRACE. The codec tests write with SaveToStream,
 * rewind and read back with LoadFromStream, or hand-build BMP, PNG and GIF bytes to reach
 * particular decoder paths and error messages.
 */
#include "foundation/BitmapLoaders.h"
#include "foundation/ByteReader.h"
#include "foundation/LinearBitmap.h"
#include "foundation/MemStream.h"

#include <gtest/gtest.h>

#include "foundation/GifCodec.h"
#include "foundation/PngCodec.h"

#include <algorithm>
#include <cstring>

namespace quillary {
namespace {

// 24-bit image whose pixel (x, y) has blue x*7, green y*11, red x*y.
TLinearBitmap MakeRgb(int w, int h)
{
    TLinearBitmap image;
    image.New(w, h, TPixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 11);
            p[2] = static_cast<uint8_t>(x * y);
        }
    return image;
}

// Equal when size, format, the first Width * BytesPerPixel bytes of every row and, if a has a
// palette, the palette contents all match. Bytes past that width in a row are ignored, so
// differing line padding does not matter. When a has no palette, b's palette is never looked at.
bool SamePixels(const TLinearBitmap& a, const TLinearBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const size_t row = static_cast<size_t>(a.Width()) * a.BytesPerPixel();
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0)
            return false;
    return !a.Palette() || *a.Palette() == *b.Palette();
}

TEST(LinearBitmapTest, NewRefusesBadFormatsAndSizes)
{
    // Each case is one call to New and the exact message its ELinearBitmap must carry.
    struct Case {
        int w, h;
        TPixelFormat format;
        int bytesPerLine;
        const char* message;
    };
    // A bytesPerLine of 29 is refused because 10 Rgb24 pixels need 30 bytes. The last case asks
    // for 40000 x 20000 x 3 = 2.4e9 bytes and must end in the out-of-memory message rather than a
    // crash.
    const Case cases[] = {
        {1, 1, TPixelFormat::None, 0, "Unsupported pixel format"},
        {0, 5, TPixelFormat::Rgb24, 0, "Invalid bitmap size"},
        {5, -1, TPixelFormat::Rgb24, 0, "Invalid bitmap size"},
        {10, 2, TPixelFormat::Rgb24, 29, "Invalid bitmap size"},
        {40000, 20000, TPixelFormat::Rgb24, 0, "Out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TLinearBitmap image;
        try {
            image.New(c.w, c.h, c.format, c.bytesPerLine);
            FAIL() << "no error";
        } catch (const ELinearBitmap& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed New leaves the image without pixel data, whatever the reason.
        EXPECT_FALSE(image.Present());
    }
}

TEST(LinearBitmapTest, ChangeFormatTable)
{
    struct Case {
        TPixelFormat from, to;
        uint8_t in[4];
        TImageColor expected;  // GetPixel after the change
    };
    // Input bytes are in memory order, and GetPixel puts the first byte in the high byte of the
    // colour, as {1, 2, 3} reading back as 0x010203 shows. The first case's index is (255 & 0xE0)
    // + (128 / 32) * 4 + 64 / 64 = 224 + 16 + 1 = 241. Grey16 samples keep only their second byte,
    // so {0x34, 0x12} gives grey 0x12.
    const Case cases[] = {
        {TPixelFormat::Rgb24, TPixelFormat::Indexed8, {64, 128, 255}, 0x5592FF},  // index 241
        {TPixelFormat::Rgb24, TPixelFormat::Rgb32, {1, 2, 3}, 0x010203},
        {TPixelFormat::Rgb32, TPixelFormat::Rgb24, {1, 2, 3, 9}, 0x010203},
        {TPixelFormat::Rgb32, TPixelFormat::Indexed8, {0, 0, 255, 9}, 0x0000FF},
        {TPixelFormat::Grey16, TPixelFormat::Indexed8, {0x34, 0x12}, 0x121212},
        {TPixelFormat::Grey16, TPixelFormat::Rgb24, {0xFF, 0xAB}, 0xABABAB},
        {TPixelFormat::Grey16, TPixelFormat::Rgb32, {0x00, 0x80}, 0x808080},
    };
    for (const Case& c : cases) {
        // The trace value encodes the pair as from * 100 + to, so a failing case can be told
        // apart.
        SCOPED_TRACE(static_cast<int>(c.from) * 100 + static_cast<int>(c.to));
        TLinearBitmap image;
        image.New(1, 1, c.from);
        // Copies exactly one pixel's worth of bytes: 3 for Rgb24, 4 for Rgb32 and 2 for Grey16,
        // which is why in has room for four.
        std::memcpy(image.Data(), c.in, static_cast<size_t>(image.BytesPerPixel()));
        image.ChangeFormat(c.to);
        EXPECT_EQ(image.PixelFormat(), c.to);
        EXPECT_EQ(image.GetPixel(0, 0), c.expected);
        // A palette exists after the change exactly when the target is Indexed8.
        EXPECT_EQ(image.Palette() != nullptr, c.to == TPixelFormat::Indexed8);
        if (c.to == TPixelFormat::Rgb32) {
            // The fourth byte of a widened pixel is set to zero.
            EXPECT_EQ(image.Data()[3], 0);
        }
    }
    TLinearBitmap image = MakeRgb(3, 2);
    image.ChangeFormat(TPixelFormat::Indexed8);
    // Pixel (2, 1) of MakeRgb holds the bytes 14, 11 and 2. Its index is (2 & 0xE0) + (11 / 32) *
    // 4 + 14 / 64 = 0, using the same three-bit, three-bit, two-bit split as the table's first
    // case.
    EXPECT_EQ(image.ScanLine(1)[2], (2 & 0xE0) + (11 / 32) * 4 + 14 / 64);
    // Converting into Grey16 is refused.
    EXPECT_THROW(image.ChangeFormat(TPixelFormat::Grey16), ELinearBitmap);
}

TEST(LinearBitmapTest, EightBitThroughPaletteToTwentyFourAndThirtyTwo)
{
    TLinearBitmap image;
    image.New(2, 1, TPixelFormat::Indexed8);
    // Entry 5 gets explicit colours, while entry 200 keeps the palette New made and reads back as
    // grey 200 (0xC8C8C8).
    TPalette& palette = *image.Palette();
    palette[3 * 5] = 10, palette[3 * 5 + 1] = 20, palette[3 * 5 + 2] = 30;
    image.Data()[0] = 5;
    image.Data()[1] = 200;
    TLinearBitmap copy;
    // The copy is taken before the conversion, so the Rgb32 path starts from the same 8-bit data.
    copy.Assign(image);
    image.ChangeFormat(TPixelFormat::Rgb24);
    EXPECT_EQ(image.GetPixel(0, 0), 0x0A141Eu);
    EXPECT_EQ(image.GetPixel(1, 0), 0xC8C8C8u);
    copy.ChangeFormat(TPixelFormat::Rgb32);
    EXPECT_EQ(copy.GetPixel(0, 0), 0x0A141Eu);
}

TEST(LinearBitmapTest, PixelsFillAndGrey)
{
    TLinearBitmap image;
    image.New(4, 3, TPixelFormat::Indexed8);
    // With New's palette, the chosen indices equal the mean of the three channels: 255 / 3 = 85
    // here and (0x7F + 0x80 + 0x81) / 3 = 128 below.
    image.Fill(0x0000FF);
    EXPECT_EQ(image.Data()[0], 85);
    EXPECT_TRUE(image.IsGrey());
    // Nearest palette entry for SetPixel, clamped coordinates for GetPixel.
    image.SetPixel(1, 1, 0x7F8081);
    EXPECT_EQ(image.ScanLine(1)[1], 128);
    // SetPixel at (9, 9) must not fail. GetPixel(-5, 99) clamps to (0, 2), which still holds the
    // fill grey 85.
    image.SetPixel(9, 9, 0);
    EXPECT_EQ(image.GetPixel(-5, 99), 0x555555u);

    TLinearBitmap rgb = MakeRgb(4, 3);
    EXPECT_FALSE(rgb.IsGrey());
    rgb.Fill(0x112233);
    EXPECT_EQ(rgb.GetPixel(3, 2), 0x112233u);
    // An image with no pixels is not grey.
    EXPECT_TRUE(TLinearBitmap().IsGrey() == false);

    TLinearBitmap grey;
    grey.New(2, 2, TPixelFormat::Grey16);
    EXPECT_TRUE(grey.IsGrey());
    // Grey16 pixels have no TImageColor access, so both accessors throw.
    EXPECT_THROW(grey.GetPixel(0, 0), Exception);
    EXPECT_THROW(grey.SetPixel(0, 0, 0), Exception);
}

TEST(LinearBitmapTest, PackAndTakeOver)
{
    TLinearBitmap image;
    // Lines of 12 bytes hold 3 * 3 = 9 bytes of pixels, leaving 3 bytes of padding per line.
    image.New(3, 2, TPixelFormat::Rgb24, 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.SetPixel(x, y, static_cast<TImageColor>(y * 3 + x + 1));
    // Pack removes the padding, so BytesPerLine drops from 12 to 9 and GetPixel still finds each
    // value where it was set.
    image.Pack();
    EXPECT_EQ(image.BytesPerLine(), 9);
    EXPECT_EQ(image.GetPixel(2, 1), 6u);
    TLinearBitmap target;
    // TakeOver moves the pixels, and the source ends up with none.
    target.TakeOver(image);
    EXPECT_FALSE(image.Present());
    EXPECT_EQ(target.GetPixel(0, 1), 4u);
}

TEST(LinearBitmapTest, DibRoundTrips)
{
    struct Case {
        TPixelFormat format;
        TPixelFormat back;
    };
    // Rgb32 comes back from a DIB as Rgb24, so the expected image is converted the same way before
    // comparing.
    const Case cases[] = {{TPixelFormat::Indexed8, TPixelFormat::Indexed8},
                          {TPixelFormat::Rgb24, TPixelFormat::Rgb24},
                          {TPixelFormat::Rgb32, TPixelFormat::Rgb24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        TLinearBitmap image = MakeRgb(5, 3);
        image.ChangeFormat(c.format);
        const std::vector<uint8_t> dib = image.ToDIB();
        TLinearBitmap back;
        back.FromDIB(dib.data(), dib.size());
        TLinearBitmap expected;
        expected.Assign(image);
        expected.ChangeFormat(c.back);
        EXPECT_TRUE(SamePixels(back, expected));
    }
    TLinearBitmap grey;
    grey.New(2, 1, TPixelFormat::Grey16);
    grey.Fill(0);
    const std::vector<uint8_t> dib = grey.ToDIB();
    // Offset 14 is the info header's bit count, so the DIB begins with the info header, and a
    // Grey16 image is written at 8 bits per pixel.
    EXPECT_EQ(dib[14], 8);  // bit count
}

TEST(LinearBitmapTest, FileExtension)
{
    // The extension is taken after the last dot of the final path component and upper-cased. A dot
    // found only in a folder name yields nothing.
    EXPECT_EQ(FileExtension("a/b.c/photo.JpG"), "JPG");
    EXPECT_EQ(FileExtension("folder.d/name"), "");
    EXPECT_EQ(FileExtension("noext"), "");
}

TEST(BitmapLoadersTest, LookUpByExtension)
{
    struct Case {
        const char* ext;
        bool load;
        bool save;
    };
    // jpe can be loaded but has no saver, and unknown or empty extensions have neither.
    const Case cases[] = {
        {"png", true, true}, {"Mng", true, true}, {"BMP", true, true}, {"BM", true, true},
        {"jpg", true, true}, {"JpEg", true, true}, {"jpe", true, false}, {"gif", true, true},
        {"ico", true, true}, {"cur", true, true}, {"pcx", true, true}, {"tif", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        if (c.load) {
            // Lookup ignores case, and the loader found must accept the extension as it was given.
            EXPECT_TRUE(BitmapLoaders().FindLoader(c.ext).CanLoad(c.ext));
        }
        if (!c.load) {
            EXPECT_THROW(BitmapLoaders().FindLoader(c.ext), EUnsupportedFileFormat);
        }
        if (!c.save) {
            try {
                BitmapLoaders().FindSaver(c.ext);
                FAIL() << "found a saver";
            } catch (const EUnsupportedFileFormat& e) {
                std::string upper = c.ext;
                for (char& ch : upper)
                    ch = static_cast<char>(std::toupper(ch));
                // The message shows the extension upper-cased, which the loop above builds for the
                // comparison.
                EXPECT_EQ(e.message(), "Unsupported file format: " + upper);
            }
        } else {
            EXPECT_NO_THROW(BitmapLoaders().FindSaver(c.ext));
        }
    }
}

TEST(BitmapLoadersTest, FilterTexts)
{
    // The combined entry ends its label with every pattern before ")|" and then repeats them as
    // its pattern list, followed by one entry per format. The save filter offers only *.jpg for
    // JPEG and has no trailing separator.
    const std::string load = BitmapLoaders().GetLoadFilter();
    const std::string patterns = "*.gif;*.jpg;*.jpeg;*.jpe;*.mng;*.png;*.bmp;*.cur;*.ico;*.pcx";
    EXPECT_EQ(load, patterns + ")|" + patterns + "|" +
                        "Graphics Interchange Format (*.gif)|*.gif|"
                        "Joint Picture Expert Group (*.jpg,*.jpeg,*.jpe)|*.jpg;*.jpeg;*.jpe|"
                        "Multiple-image Network Graphics (*.mng)|*.mng|"
                        "Portable Network Graphics (*.png)|*.png|"
                        "Windows bitmap (*.bmp)|*.bmp|"
                        "Windows cursor (*.cur)|*.cur|"
                        "Windows icon (*.ico)|*.ico|"
                        "Zsoft Paintbrush (*.pcx)|*.pcx|");
    EXPECT_EQ(BitmapLoaders().GetSaveFilter(),
              "Graphics Interchange Format (*.gif)|*.gif|"
              "Joint Picture Expert Group (*.jpg)|*.jpg|"
              "Multiple-image Network Graphics (*.mng)|*.mng|"
              "Portable Network Graphics (*.png)|*.png|"
              "Windows bitmap (*.bmp)|*.bmp|"
              "Windows cursor (*.cur)|*.cur|"
              "Windows icon (*.ico)|*.ico|"
              "Zsoft Paintbrush (*.pcx)|*.pcx");
}

TEST(BitmapLoadersTest, RegistrationOrderDecides)
{
    // Claimer overrides only the load filter, which names *.bmp.
    struct Claimer : TBitmapLoader {
        std::string GetLoadFilter() const override { return "Claimer (*.bmp)|*.bmp"; }
    };
    TBitmapLoaders registry;
    registry.RegisterLoader(std::make_unique<Claimer>(), TBitmapLoaders::kOrderBmp);
    TBitmapLoader& first = registry.RegisterLoader(std::make_unique<Claimer>(), TBitmapLoaders::kOrderPlugins);
    // The loader under kOrderPlugins is found ahead of the one under kOrderBmp even though it was
    // registered second, so the order key, not the call order, picks the match.
    EXPECT_EQ(&registry.FindLoader("bmp"), &first);
}

TEST(BitmapLoadersTest, WritersReadBackEveryFormat)
{
    struct Case {
        const char* ext;
        TPixelFormat format;
        TPixelFormat back;
    };
    // The back column is the format expected after reading. Rgb32 comes back as Rgb24 everywhere,
    // an 8-bit ICO comes back as Rgb24, and a 24-bit GIF comes back as Indexed8.
    const Case cases[] = {
        {"BMP", TPixelFormat::Indexed8, TPixelFormat::Indexed8},
        {"BMP", TPixelFormat::Rgb24, TPixelFormat::Rgb24},
        {"BMP", TPixelFormat::Rgb32, TPixelFormat::Rgb24},
        {"PNG", TPixelFormat::Indexed8, TPixelFormat::Indexed8},
        {"PNG", TPixelFormat::Rgb24, TPixelFormat::Rgb24},
        {"PNG", TPixelFormat::Rgb32, TPixelFormat::Rgb24},
        {"PNG", TPixelFormat::Grey16, TPixelFormat::Grey16},
        {"MNG", TPixelFormat::Rgb24, TPixelFormat::Rgb24},
        {"PCX", TPixelFormat::Indexed8, TPixelFormat::Indexed8},
        {"PCX", TPixelFormat::Rgb24, TPixelFormat::Rgb24},
        {"ICO", TPixelFormat::Indexed8, TPixelFormat::Rgb24},
        {"CUR", TPixelFormat::Rgb24, TPixelFormat::Rgb24},
        {"GIF", TPixelFormat::Indexed8, TPixelFormat::Indexed8},
        {"GIF", TPixelFormat::Rgb24, TPixelFormat::Indexed8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(static_cast<int>(c.format)));
        TLinearBitmap image = MakeRgb(13, 7);
        // ChangeFormat cannot produce Grey16, so its samples are written directly at two bytes per
        // pixel.
        if (c.format == TPixelFormat::Grey16) {
            image.New(13, 7, TPixelFormat::Grey16);
            for (int i = 0; i < 13 * 7 * 2; ++i)
                image.Data()[i] = static_cast<uint8_t>(i * 37);
        } else {
            image.ChangeFormat(c.format);
        }
        TMemStream stream;
        image.SaveToStream(stream, c.ext);
        stream.SetPosition(0);
        TLinearBitmap back;
        back.LoadFromStream(stream, c.ext);
        TLinearBitmap expected;
        expected.Assign(image);
        if (c.back != TPixelFormat::Indexed8)
            expected.ChangeFormat(c.back);
        // Apart from BMP, 8-bit results are compared by colour, not by index. For the GIF Rgb24
        // case, expected stays 24-bit, so exact colours must survive; the 13 x 7 image has at most
        // 91 colours, which fits one 256-entry palette.
        if (c.back == TPixelFormat::Indexed8 && c.ext != std::string("BMP")) {
            // Palettes may be written in part or in another order.
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 13; ++x)
                    EXPECT_EQ(back.GetPixel(x, y), expected.GetPixel(x, y));
            continue;
        }
        EXPECT_TRUE(SamePixels(back, expected));
    }
}

// A bitmap file around an info header and pixel bytes, with a 16-entry palette.
std::vector<uint8_t> BitmapFile(int w, int h, int bits, int compression, const std::vector<uint8_t>& pixels)
{
    TByteWriter out;
    out.U16(0x4D42);
    out.U32(0);
    out.U32(0);
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 16 four-byte
    // palette entries.
    out.U32(14 + 40 + 64);
    out.U32(40);
    out.U32(static_cast<uint32_t>(w));
    out.U32(static_cast<uint32_t>(h));
    out.U16(1);
    out.U16(static_cast<uint32_t>(bits));
    out.U32(static_cast<uint32_t>(compression));
    // Zeros fill the three 32-bit fields before the palette entry count, which is 16.
    out.Zeros(12);
    out.U32(16);
    out.U32(0);
    for (int i = 0; i < 16; ++i)
        out.U32(static_cast<uint32_t>(i * 0x101010));
    out.Append(pixels.data(), pixels.size());
    return std::move(out.Bytes());
}

TEST(BitmapCodecsTest, RunLengthFourBits)
{
    // Bottom row: a run of 1, 2, 1, 2; top row: the literal pixels 3, 4, 5, then the end.
    const std::vector<uint8_t> file =
        BitmapFile(4, 2, 4, 2, {0x04, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x50, 0x00, 0x01});
    TLinearBitmap image;
    TMemBlockStream stream(static_cast<const void*>(file.data()), static_cast<int32_t>(file.size()));
    image.LoadFromStream(stream, "BMP");
    // Memory rows run top to bottom, so the row stored second in the file comes first. The fourth
    // pixel of that row is never written and stays 0.
    const uint8_t expected[8] = {3, 4, 5, 0, 1, 2, 1, 2};
    EXPECT_EQ(std::memcmp(image.Data(), expected, 8), 0);
}

TEST(BitmapCodecsTest, DamagedFilesGiveTheCodecsError)
{
    // Every codec: a file cut short anywhere is an error or a partial image, never a crash.
    for (const char* ext : {"BMP", "PNG", "MNG", "PCX", "ICO", "GIF", "JPG"}) {
        SCOPED_TRACE(ext);
        TLinearBitmap image = MakeRgb(21, 9);
        TMemStream stream;
        image.SaveToStream(stream, ext);
        std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
        stream.SetPosition(0);
        stream.Read(bytes.data(), stream.Size());
        // Cuts at 0, 5, 20, half and all but one byte reach the header, the early data and the
        // late data of each codec. Only the absence of a crash is checked, so errors are caught
        // and ignored.
        for (size_t cut : {size_t{0}, size_t{5}, size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
            TLinearBitmap back;
            TMemBlockStream damaged(static_cast<const void*>(bytes.data()), static_cast<int32_t>(cut));
            try {
                back.LoadFromStream(damaged, ext);
            } catch (const Exception&) {
            }
        }
    }
    struct Case {
        std::vector<uint8_t> file;
        const char* message;
    };
    // A 4 x 2 24-bit image needs 2 rows of 12 bytes, so 20 bytes run out. The RLE case announces 3
    // literal pixels but supplies only 2. A negative height combined with RLE is refused outright.
    const Case cases[] = {
        {BitmapFile(100000, 100000, 24, 0, {}), "Image too large (100000 x 100000 pixels)"},
        {BitmapFile(4, 2, 24, 0, std::vector<uint8_t>(20)), "Invalid BMP file: unexpected end of data"},
        {BitmapFile(4, 2, 7, 0, {}), "Invalid BMP file: unsupported bit depth or compression"},
        {BitmapFile(4, 2, 8, 1, {0x00, 0x03, 1, 2}), "Invalid BMP file: unexpected end of data"},
        {BitmapFile(4, -2, 8, 1, {}), "Invalid BMP file: top-down RLE bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TLinearBitmap image;
        TMemBlockStream stream(static_cast<const void*>(c.file.data()), static_cast<int32_t>(c.file.size()));
        try {
            image.LoadFromStream(stream, "BMP");
            FAIL() << "no error";
        } catch (const ELinearBitmap& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(BitmapCodecsTest, PngAlphaToMaskAndPaletteTransparency)
{
    // This is the shared registry's loader, so its options are set back afterwards to leave later
    // tests unaffected.
    auto& png = dynamic_cast<TPNGLoader&>(BitmapLoaders().FindLoader("PNG"));
    // A palette PNG whose entry 1 is transparent, through libpng's writer.
    TLinearBitmap image;
    image.New(2, 1, TPixelFormat::Indexed8);
    image.Data()[0] = 0;
    image.Data()[1] = 1;
    (*image.Palette())[0] = 200;
    TMemStream stream;
    image.SaveToStream(stream, "PNG");
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
    stream.SetPosition(0);
    stream.Read(bytes.data(), stream.Size());
    // Insert a tRNS chunk (entry 0 opaque, entry 1 transparent) before IDAT.
    const uint8_t trns[] = {0, 0, 0, 2, 't', 'R', 'N', 'S', 255, 0, 0xE5, 0xB7, 0x30, 0x4A};
    // A PNG chunk starts with a 4-byte length before its type, so the insertion point is four
    // bytes before IDAT. Subtracting one from std::end leaves out the literal's terminating zero.
    const auto idat = std::search(bytes.begin(), bytes.end(), std::begin("IDAT"), std::end("IDAT") - 1) - 4;
    bytes.insert(idat, std::begin(trns), std::end(trns));

    TLinearBitmap plain;
    png.Decode(bytes.data(), bytes.size(), "PNG", plain);
    // Without AlphaToMask, the transparent pixel is blended over white.
    EXPECT_EQ(plain.GetPixel(1, 0), 0xFFFFFFu);  // over white
    EXPECT_EQ(png.TransparentIndex, 1);
    EXPECT_EQ(png.Mask, nullptr);
    png.AlphaToMask = true;
    TLinearBitmap masked;
    png.Decode(bytes.data(), bytes.size(), "PNG", masked);
    png.AlphaToMask = false;
    // With AlphaToMask, Mask holds 255 for the opaque pixel and 0 for the transparent one, and the
    // pixel keeps its palette colour 0x010101.
    ASSERT_NE(png.Mask, nullptr);
    EXPECT_EQ(png.Mask->Data()[0], 255);
    EXPECT_EQ(png.Mask->Data()[1], 0);
    EXPECT_EQ(masked.GetPixel(1, 0), 0x010101u);  // the colour as it stands
    // ResetOptions clears Mask and sets TransparentIndex back to -1.
    png.ResetOptions();
    EXPECT_EQ(png.Mask, nullptr);
    EXPECT_EQ(png.TransparentIndex, -1);
}

}  // namespace
TEST(BitmapCodecsTest, GifScreenLargerThanItsDataCanFillIsCutToTheFrame)
{
    // A 16384 x 16384 screen of white, then one black 1 x 1 frame at (2, 3): 35 bytes.
    const auto gif = [](uint8_t screen) {
        // Only the bytes that set the screen size vary with the argument.
        return std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, screen, 0, screen, 0x80, 1, 0,
                                    0, 0, 0, 255, 255, 255,
                                    0x2C, 2, 0, 3, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    };
    TGIFLoader codec;
    TLinearBitmap image;
    const std::vector<uint8_t> huge = gif(0x40);
    codec.Decode(huge.data(), huge.size(), "GIF", image);
    // A screen the data cannot justify is cut down to the 1 x 1 frame, whose one pixel is black.
    EXPECT_EQ(image.Width(), 1);
    EXPECT_EQ(image.Height(), 1);
    EXPECT_EQ(image.GetPixel(0, 0), 0u);
    // A screen the data can justify stays, the frame in its place.
    const std::vector<uint8_t> small = gif(0x00);
    std::vector<uint8_t> tenByTen = small;
    // With both size bytes at 10, the screen stays 10 x 10, and the white background surrounds the
    // frame at (2, 3).
    tenByTen[6] = tenByTen[8] = 10;
    // Decoding into the same image replaces its earlier 1 x 1 contents.
    codec.Decode(tenByTen.data(), tenByTen.size(), "GIF", image);
    EXPECT_EQ(image.Width(), 10);
    EXPECT_EQ(image.Height(), 10);
    EXPECT_EQ(image.GetPixel(2, 3), 0u);
    EXPECT_EQ(image.GetPixel(0, 0), 0xFFFFFFu);
}

}  // namespace quillary
