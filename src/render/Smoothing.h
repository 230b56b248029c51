#pragma once

// The pixel side of antialiased rendering: gamma-correct blending of a double-resolution
// picture into the pixels where the single-resolution passes differ.

#include <array>
#include <cstdint>

namespace quillary {

class TFastBitmap;

using TMixTable = std::array<std::array<uint8_t, 256>, 256>;

// Gamma 2.2 averages, built on first use and shared for the rest of the run:
// MixEqual[x][y] weighs both values alike, MixWeighted[x][y] counts x twice.
const TMixTable& MixEqual();
const TMixTable& MixWeighted();

// 32-bit pixels as blue, green, red, fourth byte (little-endian 0xXXRRGGBB). The results
// have the fourth byte 255, so that the pixels stay opaque.
// Side by side, weighted for red-green-blue subpixels: blue leans right, red leans left.
uint32_t HorizontalMix(uint32_t left, uint32_t right);
uint32_t VerticalMix(uint32_t top, uint32_t bottom);

// Replaces every pixel of Target within one pixel of a difference from Reference (the
// outermost rows and columns are not compared) by the blend of its 2 x 2 block in Double.
// All three are 32-bit; Reference has Target's size and Double twice that.
void MergeSmoothed(const TFastBitmap& reference, const TFastBitmap& dbl, TFastBitmap& target);

}  // namespace quillary
