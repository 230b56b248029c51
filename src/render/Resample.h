#pragma once

// Resizing of images, optionally averaging in linear light with a gamma exponent.
// Every method takes 8-bit grey and 24-bit images; the bilinear one with gamma 1 also
// 16-bit; colour-paletted images are only resized by nearest neighbour.

#include "foundation/LinearBitmap.h"
#include "render/MultiCore.h"

#include <cstdint>

namespace quillary {

struct TGammaTables {
    // 255 x (v / 255)^gamma.
    float Lin[256];
    // round(255 x (i / 65280)^(1 / gamma)): a mean m of Lin values is Inv[round(256 m)].
    uint8_t Inv[65281];
};

void BuildGammaTables(float gamma, TGammaTables& tables);

// Target becomes Source at Width x Height; the method is chosen by the sizes. A size
// below 1 empties Target. Source and Target are different images.
void ResizeImage(const TLinearBitmap& source, TLinearBitmap& target, int32_t width, int32_t height, float gamma);
void ResizeImageInPlace(TLinearBitmap& image, int32_t width, int32_t height, float gamma);
// Width div 2 x Height div 2 from 2 x 2 blocks; a null Target or Source itself means in place.
void HalveImage(TLinearBitmap& source, TLinearBitmap* target, float gamma);
// 2 Width x 2 Height; the source needs at least 2 x 2 pixels.
void DoubleImage(TLinearBitmap& source, TLinearBitmap* target, float gamma);
// Box-filter reduction into the already sized Target.
void ShrinkImage(const TLinearBitmap& source, TLinearBitmap& target, float gamma);
// Bilinear resampling into the already sized Target, split by rows over Threads
// (0: as many as there are free processors).
void BilinearResize(const TLinearBitmap& source, TLinearBitmap& target, float gamma, int threads = 0);
// A null Target means in place.
void NearestResize(TLinearBitmap& source, int32_t width, int32_t height, TLinearBitmap* target);

}  // namespace quillary
