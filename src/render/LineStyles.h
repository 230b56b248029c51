#pragma once

// Line-end figures and dash patterns of the line objects (and of the line-end buttons): the values stored in LineStart,
// LineEnd and LineStyle, their names, and the dash layout in document units.

#include <cstdint>
#include <span>

namespace quillary {

// Low byte of LineStart / LineEnd; the next byte is the size in points.
enum : std::int32_t {
    leNone = 0,
    leStop = 17,
    leCircle = 33,
    leBall = 34,
    leDiamond = 35,
    leArrow1 = 49,
    leArrow2 = 50,
    leArrow3 = 51,
    leDoubleArrow = 65,
    leUmlIsA = 81,
    leUmlHasA = 82,
};

enum : std::int32_t {
    lsSolid = 0,
    lsDouble = 97,
    lsNoBody = 255,  // nothing drawn for the body (double-resolution pass)
};

// The kinds and styles in the order the property editor lists them.
std::span<const std::int32_t> LineEndKinds();
std::span<const std::int32_t> LineStyleValues();

// "Arrow 3"; empty for values that are not a line-end kind.
const char* LineEndName(std::int32_t kind);
// The sample text the property editor shows ("Solid", "- - - -"); empty for others.
const char* LineStyleSample(std::int32_t style);

constexpr std::int32_t LineEndKind(std::int32_t value) { return value & 0xFF; }
constexpr std::int32_t LineEndSize(std::int32_t value) { return (value >> 8) & 0xFF; }
constexpr std::int32_t MakeLineEnd(std::int32_t kind, std::int32_t size) {
    return (kind & 0xFF) | ((size & 0xFF) << 8);
}

// Dash, gap, second dash, gap (document units).
struct TDashPattern {
    double Dash1 = 0;
    double Gap = 0;
    double Dash2 = 0;
};

// The pattern of a dashed style; false for solid, double, no body and unknown values.
bool DashPatternOf(std::int32_t style, TDashPattern& pattern);

// Calls draw(t0, t1) for each dash of a segment `length` long (same unit as the pattern),
// starting the pattern at 0 and cutting the last dash at `length`. Only dashes that reach
// into [visibleFrom, visibleTo] are produced; the pattern keeps its phase, so a clipped
// segment shows the same dashes as a whole one.
template <class Draw>
void LayOutDashes(const TDashPattern& p, double length, double visibleFrom, double visibleTo,
                  Draw&& draw) {
    const double period = p.Dash1 + p.Gap + p.Dash2 + p.Gap;
    if (!(length > 0) || !(period > 0)) return;
    const double from = visibleFrom > 0 ? visibleFrom : 0;
    const double to = visibleTo < length ? visibleTo : length;
    if (!(from <= to)) return;
    double t = period * static_cast<double>(static_cast<std::int64_t>(from / period));
    const double dashes[2][2] = {{0, p.Dash1}, {p.Dash1 + p.Gap, p.Dash1 + p.Gap + p.Dash2}};
    for (; t <= to; t += period) {
        for (const auto& d : dashes) {
            const double a = t + d[0];
            if (a > to || a >= length) return;
            const double b = t + d[1] < length ? t + d[1] : length;
            if (b >= from && b > a) draw(a, b);
        }
    }
}

}  // namespace quillary
