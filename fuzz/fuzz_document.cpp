// libFuzzer target: document files and uncompressed document bodies, read with the small
// test object kinds registered so that object records and links are exercised too.
#include "document/DiagramContainer.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <cstddef>
#include <cstdint>

using namespace quillary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    const std::uint8_t mode = data[0];
    TDiagramContainer document;
    document.New();
    try {
        if (mode & 1) {
            // A whole file: header and compressed body.
            TMemBlockStream stream(static_cast<const void*>(data + 1), std::int32_t(size - 1));
            document.LoadFromStream(stream);
        } else {
            // A body without compression, at any version.
            TMemBlockStream stream(static_cast<const void*>(data + 2), std::int32_t(size - 2));
            TDiagramContainer loaded;
            loaded.LoadBody(stream, data[1] % (FileVersion + 1));
            document.TakeOver(loaded);
        }
        // What was read must write again.
        TMemStream out;
        document.SaveBody(out);
    } catch (const Exception&) {
    }
    return 0;
}
