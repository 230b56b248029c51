// Arbitrary bytes through the registry's load path: the first byte picks the extension,
// the rest is the file handed to the codec as a stream.
#include "foundation/BitmapLoaders.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quillary;
    static const char* const extensions[] = {"BMP", "PNG", "MNG", "GIF", "ICO", "CUR", "PCX", "JPG", "JPE"};
    if (size < 1 || size > (1u << 20))
        return 0;
    const char* ext = extensions[data[0] % (sizeof extensions / sizeof *extensions)];
    TMemBlockStream stream(static_cast<const void*>(data + 1), static_cast<int32_t>(size - 1));
    try {
        TLinearBitmap image;
        image.LoadFromStream(stream, ext);
    } catch (const Exception&) {
    }
    return 0;
}
