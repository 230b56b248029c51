#pragma once

#include "foundation/Stream.h"

#include <memory>
#include <string>
#include <vector>

namespace quillary {

// Buffers reads and writes of an inner stream. A buffer size of -1 means 65536 bytes,
// 0 means no buffer in that direction (calls are forwarded).
class TBufferedStream : public TFilterStream {
public:
    static constexpr int32_t kDefaultBufferSize = 65536;

    TBufferedStream(int32_t readBufferSize, TBaseStream& inner, int32_t writeBufferSize);
    TBufferedStream(int32_t readBufferSize, std::unique_ptr<TBaseStream> inner,
                    int32_t writeBufferSize);
    // Writes out what is buffered; errors can no longer be reported here, so callers that
    // care call Flush first.
    ~TBufferedStream() override;

    void SetStrict(bool value) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Available() override;
    // Writes out the write buffer; the inner stream itself is not flushed.
    void Flush() override;

private:
    void SetUp(int32_t readBufferSize, int32_t writeBufferSize);

    bool restoreStrict_ = false;
    std::vector<char> readBuffer_;
    int32_t readPos_ = 0;
    int32_t readFill_ = 0;
    std::vector<char> writeBuffer_;
    int32_t writeFill_ = 0;
};

// A file under a 64 KiB buffer: for writing the file is created or replaced and only
// written through the buffer, for reading it must exist. The file goes with the stream.
std::unique_ptr<TBufferedStream> OpenBufferedFile(const std::string& fileName, bool forWriting);

}  // namespace quillary
