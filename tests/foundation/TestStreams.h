#pragma once

#include "foundation/MemStream.h"
#include "foundation/Stream.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace quillary::test {

// A stream that records what reaches it and can be told to accept only part of a write.
class RecordingStream : public TBaseStream {
public:
    RecordingStream() { SetAccess(true, true); }

    std::string written;
    std::string toRead;
    int32_t writeLimit = INT32_MAX;  // bytes accepted per Write call
    int writeCalls = 0;
    int readCalls = 0;
    int flushCalls = 0;

    int32_t Write(const void* buffer, int32_t count) override
    {
        ++writeCalls;
        const int32_t n = std::min(count, writeLimit);
        written.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        return n;
    }
    int32_t Read(void* buffer, int32_t count) override
    {
        ++readCalls;
        const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), toRead.size()));
        toRead.copy(static_cast<char*>(buffer), static_cast<size_t>(n));
        toRead.erase(0, static_cast<size_t>(n));
        if (n < count && Strict())
            RaiseShortRead();
        return n;
    }
    int32_t Available() override { return static_cast<int32_t>(toRead.size()); }
    void Flush() override { ++flushCalls; }
};

// Bytes that differ from position to position, so misplaced copies show.
inline std::string Pattern(size_t size, unsigned seed = 1)
{
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

inline std::string ReadAll(TSeekableStream& stream)
{
    stream.SetPosition(0);
    std::string s(static_cast<size_t>(stream.Size()), '\0');
    stream.Read(s.data(), stream.Size());
    return s;
}

inline void WriteAll(TBaseStream& stream, const std::string& s)
{
    stream.Write(s.data(), static_cast<int32_t>(s.size()));
}

}  // namespace quillary::test
