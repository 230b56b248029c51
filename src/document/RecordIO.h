#pragma once

#include "foundation/Exception.h"
#include "foundation/Stream.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quillary {

// Little-endian fixed-size fields of the document records.
template <class T>
void WriteField(TBaseStream& stream, T value) {
    static_assert(std::is_integral_v<T> && std::endian::native == std::endian::little);
    stream.WriteFast(&value, sizeof value);
}

// Reads a run of fields of one type with a single call; a stream that ends early fails
// with the short-read error even when the stream itself is not strict.
template <class T, std::size_t N>
void ReadFields(TBaseStream& stream, T (&values)[N]) {
    static_assert(std::is_integral_v<T> && std::endian::native == std::endian::little);
    if (stream.ReadFast(values, sizeof values) != std::int32_t(sizeof values))
        throw EInOutError("Read less than expected");
}

template <class T>
T ReadField(TBaseStream& stream) {
    T value[1]{};
    ReadFields(stream, value);
    return value[0];
}

}  // namespace quillary
