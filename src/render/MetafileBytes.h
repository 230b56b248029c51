#pragma once

// Little-endian fields read from a span of metafile bytes. Every read checks that the
// field lies inside the span; one that does not raises TBadRecord, which the players
// catch to stop playing at the damaged record.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quillary::metafile {

struct TBadRecord {};

class TBytes {
public:
    TBytes() = default;
    explicit TBytes(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t Size() const { return m_bytes.size(); }
    bool Has(size_t offset, size_t count) const {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }
    // Count items of itemSize bytes from offset; the product is worked out without overflow.
    bool HasItems(size_t offset, uint64_t count, size_t itemSize) const {
        return offset <= m_bytes.size() && count <= (m_bytes.size() - offset) / itemSize;
    }
    void Need(size_t offset, size_t count) const {
        if (!Has(offset, count)) throw TBadRecord{};
    }
    TBytes Sub(size_t offset, size_t count) const {
        Need(offset, count);
        return TBytes(m_bytes.subspan(offset, count));
    }
    const uint8_t* Data(size_t offset) const { return m_bytes.data() + offset; }

    uint8_t U8(size_t offset) const { return Get<uint8_t>(offset); }
    uint16_t U16(size_t offset) const { return Get<uint16_t>(offset); }
    int16_t I16(size_t offset) const { return Get<int16_t>(offset); }
    uint32_t U32(size_t offset) const { return Get<uint32_t>(offset); }
    int32_t I32(size_t offset) const { return Get<int32_t>(offset); }
    float F32(size_t offset) const { return Get<float>(offset); }

private:
    template <class T>
    T Get(size_t offset) const {
        static_assert(std::endian::native == std::endian::little);
        Need(offset, sizeof(T));
        T value;
        std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return value;
    }

    std::span<const uint8_t> m_bytes;
};

}  // namespace quillary::metafile
