#pragma once

// JPEG through libjpeg-turbo: reads baseline and progressive files, grey, colour and
// CMYK; writes baseline colour, or grey when the image is grey.

#include "foundation/BitmapLoaders.h"

namespace quillary {

class TJPEGLoader : public TMemoryCodec {
public:
    std::string GetLoadFilter() const override
    {
        return "Joint Picture Expert Group (*.jpg,*.jpeg,*.jpe)|*.jpg;*.jpeg;*.jpe";
    }
    std::string GetSaveFilter() const override { return "Joint Picture Expert Group (*.jpg)|*.jpg"; }
    // "*.jpg" only in the save filter; JPEG is saved too.
    bool CanSave(const std::string& ext) const override;
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;

    // 1 to 100.
    int Quality = 90;
};

}  // namespace quillary
