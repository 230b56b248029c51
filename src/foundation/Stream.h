#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace quillary {

// The file formats are little-endian and their numbers are written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// Byte stream of the program's own file formats. Counts are int32 as in the formats.
// With Strict on (the default) a read that moves fewer bytes than asked for is an error.
class TBaseStream {
public:
    TBaseStream() = default;
    virtual ~TBaseStream() = default;
    TBaseStream(const TBaseStream&) = delete;
    TBaseStream& operator=(const TBaseStream&) = delete;

    bool CanRead() const { return canRead_; }
    bool CanWrite() const { return canWrite_; }
    bool Strict() const { return strict_; }

    virtual void SetStrict(bool value);
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Read for the small pieces of records: bytes the stream holds read ahead are taken
    // without a virtual call.
    int32_t ReadFast(void* buffer, int32_t count)
    {
        if (count > 0 && count <= aheadEnd_ - aheadNext_) {
            std::memcpy(buffer, aheadNext_, static_cast<size_t>(count));
            aheadNext_ += count;
            return count;
        }
        return Read(buffer, count);
    }
    // Write for the small pieces of records: bytes that fit the room the stream holds
    // open are placed without a virtual call.
    int32_t WriteFast(const void* buffer, int32_t count)
    {
        if (count > 0 && count <= roomEnd_ - roomNext_) {
            std::memcpy(roomNext_, buffer, static_cast<size_t>(count));
            roomNext_ += count;
            return count;
        }
        return Write(buffer, count);
    }
    virtual bool EndOfData();
    virtual int32_t Available() = 0;
    virtual void Flush() {}
    // Appends everything Source still holds; Source is read non-strictly meanwhile.
    virtual void CopyFrom(TBaseStream& source);

    // Reads up to Count bytes and writes them to Dest, or skips them when Dest is null.
    // Stops early at the end of the data.
    void CopyTo(TBaseStream* dest, int32_t count);

    // Throws the error this stream reports for a read that came up short.
    [[noreturn]] virtual void RaiseShortRead() const;

    std::string ClassName() const;

protected:
    void SetAccess(bool canRead, bool canWrite)
    {
        canRead_ = canRead;
        canWrite_ = canWrite;
    }

    // Bytes a stream has read ahead and not delivered yet, for ReadFast. A stream that
    // reads ahead keeps its unread bytes here, so that Read and ReadFast agree.
    const char* aheadNext_ = nullptr;
    const char* aheadEnd_ = nullptr;
    // Room a stream holds open for WriteFast: bytes placed there count as written.
    char* roomNext_ = nullptr;
    char* roomEnd_ = nullptr;

private:
    bool canRead_ = false;
    bool canWrite_ = false;
    bool strict_ = true;
};

// A stream that passes everything to an inner stream. The inner stream either stays
// owned by the caller or, given as unique_ptr, is freed together with the filter, so a
// chain of filters over a file goes with one delete.
class TFilterStream : public TBaseStream {
public:
    explicit TFilterStream(TBaseStream& inner);
    explicit TFilterStream(std::unique_ptr<TBaseStream> inner);

    TBaseStream& Inner() const { return *inner_; }

    void SetStrict(bool value) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Available() override;

private:
    std::unique_ptr<TBaseStream> ownedInner_;
    TBaseStream* inner_;
};

// A stream with a position and a size.
class TSeekableStream : public TBaseStream {
public:
    virtual int32_t Position() = 0;
    virtual int32_t Size() = 0;
    virtual void SetPosition(int32_t pos) = 0;
    // The stream ends at the current position.
    virtual void Truncate() = 0;

    int32_t Available() override { return Size() - Position(); }
};

// Turns a stream's Strict off for a scope and back on afterwards if it was on.
class NonStrictScope {
public:
    explicit NonStrictScope(TBaseStream& stream) : stream_(stream), wasStrict_(stream.Strict())
    {
        if (wasStrict_)
            stream_.SetStrict(false);
    }
    ~NonStrictScope()
    {
        if (wasStrict_)
            stream_.SetStrict(true);
    }
    NonStrictScope(const NonStrictScope&) = delete;
    NonStrictScope& operator=(const NonStrictScope&) = delete;

private:
    TBaseStream& stream_;
    bool wasStrict_;
};

}  // namespace quillary
