#pragma once

// The hit bitmap: a picture of the drawing area in which the edited layer's objects are
// painted in colours that name them. Colour = object index (red = low byte, green = high
// byte) + 65536 x handle number (blue); white is nothing. Everything that writes or reads
// hit colours goes through the helpers here.

#include "render/Canvas.h"
#include "render/Geometry.h"

#include <cstdint>
#include <memory>

namespace quillary {

inline constexpr TColor HitNothing = 0xFFFFFF;
inline constexpr int32_t HitMaxIndex = 0xFFFF;
inline constexpr int32_t HitMaxHandle = 0xFF;

// The colour of an object's body (handle 0) or of one of its handles. An index or handle
// the colour cannot hold gives HitNothing, so such an object is never hit instead of
// being taken for another one.
constexpr TColor HitColor(int32_t index, int32_t handle = 0) {
    if (index < 0 || index > HitMaxIndex || handle < 0 || handle > HitMaxHandle) {
        return HitNothing;
    }
    return static_cast<TColor>(index | (handle << 16));
}

struct THit {
    int32_t Index = -1;  // -1: nothing
    int32_t Handle = 0;  // 0: the object's body

    bool Empty() const { return Index < 0; }
    friend constexpr bool operator==(const THit&, const THit&) = default;
};

constexpr THit DecodeHitColor(TColor color) {
    color &= 0xFFFFFF;
    if (color == HitNothing) return {};
    return {color & 0xFFFF, (color >> 16) & 0xFF};
}

// A pixel word of THitBitmap::Row (0xAARRGGBB).
constexpr THit DecodeHitPixel(uint32_t pixel) {
    return DecodeHitColor(RGBColor(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)));
}

// A 32-bit bitmap that keeps every colour exactly: no antialiasing, no text smoothing, no
// halftone averaging, opacity 1.
class THitBitmap {
public:
    THitBitmap(int32_t width, int32_t height);
    ~THitBitmap();
    THitBitmap(const THitBitmap&) = delete;
    THitBitmap& operator=(const THitBitmap&) = delete;

    int32_t Width() const;
    int32_t Height() const;
    // New size, filled with nothing.
    void SetSize(int32_t width, int32_t height);
    // Fills the whole bitmap with nothing (white).
    void Clear();
    // Fills the part of the bitmap inside `area` with nothing.
    void Clear(const TRect& area);
    TCanvas& Canvas();
    // What lies at (x, y); nothing outside the bitmap.
    THit HitAt(int32_t x, int32_t y) const;
    // Row y (inside the bitmap) as pixel words, for reading many pixels (DecodeHitPixel).
    const uint32_t* Row(int32_t y) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

}  // namespace quillary
