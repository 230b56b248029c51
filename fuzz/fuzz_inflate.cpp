// Arbitrary bytes as a raw DEFLATE body, read by the stream and in one piece: reading must end in a result or in one of the
// stream's own errors, never in a crash, a hang or a runaway allocation.
#include "foundation/Deflate.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"
#include "foundation/StreamClass.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quillary;
    if (size > (1u << 20))
        return 0;
    // The first byte picks the read pattern, so that short reads, long reads, the
    // lenient end and the counted strings all see the fuzzed bodies.
    const uint8_t pattern = size > 0 ? data[0] : 0;
    TMemBlockStream inner(static_cast<const void*>(data + (size > 0)), static_cast<int32_t>(size - (size > 0)));
    try {
        TDeflateStream inflate(inner, TDeflateDirection::Decompress);
        inflate.SetStrict(pattern & 1);
        static char buffer[1 << 16];
        const int32_t chunk = (pattern & 2) ? 1 + (pattern >> 2) : sizeof buffer;
        int64_t total = 0;
        if (pattern & 0x80) {
            for (int i = 0; i < 8; ++i)
                total += static_cast<int64_t>(ReadString32(inflate).size());
        }
        // Output is bounded by 1032 bytes per input byte; stop well past it.
        while (total < (int64_t{1} << 26)) {
            const int32_t got = inflate.Read(buffer, chunk);
            if (got <= 0)
                break;
            total += got;
        }
        char after[4];
        inflate.ReadAfterBody(after, sizeof after);
    } catch (const Exception&) {
        // "Error in compressed data", "Read less than expected" and the like.
    }
    // The whole-buffer inflater over the same bytes, with a bound that is reached.
    TByteBlock whole;
    InflateWhole({data + (size > 0), size - (size > 0)}, whole, std::size_t{1} << 22);
    return 0;
}
