// libFuzzer target: enhanced metafiles, played onto a canvas and into the recorder.
#include "FuzzMetafile.h"

using namespace quillary;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 16)) return 0;
    PlayFuzzMetafile(data, size);
    return 0;
}
