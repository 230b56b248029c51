#pragma once

#include <cstdint>

namespace quillary {

// "TopLeft" and "WidthHeight" hold two 16-bit numbers in one integer: high × 65536 + the
// low 16 bits of low, wrapping like the 32-bit arithmetic it stands for.
constexpr std::int32_t PackPlacement(int high, int low) {
    return std::int32_t((std::uint32_t(high) << 16) | (std::uint32_t(low) & 0xFFFFu));
}

// Halves read back as signed numbers (positions may be negative).
constexpr std::int16_t PlacementLowSigned(std::int32_t value) { return std::int16_t(std::uint32_t(value) & 0xFFFFu); }
constexpr std::int16_t PlacementHighSigned(std::int32_t value) { return std::int16_t(std::uint32_t(value) >> 16); }

// Halves read back as sizes.
constexpr int PlacementLowUnsigned(std::int32_t value) { return int(std::uint32_t(value) & 0xFFFFu); }
constexpr int PlacementHighUnsigned(std::int32_t value) { return int(std::uint32_t(value) >> 16); }

}  // namespace quillary
