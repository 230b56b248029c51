#pragma once

// Windows bitmaps: reads 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8 and bit fields;
// writes 8 and 24 bits.

#include "foundation/BitmapLoaders.h"

namespace quillary {

class TByteWriter;

class TBMPLoader : public TMemoryCodec {
public:
    std::string GetLoadFilter() const override { return "Windows bitmap (*.bmp)|*.bmp"; }
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;
};

// A device-independent bitmap (info header, masks, palette, pixels) into Image: up to
// 8 bits as 8-bit paletted, 16 and 24 bits as 24-bit, 32 bits as 32-bit. True when the
// data was uncompressed 8- or 24-bit with a 40-byte header.
bool ReadDIB(const uint8_t* data, size_t size, TLinearBitmap& image);
// The colour image of an icon entry and the opacity of its pixels (0 transparent, 255
// opaque), rows top-down.
void ReadIconDIB(const uint8_t* data, size_t size, TLinearBitmap& image, std::vector<uint8_t>& alpha);
// 40-byte header, a 256-entry palette for 8 bits, bottom-up rows padded to 4 bytes.
// The image must be 8-, 24- or 32-bit.
void WriteDIB(const TLinearBitmap& image, TByteWriter& out);

}  // namespace quillary
