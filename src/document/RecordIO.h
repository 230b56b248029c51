#pragma once

#include "foundation/Exception.h"
#include "foundation/Stream.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quillary {

// Little-endian fixed-size fields of the document records.
template <class T>
void WriteField(TBaseStream& stream, T value) {
    static_assert(std::is_integral_v<T> && std::endian::native == std::endian::little);
    stream.Write(&value, sizeof value);
}

// Reads a field; a stream that ends early fails with the short-read error even when the
// stream itself is not strict.
template <class T>
T ReadField(TBaseStream& stream) {
    static_assert(std::is_integral_v<T> && std::endian::native == std::endian::little);
    T value{};
    if (stream.Read(&value, sizeof value) != std::int32_t(sizeof value))
        throw EInOutError("Read less than expected");
    return value;
}

}  // namespace quillary
