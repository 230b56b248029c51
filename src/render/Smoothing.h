#pragma once

// The pixel side of antialiased rendering: gamma-correct blending of a double-resolution
// picture into the pixels where the single-resolution passes differ.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillary {

class TFastBitmap;

using TMixTable = std::array<std::array<uint8_t, 256>, 256>;

// Gamma 2.2 averages, built on first use and shared for the rest of the run:
// MixEqual[x][y] weighs both values alike, MixWeighted[x][y] counts x twice.
const TMixTable& MixEqual();
const TMixTable& MixWeighted();

// How pixels side by side are blended: alike, for pictures that any screen shows or a
// printer prints; or for the red-green-blue subpixel stripes of this screen, sharper there
// but with coloured fringes anywhere else.
enum class TSubpixelWeights : uint8_t { Equal, RgbStripes };

// 32-bit pixels as blue, green, red, fourth byte (little-endian 0xXXRRGGBB). The results
// have the fourth byte 255, so that the pixels stay opaque.
// Side by side; with RgbStripes blue leans right and red leans left.
uint32_t HorizontalMix(uint32_t left, uint32_t right, TSubpixelWeights weights);
uint32_t VerticalMix(uint32_t top, uint32_t bottom);

// The pixels of Target within one pixel of a difference from Reference (the outermost
// rows and columns are not compared): one byte per pixel, and per row whether any is set.
struct TSmoothingMask {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;
    std::vector<uint8_t> Rows;
    bool Marked(int32_t x, int32_t y) const { return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)] != 0; }
};
// Both 32-bit and of one size.
TSmoothingMask FindSmoothedPixels(const TFastBitmap& reference, const TFastBitmap& target);

// Replaces every pixel of Target within one pixel of a difference from Reference by the
// blend of its 2 x 2 block in Double. All three are 32-bit; Reference has Target's size
// and Double twice that. Only the marked pixels' blocks of Double are read, so a caller
// that marks first may fill in no more of Double than those.
void MergeSmoothed(const TFastBitmap& reference, const TFastBitmap& dbl, TFastBitmap& target,
                   TSubpixelWeights weights = TSubpixelWeights::Equal);
void MergeSmoothed(const TSmoothingMask& mask, const TFastBitmap& dbl, TFastBitmap& target,
                   TSubpixelWeights weights = TSubpixelWeights::Equal);

}  // namespace quillary
