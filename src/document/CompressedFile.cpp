#include "document/CompressedFile.h"

#include "document/BaseObjectList.h"
#include "document/DocumentErrors.h"
#include "document/RecordIO.h"
#include "foundation/BufferedStream.h"
#include "foundation/Deflate.h"

#include <cstring>

namespace quillary {

void WriteCompressedFile(TBaseStream& stream, const unsigned char (&signature)[4],
                         const std::function<void(TBaseStream&)>& writeBody) {
    stream.Write(signature, sizeof signature);
    WriteField<std::uint16_t>(stream, FileVersion);
    TDeflateStream body(stream, TDeflateDirection::Compress);
    // Records are written field by field; the coder gets them in large pieces.
    TBufferedStream buffered(0, body, TBufferedStream::kDefaultBufferSize);
    writeBody(buffered);
    buffered.Flush();
    body.Finish();
}

int ReadFileHeader(TBaseStream& stream, const unsigned char (&signature)[4]) {
    unsigned char header[sizeof signature + 2] = {};
    std::int32_t got = 0;
    {
        NonStrictScope lenient(stream);
        got = stream.Read(header, sizeof header);
    }
    if (got < std::int32_t(sizeof signature) || std::memcmp(header, signature, sizeof signature) != 0)
        return -1;
    if (got < std::int32_t(sizeof header)) throw EInOutError("Read less than expected");
    const int version = header[4] | header[5] << 8;
    if (version > FileVersion) throw ELaterVersion();
    return version;
}

}  // namespace quillary
