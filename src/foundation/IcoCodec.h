#pragma once

// Windows icons and cursors: reads bitmap and PNG entries, writes one image.

#include "foundation/BitmapLoaders.h"

#include <functional>

namespace quillary {

// One image of an icon file as the choice dialog lists it.
struct TIconEntry {
    bool cursor = false;
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 0;
};

// The choice dialog cancelled the load; callers drop it without a message.
class EIconChoiceCancelled : public Exception {
public:
    EIconChoiceCancelled() : Exception("Operation aborted") {}
};

class TICOLoader : public TMemoryCodec {
public:
    std::string GetLoadFilter() const override
    {
        return "Windows icon (*.ico)|*.ico|Windows cursor (*.cur)|*.cur";
    }
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;

    // 0: the first image; 1: all images stacked 4 pixels apart; 2: ask ChooseIcon.
    int IconChoice = 0;
    // Shown behind transparent pixels, 0x00BBGGRR.
    TImageColor BackgroundColor = 0xFFFFFF;
    // Returns the index of the chosen entry or -1 to cancel; without it choice 2 takes
    // the first image. The dialog may change BackgroundColor.
    std::function<int(const std::vector<TIconEntry>&)> ChooseIcon;
};

}  // namespace quillary
