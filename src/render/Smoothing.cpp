/*
 * Blends a double-resolution 32-bit picture down to single resolution, but only where two
 * single-resolution renderings differ. FindSmoothedPixels compares the two and marks the 3 x 3
 * neighbourhood of each differing interior pixel. MergeSmoothed then replaces each marked target
 * pixel by a gamma-2.2 blend of its 2 x 2 block, pairing side by side first and then top with
 * bottom. The first call builds the two 256 x 256 lookup tables, and every later call shares them.
 */
#include "render/Smoothing.h"

#include "foundation/Exception.h"
#include "render/FastBitmap.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace quillary {

namespace {

constexpr double Gamma = 2.2;

double Linear(int v) { return 255.0 * std::pow(v / 255.0, Gamma); }

std::unique_ptr<TMixTable> BuildTable(double weightX) {
    auto table = std::make_unique<TMixTable>();
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            // The mean is a fraction of full light in 0..1. For weight 1, x = 255 and y = 0 give
            // 0.5, and 255 x 0.5^(1/2.2) rounds to 186; for weight 2 the same pair gives 2/3 and
            // 212.
            const double mean = (weightX * Linear(x) + Linear(y)) / (255.0 * (weightX + 1));
            (*table)[x][y] = uint8_t(std::lround(255.0 * std::pow(mean, 1.0 / Gamma)));
        }
    }
    return table;
}

uint32_t Pixel(uint8_t blue, uint8_t green, uint8_t red) {
    return uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16 | 0xFF000000u;
}

uint8_t Blue(uint32_t p) { return uint8_t(p); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }

}  // namespace

const TMixTable& MixEqual() {
    // A function-local static is initialised once, and concurrent first calls wait for it; the 64
    // KiB table lives on the heap.
    static const std::unique_ptr<TMixTable> table = BuildTable(1);
    return *table;
}

const TMixTable& MixWeighted() {
    static const std::unique_ptr<TMixTable> table = BuildTable(2);
    return *table;
}

namespace {

// Sides: the table of the outer channels, MixWeighted for subpixel stripes.
uint32_t Horizontal(const TMixTable& equal, const TMixTable& sides, uint32_t left, uint32_t right) {
    // Blue puts right first and red puts left first, so under MixWeighted the right pixel counts
    // twice for blue and the left pixel twice for red; green always uses the equal table.
    return Pixel(sides[Blue(right)][Blue(left)], equal[Green(left)][Green(right)], sides[Red(left)][Red(right)]);
}

const TMixTable& SideTable(TSubpixelWeights weights) {
    return weights == TSubpixelWeights::RgbStripes ? MixWeighted() : MixEqual();
}

uint32_t Vertical(const TMixTable& equal, uint32_t top, uint32_t bottom) {
    return Pixel(equal[Blue(top)][Blue(bottom)], equal[Green(top)][Green(bottom)],
                 equal[Red(top)][Red(bottom)]);
}

}  // namespace

uint32_t HorizontalMix(uint32_t left, uint32_t right, TSubpixelWeights weights) {
    return Horizontal(MixEqual(), SideTable(weights), left, right);
}

uint32_t VerticalMix(uint32_t top, uint32_t bottom) { return Vertical(MixEqual(), top, bottom); }

TSmoothingMask FindSmoothedPixels(const TFastBitmap& reference, const TFastBitmap& target) {
    const int32_t w = target.Width(), h = target.Height();
    if (reference.BitsPerPixel() != 32 || target.BitsPerPixel() != 32) throw EUnsupportedPixelFormat();
    if (reference.Width() != w || reference.Height() != h)
        throw Exception("Bitmap sizes of the smoothing passes do not match");
    TSmoothingMask mask;
    mask.Width = w;
    mask.Height = h;
    // One byte per pixel is enough to mark it; rows without a mark are skipped whole.
    mask.Pixels.assign(size_t(w) * size_t(h), 0);
    mask.Rows.assign(size_t(h), 0);
    // Too small to have an interior pixel, so the mask stays all clear.
    if (w < 3 || h < 3) return mask;
    const size_t rowBytes = size_t(w) * 4;
    for (int32_t r = 1; r <= h - 2; ++r) {
        const uint8_t* t = target.Row(r);
        const uint8_t* ref = reference.Row(r);
        // A whole row that matches, borders included, is skipped with one comparison.
        if (std::memcmp(t, ref, rowBytes) == 0) continue;
        for (int32_t c = 1; c <= w - 2; ++c) {
            if (std::memcmp(t + 4 * c, ref + 4 * c, 4) == 0) continue;
            for (int32_t dr = -1; dr <= 1; ++dr) {
                // Marks columns c-1 to c+1 of row r+dr, so a difference at column 5, row 7 marks
                // columns 4 to 6 of rows 6 to 8. Because r and c are interior, these writes stay
                // inside the image.
                std::memset(&mask.Pixels[size_t(r + dr) * w + c - 1], 1, 3);
                mask.Rows[size_t(r + dr)] = 1;
            }
        }
    }
    return mask;
}

void MergeSmoothed(const TSmoothingMask& mask, const TFastBitmap& dbl, TFastBitmap& target,
                   TSubpixelWeights weights) {
    const int32_t w = target.Width(), h = target.Height();
    if (dbl.BitsPerPixel() != 32 || target.BitsPerPixel() != 32) throw EUnsupportedPixelFormat();
    if (mask.Width != w || mask.Height != h || dbl.Width() != 2 * w || dbl.Height() != 2 * h)
        throw Exception("Bitmap sizes of the smoothing passes do not match");
    const TMixTable& equal = MixEqual();
    const TMixTable& sides = SideTable(weights);
    for (int32_t r = 0; r < h; ++r) {
        if (!mask.Rows[size_t(r)]) continue;
        const uint8_t* marks = &mask.Pixels[size_t(r) * w];
        uint8_t* out = target.Row(r);
        // Target pixel (c, r) owns Double pixels 2c and 2c+1 of rows 2r and 2r+1, hence the 8
        // bytes from offset 8c of each row; for c = 3 these are bytes 24 to 31, pixels 6 and 7.
        const uint8_t* upper = dbl.Row(2 * r);
        const uint8_t* lower = dbl.Row(2 * r + 1);
        for (int32_t c = 0; c < w; ++c) {
            if (!marks[c]) continue;
            uint32_t q[4];
            std::memcpy(q, upper + 8 * intptr_t(c), 8);
            std::memcpy(q + 2, lower + 8 * intptr_t(c), 8);
            // Both tables map (x, x) to x: a block of one colour blends to itself.
            const uint32_t mixed =
                q[0] == q[1] && q[0] == q[2] && q[0] == q[3]
                    ? q[0] | 0xFF000000u
                    : Vertical(equal, Horizontal(equal, sides, q[0], q[1]), Horizontal(equal, sides, q[2], q[3]));
            std::memcpy(out + 4 * intptr_t(c), &mixed, 4);
        }
    }
}

void MergeSmoothed(const TFastBitmap& reference, const TFastBitmap& dbl, TFastBitmap& target,
                   TSubpixelWeights weights) {
    // Double is checked before the mask is computed over the whole image; the mask overload checks
    // it again.
    if (dbl.BitsPerPixel() != 32) throw EUnsupportedPixelFormat();
    if (dbl.Width() != 2 * target.Width() || dbl.Height() != 2 * target.Height())
        throw Exception("Bitmap sizes of the smoothing passes do not match");
    MergeSmoothed(FindSmoothedPixels(reference, target), dbl, target, weights);
}

}  // namespace quillary
