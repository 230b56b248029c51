#pragma once

#include "foundation/Stream.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace quillary {

// A growable in-memory stream held as a chain of blocks, so growing never copies what
// was written before. A block is 4096 bytes, or as large as a single larger write.
class TMemStream : public TSeekableStream {
public:
    static constexpr int32_t kBlockSize = 4096;

    TMemStream();
    ~TMemStream() override;

    // Frees all blocks; size and position become 0.
    void Clear();

    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Position() override { return position_; }
    int32_t Size() override { return size_; }
    void SetPosition(int32_t pos) override;
    // Frees the blocks after the one holding the position.
    void Truncate() override;
    [[noreturn]] void RaiseShortRead() const override;

    // Allocated sizes of the blocks in chain order, for diagnostics.
    std::vector<int32_t> BlockSizes() const;

private:
    struct Block;

    // The block after Current, where null stands for the empty place before First.
    Block* NextBlock() const;
    int32_t CurrentSize() const;

    Block* first_ = nullptr;
    Block* current_ = nullptr;  // null: before the first block, Offset 0
    int32_t offset_ = 0;
    int32_t size_ = 0;
    int32_t position_ = 0;
};

// A stream over a fixed block of memory. Writes must fit in the block.
class TMemBlockStream : public TSeekableStream {
public:
    // Readable and writable over Limit bytes at Data, owned by the caller.
    TMemBlockStream(void* data, int32_t limit);
    // Readable only.
    TMemBlockStream(const void* data, int32_t limit);
    // Readable and writable; the stream frees Data.
    TMemBlockStream(std::unique_ptr<std::byte[]> data, int32_t limit);

    const std::byte* Data() const { return data_; }

    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Position() override { return static_cast<int32_t>(aheadNext_ - Begin()); }
    int32_t Size() override { return limit_; }
    void SetPosition(int32_t pos) override;
    void Truncate() override;
    [[noreturn]] void RaiseShortRead() const override;

private:
    // The position lives in the ahead window, which spans the rest of the block, so that
    // ReadFast takes every read without a call.
    void SetUp();
    const char* Begin() const { return reinterpret_cast<const char*>(data_); }

    std::unique_ptr<std::byte[]> ownedData_;
    std::byte* data_;
    int32_t limit_;
};

// A write-only stream that gathers everything in one contiguous array, for data that is
// compressed in one piece. Growing moves no bytes where the system can remap them.
class TByteArrayStream : public TBaseStream {
public:
    TByteArrayStream();

    int32_t Write(const void* buffer, int32_t count) override;
    // Not readable: reads fail.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Available() override { return 0; }

    std::span<const std::uint8_t> Bytes() const;

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    // Written bytes, then the open room of WriteFast up to roomEnd_.
    std::unique_ptr<char, Free> bytes_;
};

}  // namespace quillary
