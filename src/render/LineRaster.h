#pragma once

// The pixels of a one-pixel line: from the first point up to, not including, the last,
// whichever way the line runs. Along the major axis every step sets one pixel; the minor
// coordinate is the nearest to the exact line (halves round up). Only the steps inside
// the clip rectangle are visited, so far-away end points cost nothing.

#include "render/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quillary {

// plot(x, y) for each pixel; clip is right/bottom exclusive.
template <typename Plot>
void RasterizeLine(TPoint a, TPoint b, const TRect& clip, Plot&& plot) {
    const int64_t dx = static_cast<int64_t>(b.X) - a.X;
    const int64_t dy = static_cast<int64_t>(b.Y) - a.Y;
    if (dx == 0 && dy == 0) return;
    if (clip.Right <= clip.Left || clip.Bottom <= clip.Top) return;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int64_t steps = xMajor ? std::abs(dx) : std::abs(dy);
    const int64_t major0 = xMajor ? a.X : a.Y;
    const int64_t majorStep = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int64_t minor0 = xMajor ? a.Y : a.X;
    const int64_t minorDelta = xMajor ? dy : dx;
    const int64_t lo = xMajor ? clip.Left : clip.Top;
    const int64_t hi = (xMajor ? clip.Right : clip.Bottom) - 1;
    // Steps i in [0, steps) whose major coordinate major0 + i * majorStep is in [lo, hi].
    int64_t first = majorStep > 0 ? lo - major0 : major0 - hi;
    int64_t last = majorStep > 0 ? hi - major0 : major0 - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps - 1);
    if (first > last) return;
    // minor(i) = minor0 + floor((2 i delta + steps) / (2 steps)): the first quotient by
    // division, the following ones by carrying the remainder along.
    const int64_t twoSteps = 2 * steps;
    const __int128 n0 = 2 * static_cast<__int128>(first) * minorDelta + steps;
    int64_t q = static_cast<int64_t>(n0 / twoSteps);
    int64_t r = static_cast<int64_t>(n0 % twoSteps);
    if (r < 0) {
        r += twoSteps;
        --q;
    }
    const int64_t twoDelta = 2 * minorDelta;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t major = major0 + i * majorStep;
        const int64_t minor = minor0 + q;
        const int64_t x = xMajor ? major : minor;
        const int64_t y = xMajor ? minor : major;
        if (y >= clip.Top && y < clip.Bottom && x >= clip.Left && x < clip.Right) {
            plot(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
        r += twoDelta;  // |delta| <= steps: one carry at most
        if (r >= twoSteps) {
            r -= twoSteps;
            ++q;
        } else if (r < 0) {
            r += twoSteps;
            --q;
        }
    }
}

}  // namespace quillary
