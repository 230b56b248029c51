// libFuzzer target: document files and uncompressed document bodies, read with the small
// test object kinds registered so that object records and links are exercised too.
#include "FuzzDocumentInput.h"

#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <cstddef>
#include <cstdint>

using namespace quillary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    TDiagramContainer document;
    document.New();
    try {
        LoadFuzzDocument(data, size, document);
        // What was read must write again.
        TMemStream out;
        document.SaveBody(out);
    } catch (const Exception&) {
    }
    return 0;
}
