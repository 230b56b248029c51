/*
 * Writes and reads the shared file header, which is four signature bytes and a 16-bit version,
 * around a body that is compressed in one piece. The writer buffers the whole body in memory
 * before it compresses anything. The reader only checks the header and leaves the stream at the
 * start of the body.
 */
#include "document/CompressedFile.h"

#include "document/BaseObjectList.h"
#include "document/DocumentErrors.h"
#include "document/RecordIO.h"
#include "foundation/Deflate.h"
#include "foundation/MemStream.h"

#include <cstdint>
#include <cstring>

namespace quillary {

void WriteCompressedFile(TBaseStream& stream, const unsigned char (&signature)[4],
                         const std::function<void(TBaseStream&)>& writeBody) {
    // The body is written and compressed as one piece, which is several times faster
    // than feeding a streaming compressor field by field.
    TByteArrayStream body;
    writeBody(body);
    const TByteBlock packed = DeflateWhole(body.Bytes());
    // The packed size must fit the int32 byte count that Write takes and returns.
    if (packed.Size > std::size_t(INT32_MAX))
        throw EInOutError("Error writing to stream - " + stream.ClassName());
    stream.Write(signature, sizeof signature);
    WriteField<std::uint16_t>(stream, FileVersion);
    const auto size = std::int32_t(packed.Size);
    // A short write means the file is incomplete, so it fails instead of leaving a cut-off body.
    if (stream.Write(packed.Data.get(), size) != size)
        throw EInOutError("Error writing to stream - " + stream.ClassName());
}

int ReadFileHeader(TBaseStream& stream, const unsigned char (&signature)[4]) {
    unsigned char header[sizeof signature + 2] = {};
    std::int32_t got = 0;
    {
        // The lenient scope lets a file shorter than six bytes return what it has instead of
        // failing, so a too-short foreign file still reports -1.
        NonStrictScope lenient(stream);
        got = stream.Read(header, sizeof header);
    }
    if (got < std::int32_t(sizeof signature) || std::memcmp(header, signature, sizeof signature) != 0)
        return -1;
    if (got < std::int32_t(sizeof header)) throw EInOutError("Read less than expected");
    // Little-endian: the bytes 0x13 and 0x00 give version 19.
    const int version = header[4] | header[5] << 8;
    if (version > FileVersion) throw ELaterVersion();
    return version;
}

}  // namespace quillary
