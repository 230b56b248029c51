/*
 * Walks a byte range in memory with a cursor, reading little-endian and big-endian integers. Every
 * read goes through Take, the single bounds check, and any overrun throws ELinearBitmap naming the
 * format. TByteWriter is the output side: it appends little-endian values to a growing vector.
 */
#pragma once

// Bounds-checked reading of image files held in memory: every count is checked against
// what remains, and running past the end raises the codec's error.

#include "foundation/LinearBitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillary {

class TByteReader {
public:
    // Format names the codec in error messages ("BMP", "PCX", ...).
    TByteReader(const uint8_t* data, size_t size, const char* format)
        : data_(data), size_(size), format_(format)
    {
    }

    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    const uint8_t* Data() const { return data_; }

    // Moving to exactly Size() is allowed and leaves nothing to read.
    void Seek(size_t pos)
    {
        if (pos > size_)
            Truncated();
        pos_ = pos;
    }
    void Skip(size_t count) { Take(count); }
    const uint8_t* Take(size_t count)
    {
        // Comparing against Remaining instead of computing pos_ + count keeps a huge count from
        // wrapping past the check.
        if (count > Remaining())
            Truncated();
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }
    uint8_t U8() { return *Take(1); }
    uint16_t U16()
    {
        const uint8_t* p = Take(2);
        // Bytes 0x34 0x12 give 0x1234.
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    uint32_t U32()
    {
        const uint8_t* p = Take(4);
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint32_t U32BE()
    {
        const uint8_t* p = Take(4);
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
    }

    [[noreturn]] void Truncated() const { Fail("unexpected end of data"); }
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ELinearBitmap(std::string("Invalid ") + format_ + " file: " + what);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    const char* format_;
};

// Little-endian output for the writers.
class TByteWriter {
public:
    std::vector<uint8_t>& Bytes() { return bytes_; }
    void U8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        // Writes the low half first, so 0x11223344 comes out as 44 33 22 11.
        U16(v);
        U16(v >> 16);
    }
    void U32BE(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            U8(v >> shift);
    }
    void Append(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    void Zeros(size_t n) { bytes_.resize(bytes_.size() + n, 0); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace quillary
