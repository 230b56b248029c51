#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillary {

// Nearest integer, ties to even, held within the 32-bit range (NaN gives 0), so that a
// wild scale or coordinate can never make an undefined conversion.
inline int32_t RoundToInt32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(r);
}

}  // namespace quillary
