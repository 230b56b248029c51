// Arbitrary bytes as a PCX file.
#include "foundation/PcxCodec.h"
#include "FuzzImageInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static quillary::TPCXLoader codec;
    return quillary::FuzzDecode(codec, "PCX", data, size);
}
