// Arbitrary bytes as a ICO file.
#include "foundation/IcoCodec.h"
#include "FuzzImageInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static quillary::TICOLoader codec;
    return quillary::FuzzDecode(codec, "ICO", data, size);
}
