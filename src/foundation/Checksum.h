#pragma once

#include "foundation/Stream.h"

#include <cstddef>
#include <cstdint>

namespace quillary {

// A filter that keeps the CRC-32 of PNG and zlib (reflected polynomial 0xEDB88320) over
// every byte written or read through it.
class TCRC32Stream : public TFilterStream {
public:
    explicit TCRC32Stream(TBaseStream& inner) : TFilterStream(inner) {}

    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;

    void Reset() { crc_ = 0; }
    uint32_t CRC() const { return crc_; }

private:
    uint32_t crc_ = 0;
};

// Adler-32 of RFC 1950 continued from a previous value (1 to start). The zlib trailer
// holds it in big-endian byte order.
uint32_t Adler32(const void* data, size_t size, uint32_t adler = 1);

}  // namespace quillary
