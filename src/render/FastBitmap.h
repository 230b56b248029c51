#pragma once

// Offscreen bitmaps of 8, 24 and 32 bits per pixel with direct row access, drawable
// through a canvas. Rows run top-down in memory: Row(0) is the top row and FirstRow.
// 8-bit pixels are grey levels; 24-bit pixels are blue, green, red; 32-bit pixels are
// blue, green, red and a fourth byte that drawing sets to 255.

#include "foundation/Exception.h"
#include "render/Canvas.h"
#include "render/Geometry.h"

#include <cstdint>
#include <memory>

namespace quillary {

class EUnsupportedPixelFormat : public Exception {
public:
    EUnsupportedPixelFormat() : Exception("Unsupported pixel format") {}
};

class EInvalidBitmapSize : public Exception {
public:
    using Exception::Exception;
};

class TFastBitmap {
public:
    // All bytes 0. bitsPerPixel other than 8, 24, 32 raises EUnsupportedPixelFormat;
    // a negative size or one too large to allocate raises EInvalidBitmapSize.
    TFastBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
    static std::unique_ptr<TFastBitmap> CreateFilled(int32_t width, TColor color,
                                                     int32_t bitsPerPixel, int32_t height);
    // Pixel bytes left as they come, for a caller that writes every pixel next.
    static std::unique_ptr<TFastBitmap> CreateForOverwrite(int32_t width, int32_t height,
                                                           int32_t bitsPerPixel);
    ~TFastBitmap();
    TFastBitmap(const TFastBitmap&) = delete;
    TFastBitmap& operator=(const TFastBitmap&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t BitsPerPixel() const { return m_bitsPerPixel; }
    // Bytes per row: width (8-bit) or width x 3 (24-bit) rounded up to 4; width x 4.
    int32_t RowStride() const { return m_rowStride; }
    uint8_t* FirstRow() { return m_firstRow; }
    const uint8_t* FirstRow() const { return m_firstRow; }
    uint8_t* Row(int32_t k) { return m_firstRow + static_cast<intptr_t>(k) * m_rowStride; }
    const uint8_t* Row(int32_t k) const {
        return m_firstRow + static_cast<intptr_t>(k) * m_rowStride;
    }

    // Every byte of every row to 0.
    void Clear();
    // Every pixel to color (8-bit: its grey level (2 red + 3 green + blue + 3) div 6).
    void Fill(TColor color);
    TCanvas& Canvas();
    TImageView View() const;

private:
    TFastBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, bool clear);

    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bitsPerPixel = 0;
    int32_t m_rowStride = 0;
    uint8_t* m_firstRow = nullptr;
};

}  // namespace quillary
