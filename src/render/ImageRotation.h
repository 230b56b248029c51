#pragma once

// Turning, mirroring and halving images of the image model (8-bit paletted and 24-bit).

#include "foundation/LinearBitmap.h"

namespace quillary {

// Each 2 x 2 block averaged in linear light (lin(v) = 255 (v / 255)^gamma); an odd last
// row or column is averaged over the pixels it has. 8-bit images keep their palette and
// take the entry nearest to each average.
TLinearBitmap HalveImage(const TLinearBitmap& image, double gamma);

// Turns the image clockwise (y downwards) by angle radians. Within 0.0001 rad of a
// quarter turn the pixels are re-arranged exactly; otherwise 24-bit and grey images are
// turned at double resolution (nearest source pixel) and halved at gamma, colour-paletted
// images at single resolution. Uncovered area takes background (0x00BBGGRR; for an
// 8-bit image the nearest palette entry).
void RotateImage(TLinearBitmap& image, TImageColor background, double gamma, double angle);

void MirrorImage(TLinearBitmap& image, bool leftRight, bool topBottom);

// True when angle (radians) is within 0.0001 rad of a multiple of a quarter turn.
bool IsQuarterTurn(double angle);

}  // namespace quillary
