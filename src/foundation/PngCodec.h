#pragma once

// PNG through libpng, and single-image MNG files (one embedded PNG stream).

#include "foundation/BitmapLoaders.h"

#include <memory>

namespace quillary {

class TPNGLoader : public TMemoryCodec {
public:
    std::string GetLoadFilter() const override
    {
        return "Portable Network Graphics (*.png)|*.png|Multiple-image Network Graphics (*.mng)|*.mng";
    }
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;

    // Off: transparent pixels are blended over white. On: the alpha channel comes as the
    // 8-bit grey Mask and colours stay as they are; TransparentIndex is the first palette
    // entry the file marks fully transparent (-1 when none).
    bool AlphaToMask = false;
    std::unique_ptr<TLinearBitmap> Mask;
    int TransparentIndex = -1;
    void ResetOptions();
};

// The PNG stream inside a single-image MNG file.
std::vector<uint8_t> ExtractMngImage(const uint8_t* data, size_t size);

}  // namespace quillary
