/*
 * Tests conversion between TLinearBitmap and QImage: each pixel format maps to one QImage format
 * and converts back to itself, except 32-bit images, which come back as 24-bit. Pixels with alpha
 * are laid over white.
 */
#include "render/LinearBitmapQt.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillary {
namespace {

TEST(LinearBitmapQtTest, EveryFormatToQImageAndBack)
{
    struct Case {
        TPixelFormat format;
        QImage::Format qtFormat;
        TPixelFormat back;
    };
    const Case cases[] = {
        {TPixelFormat::Indexed8, QImage::Format_Indexed8, TPixelFormat::Indexed8},
        {TPixelFormat::Grey16, QImage::Format_Grayscale16, TPixelFormat::Grey16},
        {TPixelFormat::Rgb24, QImage::Format_BGR888, TPixelFormat::Rgb24},
        {TPixelFormat::Rgb32, QImage::Format_RGB32, TPixelFormat::Rgb24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        TLinearBitmap image;
        image.New(5, 3, c.format);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 5 * image.BytesPerPixel(); ++i)
                image.ScanLine(y)[i] = static_cast<uint8_t>(y * 50 + i * 7);
        if (c.format == TPixelFormat::Rgb32)
            for (int i = 3; i < image.Size(); i += 4)
                image.Data()[i] = 0;
        if (c.format == TPixelFormat::Indexed8)
            (*image.Palette())[5] = 1;  // a colour palette
        const QImage q = ToQImage(image);
        ASSERT_EQ(q.format(), c.qtFormat);
        TLinearBitmap back;
        FromQImage(q, back);
        ASSERT_EQ(back.PixelFormat(), c.back);
        // 16-bit grey is checked byte for byte rather than through GetPixel.
        if (c.format == TPixelFormat::Grey16) {
            EXPECT_EQ(std::memcmp(back.Data(), image.Data(), static_cast<size_t>(image.Size())), 0);
            continue;
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(back.GetPixel(x, y), image.GetPixel(x, y));
        // GetPixel keeps red in the low byte, while QImage::pixel gives 0xRRGGBB, so red and blue
        // are swapped before comparing.
        EXPECT_EQ(q.pixel(1, 2) & 0xFFFFFF, (image.GetPixel(1, 2) & 0xFF) << 16 | (image.GetPixel(1, 2) & 0xFF00) |
                                               image.GetPixel(1, 2) >> 16);
    }
}

TEST(LinearBitmapQtTest, TransparentPixelsOverWhite)
{
    QImage q(2, 1, QImage::Format_ARGB32);
    q.setPixel(0, 0, qRgba(255, 0, 0, 255));
    q.setPixel(1, 0, qRgba(0, 0, 0, 0));
    TLinearBitmap image;
    FromQImage(q, image);
    // An opaque red pixel reads as 0x0000FF, with red in the low byte, and the fully transparent
    // pixel becomes white.
    EXPECT_EQ(image.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(image.GetPixel(1, 0), 0xFFFFFFu);
    // A null QImage leaves the bitmap holding no image.
    FromQImage(QImage(), image);
    EXPECT_FALSE(image.Present());
}

}  // namespace
}  // namespace quillary
