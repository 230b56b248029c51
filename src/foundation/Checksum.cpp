/*
 * Keeps a running CRC-32 over the bytes that actually pass through a filter stream, and wraps
 * zlib's Adler-32, both through zlib.
 */
#include "foundation/Checksum.h"

#include <zlib.h>

namespace quillary {

namespace {

uint32_t UpdateCrc(uint32_t crc, const void* data, int32_t count)
{
    // Non-positive counts, such as a failed transfer, leave the CRC unchanged.
    return count > 0 ? static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(count)))
                     : crc;
}

}  // namespace

int32_t TCRC32Stream::Write(const void* buffer, int32_t count)
{
    const int32_t written = TFilterStream::Write(buffer, count);
    // Only the bytes the inner stream accepted are summed.
    crc_ = UpdateCrc(crc_, buffer, written);
    return written;
}

int32_t TCRC32Stream::Read(void* buffer, int32_t count)
{
    const int32_t got = TFilterStream::Read(buffer, count);
    crc_ = UpdateCrc(crc_, buffer, got);
    return got;
}

uint32_t Adler32(const void* data, size_t size, uint32_t adler)
{
    return static_cast<uint32_t>(adler32_z(adler, static_cast<const Bytef*>(data), size));
}

}  // namespace quillary
