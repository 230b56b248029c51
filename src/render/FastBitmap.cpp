/*
 * Backs TFastBitmap with a QImage whose format follows the bit depth, and caches its stride and
 * first-row pointer so that Row, Clear, Fill and View work on raw bytes without going through Qt.
 * Construction checks the depth first, then the size, and allocates only when width and height are
 * both positive; otherwise the first-row pointer stays null, and Clear and Fill then do nothing.
 * The canvas is made on first request and kept.
 */
#include "render/FastBitmap.h"

#include "render/QImageCanvas.h"

#include <QImage>

#include <cstring>

namespace quillary {

namespace {

// Any depth other than 8, 24 or 32 throws here, before anything is allocated.
QImage::Format FormatFor(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 8: return QImage::Format_Grayscale8;
        case 24: return QImage::Format_BGR888;
        case 32: return QImage::Format_RGB32;
        default: throw EUnsupportedPixelFormat();
    }
}

}  // namespace

struct TFastBitmap::TImpl {
    QImage Image;
    std::unique_ptr<TQImageCanvas> Canvas;
};

TFastBitmap::TFastBitmap(int32_t width, int32_t height, int32_t bitsPerPixel)
    : TFastBitmap(width, height, bitsPerPixel, true) {}

TFastBitmap::TFastBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, bool clear)
    : m_impl(std::make_unique<TImpl>()) {
    // Because the format is looked up first, an unsupported depth is reported even when the size
    // is negative too.
    const QImage::Format format = FormatFor(bitsPerPixel);
    if (width < 0 || height < 0) throw EInvalidBitmapSize("Invalid bitmap size");
    // A zero width or height leaves Image null: nothing is allocated, the stride stays 0 and
    // FirstRow and View give a null pointer.
    if (width > 0 && height > 0) {
        m_impl->Image = QImage(width, height, format);
        // QImage yields a null image when it cannot allocate the pixels; that becomes
        // EInvalidBitmapSize.
        if (m_impl->Image.isNull()) throw EInvalidBitmapSize("Not enough memory for bitmap");
    }
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    if (!m_impl->Image.isNull()) {
        m_rowStride = static_cast<int32_t>(m_impl->Image.bytesPerLine());
        m_firstRow = m_impl->Image.bits();
    }
    // Only the two factories pass clear = false, for callers that write every pixel next.
    if (clear) Clear();
}

std::unique_ptr<TFastBitmap> TFastBitmap::CreateForOverwrite(int32_t width, int32_t height,
                                                             int32_t bitsPerPixel) {
    return std::unique_ptr<TFastBitmap>(new TFastBitmap(width, height, bitsPerPixel, false));
}

std::unique_ptr<TFastBitmap> TFastBitmap::CreateFilled(int32_t width, TColor color,
                                                       int32_t bitsPerPixel, int32_t height) {
    // Filling writes every byte of a 32-bit row; shorter pixels leave row padding to clear.
    auto bitmap = std::unique_ptr<TFastBitmap>(new TFastBitmap(width, height, bitsPerPixel, bitsPerPixel != 32));
    bitmap->Fill(color);
    return bitmap;
}

TFastBitmap::~TFastBitmap() = default;

void TFastBitmap::Clear() {
    // Stride times height, so row padding is zeroed too: a 24-bit bitmap 5 wide has a stride of
    // 16, not 15.
    if (m_firstRow) std::memset(m_firstRow, 0, static_cast<size_t>(m_rowStride) * m_height);
}

void TFastBitmap::Fill(TColor color) {
    if (!m_firstRow) return;
    const uint8_t r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = Row(y);
        switch (m_bitsPerPixel) {
            case 8:
                // Only the width's bytes are set, padding untouched. Pure red (255, 0, 0) gives
                // (510 + 3) / 6 = 85.
                std::memset(row, (2 * r + 3 * g + b + 3) / 6, static_cast<size_t>(m_width));
                break;
            case 24:
                for (int32_t x = 0; x < m_width; ++x, row += 3) {
                    row[0] = b;
                    row[1] = g;
                    row[2] = r;
                }
                break;
            // The 32-bit top row is built pixel by pixel; every later row is copied from it,
            // padding-free because the stride is width x 4.
            default:
                if (y > 0) {
                    std::memcpy(row, Row(0), static_cast<size_t>(m_width) * 4);
                    break;
                }
                for (int32_t x = 0; x < m_width; ++x, row += 4) {
                    row[0] = b;
                    row[1] = g;
                    row[2] = r;
                    row[3] = 0xFF;
                }
                break;
        }
    }
}

TCanvas& TFastBitmap::Canvas() {
    // Made once over the bitmap's image and reused by every later call.
    if (!m_impl->Canvas) m_impl->Canvas = std::make_unique<TQImageCanvas>(m_impl->Image);
    return *m_impl->Canvas;
}

TImageView TFastBitmap::View() const {
    return {m_width, m_height, m_bitsPerPixel, m_rowStride, m_firstRow, nullptr};
}

}  // namespace quillary
