/*
 * Copies pixels between the image model's TLinearBitmap and QImage one scan line at a time with
 * memcpy. It picks a QImage format whose per-pixel byte layout matches the bitmap's, so the rows
 * need no conversion apart from the alpha byte of 32-bit images and the blending of indexed colour
 * tables. ToQImage builds a new QImage holding its own copy of the pixels. FromQImage reallocates
 * the target with New and overwrites it, and it composites any other alpha image over white before
 * reducing it to 24-bit.
 */
#include "render/LinearBitmapQt.h"

#include <QPainter>

#include <cstring>

namespace quillary {

QImage ToQImage(const TLinearBitmap& image)
{
    // An absent bitmap gives a null QImage, the same value that FromQImage treats as a request to
    // clear.
    if (!image.Present())
        return {};
    const int w = image.Width(), h = image.Height();
    QImage result;
    switch (image.PixelFormat()) {
    case TPixelFormat::Indexed8: {
        result = QImage(w, h, QImage::Format_Indexed8);
        QList<QRgb> colors(256);
        const TPalette& palette = *image.Palette();
        // The palette holds 256 blue-green-red byte triples, so entry i starts at 3*i and qRgb
        // takes its red from offset 3*i + 2.
        for (int i = 0; i < 256; ++i)
            colors[i] = qRgb(palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]);
        result.setColorTable(colors);
        break;
    }
    case TPixelFormat::Grey16:
        result = QImage(w, h, QImage::Format_Grayscale16);
        break;
    case TPixelFormat::Rgb24:
        result = QImage(w, h, QImage::Format_BGR888);
        break;
    default:
        // Any pixel format not listed above is given a 4-byte RGB32 image.
        result = QImage(w, h, QImage::Format_RGB32);
        break;
    }
    // A null result means QImage could not allocate w × h pixels, and this is reported as an
    // exception instead of a silently empty image.
    if (result.isNull())
        throw ELinearBitmap("Out of memory");
    // Only the w pixels of each row are copied. QImage rows may carry padding, so each row is
    // addressed on its own through scanLine.
    const size_t rowBytes = static_cast<size_t>(w) * image.BytesPerPixel();
    for (int y = 0; y < h; ++y) {
        uchar* d = result.scanLine(y);
        std::memcpy(d, image.ScanLine(y), rowBytes);
        // Format_RGB32 expects the fourth byte of each pixel to be 0xFF, so that byte is
        // overwritten whatever the bitmap held there.
        if (image.PixelFormat() == TPixelFormat::Rgb32)
            for (int x = 0; x < w; ++x)
                d[4 * x + 3] = 0xFF;
    }
    return result;
}

void FromQImage(const QImage& source, TLinearBitmap& image)
{
    if (source.isNull()) {
        image.Clear();
        return;
    }
    const int w = source.width(), h = source.height();
    // A Grayscale8 image has an empty colour table, so the grey palette set next stays as it is.
    // For Indexed8, the table entries replace the palette from index 0 on.
    if (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Grayscale8) {
        image.New(w, h, TPixelFormat::Indexed8);
        TPalette& palette = *image.Palette();
        palette = GreyPalette();
        const QList<QRgb> colors = source.colorTable();
        for (int i = 0; i < colors.size() && i < 256; ++i) {
            // Transparent entries over white, like every other transparent pixel.
            const int a = qAlpha(colors[i]);
            // Blends each channel over white with rounding. Example: blue 0 at alpha 128 gives (0
            // + 255·127 + 127) / 255 = 127.
            palette[3 * i] = static_cast<uint8_t>((qBlue(colors[i]) * a + 255 * (255 - a) + 127) / 255);
            palette[3 * i + 1] = static_cast<uint8_t>((qGreen(colors[i]) * a + 255 * (255 - a) + 127) / 255);
            palette[3 * i + 2] = static_cast<uint8_t>((qRed(colors[i]) * a + 255 * (255 - a) + 127) / 255);
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(image.ScanLine(y), source.constScanLine(y), static_cast<size_t>(w));
        return;
    }
    if (source.format() == QImage::Format_Grayscale16) {
        image.New(w, h, TPixelFormat::Grey16);
        for (int y = 0; y < h; ++y)
            std::memcpy(image.ScanLine(y), source.constScanLine(y), static_cast<size_t>(w) * 2);
        return;
    }
    QImage rgb;
    // Painting onto an opaque white RGB32 image composites every partly transparent pixel over
    // white before the drop to 24-bit. The painter lives in the inner scope so that it is finished
    // before the image is converted.
    if (source.hasAlphaChannel()) {
        QImage white(w, h, QImage::Format_RGB32);
        white.fill(Qt::white);
        {
            QPainter painter(&white);
            painter.drawImage(0, 0, source);
        }
        rgb = white.convertToFormat(QImage::Format_BGR888);
    } else {
        rgb = source.convertToFormat(QImage::Format_BGR888);
    }
    image.New(w, h, TPixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.ScanLine(y), rgb.constScanLine(y), static_cast<size_t>(w) * 3);
}

}  // namespace quillary
