#pragma once

#include "foundation/Stream.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace quillary {

// Two-way copy protocol. A class overrides Assign for the sources it knows and AssignTo
// for the destinations it knows, and hands everything else to the base versions; a pair
// that neither side knows fails with "Cannot assign <source> to <destination>".
class TAssignObject {
public:
    TAssignObject() = default;
    virtual ~TAssignObject() = default;
    TAssignObject(const TAssignObject&) = delete;
    TAssignObject& operator=(const TAssignObject&) = delete;

    virtual void Assign(const TAssignObject& source);
    virtual void AssignTo(TAssignObject& dest) const;

    std::string ClassName() const;
};

// A data object that can be written to and read from streams and files.
class TStreamClass : public TAssignObject {
public:
    virtual void SaveToStream(TBaseStream& /*stream*/) const {}
    virtual void LoadFromStream(TBaseStream& /*stream*/) {}
    virtual void Load(TBaseStream& stream) { LoadFromStream(stream); }
    // The file is created or replaced safely (SaveFileSafely).
    virtual void SaveToFile(const std::string& fileName) const;
    virtual void LoadFromFile(const std::string& fileName);
};

// Counted strings of the file formats: little-endian length, one byte per character.
// WriteString16 cuts the text at 65535 characters. A length that cannot be read in full
// from a lenient stream reads as 0.
void WriteString16(const std::string& s, TBaseStream& stream);
std::string ReadString16(TBaseStream& stream);
void WriteString32(const std::string& s, TBaseStream& stream);
// A negative length or one beyond the end of the data fails with the stream's short-read
// error; memory grows only with the bytes actually read.
std::string ReadString32(TBaseStream& stream);

// Reads Count items into storage that Resize(n) grows to n items and returns. The count
// comes from outside bytes and is not trusted: storage grows only as data arrives, and a
// negative count or missing data fails with the stream's short-read error.
template <typename T, typename Resize>
void ReadCountedItems(TBaseStream& stream, int32_t count, Resize resize)
{
    constexpr int64_t kMinStep = 65536;
    constexpr int64_t kMaxStep = int64_t{1} << 30;
    if (count < 0)
        stream.RaiseShortRead();
    int64_t done = 0;
    while (done < count) {
        const int64_t stepBytes =
            std::clamp<int64_t>(std::max<int64_t>(done * int64_t{sizeof(T)}, stream.Available()),
                                kMinStep, kMaxStep);
        const int64_t step = std::min<int64_t>(count - done, std::max<int64_t>(1, stepBytes / int64_t{sizeof(T)}));
        T* items = resize(static_cast<size_t>(done + step));
        const auto bytes = static_cast<int32_t>(step * int64_t{sizeof(T)});
        if (stream.ReadFast(items + done, bytes) != bytes)
            stream.RaiseShortRead();
        done += step;
    }
}

}  // namespace quillary
