/*
 * Puts a read buffer and a write buffer in front of an inner stream, so that small reads and
 * writes reach it in blocks. Read and Write serve calls from their buffer, go to the inner stream
 * when it runs empty or full, and pass large requests straight through. Over a strict inner
 * stream, a read buffer makes the inner one lenient until destruction, and this stream raises
 * short reads itself.
 */
#include "foundation/BufferedStream.h"

#include "foundation/Exception.h"
#include "foundation/FileStream.h"

#include <algorithm>
#include <cstring>

namespace quillary {

TBufferedStream::TBufferedStream(int32_t readBufferSize, TBaseStream& inner,
                                 int32_t writeBufferSize)
    : TFilterStream(inner)
{
    SetUp(readBufferSize, writeBufferSize);
}

TBufferedStream::TBufferedStream(int32_t readBufferSize, std::unique_ptr<TBaseStream> inner,
                                 int32_t writeBufferSize)
    : TFilterStream(std::move(inner))
{
    SetUp(readBufferSize, writeBufferSize);
}

void TBufferedStream::SetUp(int32_t readBufferSize, int32_t writeBufferSize)
{
    // Maps -1 to the default and keeps 0 as unbuffered; 1 and every other negative size throw.
    auto checked = [](int32_t size) {
        if (size == -1)
            return kDefaultBufferSize;
        if (size != 0 && size < 2)
            throw EStreamCreate("Invalid buffer size");
        return size;
    };
    readBufferSize = checked(readBufferSize);
    writeBufferSize = checked(writeBufferSize);

    // The buffer refills read whatever is there; strictness is enforced here instead.
    if (CanRead() && readBufferSize != 0 && Inner().Strict()) {
        Inner().SetStrict(false);
        restoreStrict_ = true;
    }
    if (CanRead())
        readBuffer_.resize(static_cast<size_t>(readBufferSize));
    if (CanWrite())
        writeBuffer_.resize(static_cast<size_t>(writeBufferSize));
}

TBufferedStream::~TBufferedStream()
{
    try {
        Flush();
    } catch (...) {
        // Destructors cannot report; Flush before freeing to see write errors.
    }
    if (restoreStrict_)
        Inner().SetStrict(true);
}

void TBufferedStream::SetStrict(bool value)
{
    // While this stream reads ahead for a strict inner stream, the inner one stays
    // lenient: a buffer refill that reaches the end of the data is no error.
    if (restoreStrict_)
        TBaseStream::SetStrict(value);
    else
        TFilterStream::SetStrict(value);
}

int32_t TBufferedStream::Read(void* buffer, int32_t count)
{
    const int32_t bufferSize = static_cast<int32_t>(readBuffer_.size());
    if (bufferSize == 0)
        return TFilterStream::Read(buffer, count);
    if (count <= 0)
        return 0;

    char* dest = static_cast<char*>(buffer);
    // With a buffer of 8: readPos_ 6 and readFill_ 8 leave 2 bytes buffered. A request for 5
    // copies those 2, refills up to 8 bytes and takes 3 of them, leaving readPos_ at 3 for later
    // reads.
    const int32_t buffered = readFill_ - readPos_;
    if (buffered >= count) {
        std::memcpy(dest, readBuffer_.data() + readPos_, static_cast<size_t>(count));
        readPos_ += count;
        return count;
    }
    std::memcpy(dest, readBuffer_.data() + readPos_, static_cast<size_t>(buffered));
    readPos_ = readFill_ = 0;
    int32_t done = buffered;
    const int32_t rest = count - buffered;
    // A remainder at least as large as the buffer goes straight into the caller's memory, skipping
    // a copy.
    if (rest >= bufferSize) {
        done += Inner().Read(dest + done, rest);
    } else {
        const int32_t got = Inner().Read(readBuffer_.data(), bufferSize);
        const int32_t step = std::min(got, rest);
        std::memcpy(dest + done, readBuffer_.data(), static_cast<size_t>(step));
        done += step;
        if (got > rest) {
            readPos_ = rest;
            readFill_ = got;
        }
    }
    if (done < count && Strict())
        RaiseShortRead();
    return done;
}

int32_t TBufferedStream::Write(const void* buffer, int32_t count)
{
    const int32_t bufferSize = static_cast<int32_t>(writeBuffer_.size());
    if (bufferSize == 0)
        return TFilterStream::Write(buffer, count);
    if (count <= 0)
        return 0;

    const char* source = static_cast<const char*>(buffer);
    // Bytes that fit are only copied; otherwise the buffer is topped up and sent whole before the
    // rest is handled.
    const int32_t room = bufferSize - writeFill_;
    if (count <= room) {
        std::memcpy(writeBuffer_.data() + writeFill_, source, static_cast<size_t>(count));
        writeFill_ += count;
        return count;
    }
    std::memcpy(writeBuffer_.data() + writeFill_, source, static_cast<size_t>(room));
    writeFill_ = 0;
    int32_t rest = count - room;
    const int32_t written = Inner().Write(writeBuffer_.data(), bufferSize);
    if (written < bufferSize)
        return -bufferSize - rest;
    source += room;
    // A rest that would fill the buffer again goes directly to the inner stream; a smaller rest
    // starts the next buffer.
    if (rest >= bufferSize)
        return room + Inner().Write(source, rest);
    std::memcpy(writeBuffer_.data(), source, static_cast<size_t>(rest));
    writeFill_ = rest;
    return count;
}

int32_t TBufferedStream::Available()
{
    // Unread buffered bytes count too, since the inner stream no longer holds them.
    return TFilterStream::Available() + (readFill_ - readPos_);
}

void TBufferedStream::Flush()
{
    if (writeFill_ == 0)
        return;
    // The fill is cleared before writing, so after a failed write the destructor's Flush does not
    // send the same bytes again.
    const int32_t fill = writeFill_;
    writeFill_ = 0;
    if (Inner().Write(writeBuffer_.data(), fill) < fill)
        throw EInOutError("Error writing to stream - " + ClassName());
}

std::unique_ptr<TBufferedStream> OpenBufferedFile(const std::string& fileName, bool forWriting)
{
    using F = TFileStream;
    if (forWriting) {
        return std::make_unique<TBufferedStream>(
            0, std::make_unique<F>(fileName, F::fmRead | F::fmWrite | F::fmCreate | F::fmShareRead),
            TBufferedStream::kDefaultBufferSize);
    }
    return std::make_unique<TBufferedStream>(
        TBufferedStream::kDefaultBufferSize,
        std::make_unique<F>(fileName, F::fmRead | F::fmShareRead | F::fmShareWrite), 0);
}

}  // namespace quillary
