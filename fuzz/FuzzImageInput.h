#pragma once

#include "foundation/BitmapLoaders.h"
#include "foundation/Exception.h"

#include <cstddef>
#include <cstdint>

namespace quillary {

// Arbitrary bytes as an image file of one codec: a picture or the codec's error, never a
// crash, a hang or a runaway allocation.
inline int FuzzDecode(TMemoryCodec& codec, const char* ext, const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    try {
        TLinearBitmap image;
        codec.Decode(data, size, ext, image);
    } catch (const Exception&) {
    }
    return 0;
}

}  // namespace quillary
