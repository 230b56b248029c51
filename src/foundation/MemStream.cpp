/*
 * Three in-memory streams. TMemStream keeps its bytes in a singly linked chain of blocks; current_
 * and offset_ locate the cursor inside the chain, position_ is its absolute offset and size_ the
 * furthest byte written. Reads, writes and seeks walk the chain forward from current_, and a
 * backward seek restarts from first_. TMemBlockStream maps positions onto a pointer window over
 * one fixed buffer. TByteArrayStream appends to a single realloc-grown array that Bytes exposes.
 */
#include "foundation/MemStream.h"

#include "foundation/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace quillary {

// One allocation: this header, then Size data bytes.
struct TMemStream::Block {
    int32_t size;
    Block* next;

    std::byte* Data() { return reinterpret_cast<std::byte*>(this + 1); }

    static Block* Allocate(int32_t size)
    {
        // Header and data share one allocation. The header is placement-constructed at its start
        // and has nothing to destroy before the plain operator delete in FreeChain.
        void* memory = ::operator new(sizeof(Block) + static_cast<size_t>(size));
        return new (memory) Block{size, nullptr};
    }
    static void FreeChain(Block* block)
    {
        while (block) {
            Block* next = block->next;
            ::operator delete(block);
            block = next;
        }
    }
};

TMemStream::TMemStream()
{
    SetAccess(true, true);
}

TMemStream::~TMemStream()
{
    Block::FreeChain(first_);
}

void TMemStream::Clear()
{
    Block::FreeChain(first_);
    first_ = current_ = nullptr;
    offset_ = size_ = position_ = 0;
}

TMemStream::Block* TMemStream::NextBlock() const
{
    return current_ ? current_->next : first_;
}

int32_t TMemStream::CurrentSize() const
{
    return current_ ? current_->size : 0;
}

int32_t TMemStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    // Refused before any byte is copied, so position_ + count never passes INT32_MAX.
    if (count > std::numeric_limits<int32_t>::max() - position_)
        throw EInOutError("Error writing to stream - " + ClassName());

    const std::byte* source = static_cast<const std::byte*>(buffer);
    int32_t remaining = count;
    while (remaining > 0) {
        // At the end of the current block, or before the first one, the following block is reused
        // if a seek or Truncate left one; otherwise a new block is appended.
        if (offset_ == CurrentSize()) {
            Block* next = NextBlock();
            if (!next) {
                // A new block is as large as the rest of the write when that exceeds kBlockSize.
                // Writing 10000 bytes to an empty stream makes one 10000-byte block; a following
                // 100-byte write makes a 4096-byte block.
                next = Block::Allocate(std::max(kBlockSize, remaining));
                (current_ ? current_->next : first_) = next;
            }
            current_ = next;
            offset_ = 0;
        }
        const int32_t step = std::min(remaining, current_->size - offset_);
        std::memcpy(current_->Data() + offset_, source, static_cast<size_t>(step));
        source += step;
        offset_ += step;
        remaining -= step;
    }
    position_ += count;
    // size_ only grows; overwriting earlier bytes after a seek leaves it unchanged.
    size_ = std::max(size_, position_);
    return count;
}

int32_t TMemStream::Read(void* buffer, int32_t count)
{
    std::byte* dest = static_cast<std::byte*>(buffer);
    int32_t done = 0;
    // A block may hold unwritten room past size_, such as a 4096-byte block holding 100 bytes, so
    // reads stop at size_ and not at the end of the chain.
    while (done < count && position_ < size_) {
        if (offset_ == CurrentSize()) {
            Block* next = NextBlock();
            if (!next)
                break;
            current_ = next;
            offset_ = 0;
        }
        const int32_t step = std::min({count - done, size_ - position_, current_->size - offset_});
        std::memcpy(dest + done, current_->Data() + offset_, static_cast<size_t>(step));
        done += step;
        offset_ += step;
        position_ += step;
    }
    // A strict stream treats a short read as an error; otherwise the caller gets the count
    // actually read.
    if (done < count && Strict())
        RaiseShortRead();
    return done;
}

void TMemStream::SetPosition(int32_t pos)
{
    if (pos == position_)
        return;
    if (pos < 0 || pos > size_)
        throw EInOutError("Error moving stream pointer");
    // The chain links only forward, so a backward seek starts again from the first block.
    if (pos < position_) {
        current_ = first_;
        offset_ = 0;
        position_ = 0;
        if (!current_)
            throw Exception("Error in MemStream.Seek");
    }
    // The walk can stop with offset_ equal to the block's size; the next Read or Write then steps
    // into the following block.
    while (position_ < pos) {
        if (offset_ == CurrentSize()) {
            Block* next = NextBlock();
            if (!next)
                throw Exception("Error in MemStream.Seek 2");
            current_ = next;
            offset_ = 0;
        }
        const int32_t step = std::min(pos - position_, current_->size - offset_);
        offset_ += step;
        position_ += step;
    }
}

void TMemStream::Truncate()
{
    // Bytes of the current block past the position stay allocated, but they fall outside the new
    // size_, so Read never returns them.
    Block::FreeChain(NextBlock());
    (current_ ? current_->next : first_) = nullptr;
    size_ = position_;
}

void TMemStream::RaiseShortRead() const
{
    throw EInOutError("Error reading from stream - " + ClassName());
}

std::vector<int32_t> TMemStream::BlockSizes() const
{
    std::vector<int32_t> sizes;
    for (const Block* block = first_; block; block = block->next)
        sizes.push_back(block->size);
    return sizes;
}

TMemBlockStream::TMemBlockStream(void* data, int32_t limit)
    : data_(static_cast<std::byte*>(data)), limit_(std::max(limit, 0))
{
    SetAccess(true, true);
    SetUp();
}

TMemBlockStream::TMemBlockStream(const void* data, int32_t limit)
    : data_(static_cast<std::byte*>(const_cast<void*>(data))), limit_(std::max(limit, 0))
{
    SetAccess(true, false);
    SetUp();
}

// ownedData_ is declared before data_, so it is initialised first and data_ can take its pointer.
TMemBlockStream::TMemBlockStream(std::unique_ptr<std::byte[]> data, int32_t limit)
    : ownedData_(std::move(data)), data_(ownedData_.get()), limit_(std::max(limit, 0))
{
    SetAccess(true, true);
    SetUp();
}

void TMemBlockStream::SetUp()
{
    aheadNext_ = Begin();
    aheadEnd_ = Begin() + limit_;
}

int32_t TMemBlockStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    // A write must fit whole or nothing is written. With limit 10 and position 8, writing 3 bytes
    // throws.
    if (!CanWrite() || count > aheadEnd_ - aheadNext_)
        throw EInOutError("Error writing to stream - " + ClassName());
    std::memcpy(const_cast<char*>(aheadNext_), buffer, static_cast<size_t>(count));
    aheadNext_ += count;
    return count;
}

int32_t TMemBlockStream::Read(void* buffer, int32_t count)
{
    // The count is clamped to what lies before the window's end, and a negative count becomes 0.
    // With limit 10 and position 8, reading 5 copies 2 bytes.
    const auto done = static_cast<int32_t>(std::clamp<std::ptrdiff_t>(count, 0, aheadEnd_ - aheadNext_));
    if (done > 0)
        std::memcpy(buffer, aheadNext_, static_cast<size_t>(done));
    aheadNext_ += done;
    if (done < count && Strict())
        RaiseShortRead();
    return done;
}

void TMemBlockStream::SetPosition(int32_t pos)
{
    if (pos < 0 || pos > limit_)
        throw EInOutError("Error moving stream pointer");
    aheadNext_ = Begin() + pos;
}

void TMemBlockStream::Truncate()
{
    // Later reads and writes stop at the new end.
    limit_ = Position();
    aheadEnd_ = aheadNext_;
}

void TMemBlockStream::RaiseShortRead() const
{
    throw EInOutError("Error reading from stream - " + ClassName());
}

TByteArrayStream::TByteArrayStream()
{
    SetAccess(false, true);
}

int32_t TByteArrayStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const size_t size = Bytes().size();
    const size_t capacity = static_cast<size_t>(roomEnd_ - bytes_.get());
    if (static_cast<size_t>(count) > static_cast<size_t>(INT32_MAX) - size)
        throw EInOutError("Error writing to stream - " + ClassName());
    if (static_cast<size_t>(count) > capacity - size) {
        // The array at least doubles and is never below 1 MiB, so the first 10-byte write reserves
        // 1048576 bytes.
        const size_t grown = std::max<size_t>({size + count, capacity * 2, size_t{1} << 20});
        char* bytes = static_cast<char*>(std::realloc(bytes_.get(), grown));
        // When realloc fails it leaves the old array in place, and bytes_ still owns it.
        if (!bytes)
            throw std::bad_alloc();
        (void)bytes_.release();
        // The old pointer has already gone through realloc, so it is released without freeing
        // before the new pointer is taken.
        bytes_.reset(bytes);
        roomEnd_ = bytes + grown;
    }
    // Recomputed from the base because realloc may have moved the array.
    roomNext_ = bytes_.get() + size;
    std::memcpy(roomNext_, buffer, static_cast<size_t>(count));
    roomNext_ += count;
    return count;
}

std::span<const std::uint8_t> TByteArrayStream::Bytes() const
{
    return {reinterpret_cast<const std::uint8_t*>(bytes_.get()), static_cast<size_t>(roomNext_ - bytes_.get())};
}

int32_t TByteArrayStream::Read(void*, int32_t)
{
    throw EInOutError("Stream not open for read");
}

}  // namespace quillary
