#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillary {

// The one rounding rule of the program: to the nearest integer, halves to the even
// neighbour. Values outside the int32 range saturate at its ends and NaN gives 0, so that
// extreme zoom factors or damaged coordinates never reach an undefined conversion.
inline std::int32_t Round(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::nearbyint(value);  // default rounding mode: ties to even
    if (r <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

// Integer results computed in 64 bits (sums and differences of document coordinates)
// brought back into the int32 range the same way.
inline std::int32_t SaturateToInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// a + b within the int32 range: coordinates near its ends move no further.
inline std::int32_t AddSaturated(std::int32_t a, std::int64_t b) {
    return SaturateToInt32(std::int64_t(a) + b);
}

}  // namespace quillary
