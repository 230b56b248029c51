#pragma once

#include "document/DiagramContainer.h"
#include "foundation/MemStream.h"

#include <cstddef>
#include <cstdint>

namespace quillary {

// Reads a fuzz input into `document`. Odd first byte: the rest is a whole file (header and
// compressed body). Even: the second byte picks a version and the rest is an uncompressed
// body of that version. Errors of the readers pass through.
inline void LoadFuzzDocument(const std::uint8_t* data, std::size_t size, TDiagramContainer& document) {
    if (data[0] & 1) {
        TMemBlockStream stream(static_cast<const void*>(data + 1), std::int32_t(size - 1));
        document.LoadFromStream(stream);
    } else {
        TMemBlockStream stream(static_cast<const void*>(data + 2), std::int32_t(size - 2));
        TDiagramContainer loaded;
        loaded.LoadBody(stream, data[1] % (FileVersion + 1));
        document.TakeOver(loaded);
    }
}

}  // namespace quillary
