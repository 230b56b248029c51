// Arbitrary bytes as a BMP file.
#include "foundation/BmpCodec.h"
#include "FuzzImageInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static quillary::TBMPLoader codec;
    return quillary::FuzzDecode(codec, "BMP", data, size);
}
