/*
 * Turns, mirrors and halves TLinearBitmaps by copying pixels through coordinate maps. Formats
 * other than 8-bit indexed and 24-bit are first converted to 24-bit; Blank makes targets of the
 * source's format, palette included. Quarter turns and mirrors go through Rearrange, an exact
 * copy. Other angles take the nearest source pixel for each target pixel centre, at twice the
 * resolution for 24-bit and grey images, and HalveImage brings the result back down by averaging
 * in linear light, mapping averages to palette entries through a hashed cache.
 */
#include "render/ImageRotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace quillary {

namespace {

// Shared by IsQuarterTurn and RotateImage's exact cases.
constexpr double QuarterTolerance = 0.0001;

// Bytes per pixel of the formats handled here: 8-bit and 24-bit.
int PixelBytes(const TLinearBitmap& image) { return image.PixelFormat() == TPixelFormat::Indexed8 ? 1 : 3; }

void Prepare(TLinearBitmap& image) {
    if (image.PixelFormat() != TPixelFormat::Indexed8 && image.PixelFormat() != TPixelFormat::Rgb24)
        image.ChangeFormat(TPixelFormat::Rgb24);
}

// The palette is copied only for an indexed source that has one.
TLinearBitmap Blank(const TLinearBitmap& like, int32_t width, int32_t height) {
    TLinearBitmap out;
    out.New(width, height, like.PixelFormat());
    if (like.PixelFormat() == TPixelFormat::Indexed8 && like.Palette()) *out.Palette() = *like.Palette();
    return out;
}

// Re-arranges pixels: target (x, y) takes source (sx, sy) = map(x, y).
template <class Map>
TLinearBitmap Rearrange(const TLinearBitmap& source, int32_t width, int32_t height, Map map) {
    // No bounds check: map must return source coordinates inside the image.
    TLinearBitmap out = Blank(source, width, height);
    const int bytes = PixelBytes(source);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = out.ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            const auto [sx, sy] = map(x, y);
            std::memcpy(row + x * bytes, source.ScanLine(sy) + sx * bytes, size_t(bytes));
        }
    }
    return out;
}

// Linear[v] = 255 (v / 255)^gamma and Back inverts it: at gamma 2, Linear[128] is about 64.25, and
// Back(64.25) rounds to 128 again.
struct TGammaTable {
    std::array<double, 256> Linear{};
    double Gamma = 0;
    explicit TGammaTable(double gamma) : Gamma(gamma) {
        for (int v = 0; v < 256; ++v) Linear[v] = 255 * std::pow(v / 255.0, gamma);
    }
    uint8_t Back(double linear) const {
        return uint8_t(std::clamp(std::lround(255 * std::pow(linear / 255, 1 / Gamma)), 0L, 255L));
    }
};

// NearestPaletteIndex with its answers kept in a table: halving makes few distinct
// colours from a palette's, and each is searched for once.
class TPaletteLookup {
public:
    explicit TPaletteLookup(const TPalette& palette) : palette_(palette) { colors_.fill(NoColor); }
    uint8_t Nearest(TImageColor color) {
        // A multiplicative hash picks one of 65536 slots from the top 16 bits of the product. A
        // colliding colour overwrites the slot, so a collision costs a fresh search, never a wrong
        // index; NoColor marks an empty slot because no 24-bit colour equals it.
        const size_t slot = (color * 2654435761u) >> (32 - SlotBits);
        if (colors_[slot] != color) {
            colors_[slot] = color;
            indices_[slot] = NearestPaletteIndex(palette_, color);
        }
        return indices_[slot];
    }

private:
    static constexpr int SlotBits = 16;
    static constexpr TImageColor NoColor = 0xFFFFFFFF;  // colours use 24 bits
    const TPalette& palette_;
    std::array<TImageColor, size_t{1} << SlotBits> colors_;
    std::array<uint8_t, size_t{1} << SlotBits> indices_{};
};

}  // namespace

bool IsQuarterTurn(double angle) {
    const double quarter = std::numbers::pi / 2;
    const double r = std::remainder(angle, quarter);
    return std::abs(r) <= QuarterTolerance;
}

TLinearBitmap HalveImage(const TLinearBitmap& image, double gamma) {
    // A zero, negative or NaN gamma becomes 1, which is plain averaging.
    const TGammaTable table(gamma > 0 ? gamma : 1);
    // Rounded up: a width of 5 gives 3, the last column averaging its single-pixel-wide column.
    const int32_t w = (image.Width() + 1) / 2, h = (image.Height() + 1) / 2;
    TLinearBitmap out = Blank(image, w, h);
    const bool indexed = image.PixelFormat() == TPixelFormat::Indexed8;
    const TPalette& palette = indexed && image.Palette() ? *image.Palette() : GreyPalette();
    std::unique_ptr<TPaletteLookup> lookup = indexed ? std::make_unique<TPaletteLookup>(palette) : nullptr;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double sum[3] = {};
            // n counts only the pixels that exist; (2x, 2y) always does, so n is 1 to 4 and never
            // 0.
            int n = 0;
            for (int32_t dy = 0; dy < 2; ++dy) {
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const int32_t sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx >= image.Width() || sy >= image.Height()) continue;
                    const uint8_t* p = image.ScanLine(sy) + (indexed ? sx : 3 * sx);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += table.Linear[indexed ? palette[3 * p[0] + c] : p[c]];
                    ++n;
                }
            }
            uint8_t bgr[3];
            for (int c = 0; c < 3; ++c) bgr[c] = table.Back(sum[c] / n);
            if (indexed) {
                // Bytes are in blue, green, red memory order, so bgr[2] lands in the low (red)
                // byte of 0x00BBGGRR.
                out.ScanLine(y)[x] = lookup->Nearest(TImageColor(bgr[2] | bgr[1] << 8 | bgr[0] << 16));
            } else {
                std::memcpy(out.ScanLine(y) + 3 * x, bgr, 3);
            }
        }
    }
    return out;
}

void MirrorImage(TLinearBitmap& image, bool leftRight, bool topBottom) {
    // Nothing to do without an image or without a direction.
    if (!image.Present() || (!leftRight && !topBottom)) return;
    Prepare(image);
    const int32_t w = image.Width(), h = image.Height();
    image = Rearrange(image, w, h, [&](int32_t x, int32_t y) {
        return std::pair{leftRight ? w - 1 - x : x, topBottom ? h - 1 - y : y};
    });
}

void RotateImage(TLinearBitmap& image, TImageColor background, double gamma, double angle) {
    if (!image.Present() || image.Width() <= 0 || image.Height() <= 0) return;
    Prepare(image);
    const double full = 2 * std::numbers::pi;
    // Normalised to [0, 2pi): -pi/2 becomes 3pi/2. An infinite or NaN angle makes fmod return NaN,
    // caught just below.
    double a = std::fmod(angle, full);
    if (a < 0) a += full;
    if (!std::isfinite(a)) return;
    const int32_t w = image.Width(), h = image.Height();
    const auto near = [&](double target) { return std::abs(a - target) <= QuarterTolerance; };
    // near(full) catches angles just under a whole turn, which fmod leaves close to 2pi.
    if (near(0) || near(full)) return;
    // The target is h wide and w high. With w = 3, h = 2, target (0, 0) takes source (0, 1), the
    // bottom-left pixel: a clockwise turn.
    if (near(full / 4)) {
        image = Rearrange(image, h, w, [&](int32_t x, int32_t y) { return std::pair{y, h - 1 - x}; });
        return;
    }
    if (near(full / 2)) {
        image = Rearrange(image, w, h,
                          [&](int32_t x, int32_t y) { return std::pair{w - 1 - x, h - 1 - y}; });
        return;
    }
    if (near(3 * full / 4)) {
        image = Rearrange(image, h, w, [&](int32_t x, int32_t y) { return std::pair{w - 1 - y, x}; });
        return;
    }
    const bool indexed = image.PixelFormat() == TPixelFormat::Indexed8;
    // Doubled for 24-bit images and for indexed ones IsGrey accepts; colour-paletted images stay
    // at single resolution.
    const int factor = !indexed || image.IsGrey() ? 2 : 1;
    const double c = std::cos(a), s = std::sin(a);
    const double sw = double(w) * factor, sh = double(h) * factor;
    // The 1e-9 keeps a rounding excess from adding a row; at double resolution the size is rounded
    // up to even so halving lands exactly, e.g. 7 becomes 8.
    const auto extent = [&](double v) {
        const int32_t n = int32_t(std::ceil(v - 1e-9));
        return factor == 2 ? (n + 1) / 2 * 2 : std::max(n, 1);
    };
    // The turned rectangle's bounding box. For 100 x 50 at 30 degrees doubled: 200 x 0.866 + 100 x
    // 0.5 = 223.2 gives 224, and 200 x 0.5 + 100 x 0.866 = 186.6 gives 188, halved later to 112 x
    // 94.
    const int32_t tw = extent(std::abs(sw * c) + std::abs(sh * s));
    const int32_t th = extent(std::abs(sw * s) + std::abs(sh * c));
    TLinearBitmap out = Blank(image, tw, th);
    const int bytes = PixelBytes(image);
    // Background split into blue, green, red memory order; an indexed image uses only the first
    // byte, set to the nearest palette index.
    uint8_t fill[3] = {uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background)};
    if (indexed) fill[0] = NearestPaletteIndex(*image.Palette(), background);
    for (int32_t y = 0; y < th; ++y) {
        uint8_t* row = out.ScanLine(y);
        // Measured from the target's centre through pixel centres, so the turn pivots on the image
        // centre.
        const double ty = y + 0.5 - th / 2.0;
        for (int32_t x = 0; x < tw; ++x) {
            const double tx = x + 0.5 - tw / 2.0;
            // The inverse turn, back onto the source at single resolution.
            const double u = (c * tx + s * ty) / factor + w / 2.0;
            const double v = (-s * tx + c * ty) / factor + h / 2.0;
            const int32_t sx = int32_t(std::floor(u)), sy = int32_t(std::floor(v));
            // Positions outside the source take the background.
            const uint8_t* src = sx >= 0 && sy >= 0 && sx < w && sy < h
                                     ? image.ScanLine(sy) + sx * bytes
                                     : fill;
            std::memcpy(row + x * bytes, src, size_t(bytes));
        }
    }
    image = factor == 2 ? HalveImage(out, gamma) : std::move(out);
}

}  // namespace quillary
