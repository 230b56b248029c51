#pragma once

// GIF through giflib: reads the first frame on its logical screen; writes one frame.

#include "foundation/BitmapLoaders.h"

namespace quillary {

class TGIFLoader : public TMemoryCodec {
public:
    std::string GetLoadFilter() const override { return "Graphics Interchange Format (*.gif)|*.gif"; }
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;

    // The palette index the last file read marks as transparent, -1 when none.
    int TransparentColor = -1;
};

}  // namespace quillary
