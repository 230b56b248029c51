// Arbitrary bytes as a MNG file.
#include "foundation/PngCodec.h"
#include "FuzzImageInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static quillary::TPNGLoader codec;
    return quillary::FuzzDecode(codec, "MNG", data, size);
}
