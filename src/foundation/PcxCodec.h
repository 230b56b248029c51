#pragma once

// ZSoft Paintbrush: reads 1-bit, 4-plane EGA, 8-bit paletted and 24/32-bit planar files;
// writes 8-bit paletted and 24-bit, run-length encoded.

#include "foundation/BitmapLoaders.h"

namespace quillary {

class TPCXLoader : public TMemoryCodec {
public:
    std::string GetLoadFilter() const override { return "Zsoft Paintbrush (*.pcx)|*.pcx"; }
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;
};

}  // namespace quillary
