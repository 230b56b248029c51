#pragma once

// The image codec for Windows metafiles and enhanced metafiles: reading plays the
// metafile into an image, writing wraps the image in a metafile. It lives beside the
// player, so programs register it with RegisterMetafileCodec at start-up.

#include "foundation/BitmapLoaders.h"

namespace quillary {

class TWMFLoader : public TMemoryCodec {
public:
    TImageColor BackgroundColor = 0xFFFFFF;  // behind what the metafile leaves uncovered

    std::string GetLoadFilter() const override { return "Windows metafile (*.wmf,*.emf)|*.wmf;*.emf"; }
    std::string GetSaveFilter() const override {
        return "Windows Enhanced metafile (*.emf)|*.emf|Windows metafile (*.wmf)|*.wmf";
    }
    // At the metafile's own pixel size (its frame on a 96 dpi screen), 24-bit, or 8-bit
    // when it has at most 256 colours.
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    // A metafile of the image's pixel size that draws it with halftone stretching: enhanced
    // when ext begins with "E", otherwise placeable.
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;
};

// Adds TWMFLoader to the program's registry once.
void RegisterMetafileCodec();

}  // namespace quillary
