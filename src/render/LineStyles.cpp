/*
 * Supplies the order, display text and dash lengths behind the line-end and line-style values
 * declared in the header. The two arrays fix the order the property editor lists. LineEndName and
 * LineStyleSample map each listed value to text and give an empty string for any other value.
 * DashPatternOf turns a dashed style into lengths in document units, in the form LayOutDashes
 * takes.
 */
#include "render/LineStyles.h"

#include <array>

namespace quillary {

namespace {

// The listing order is not the numeric order of the enum: the arrows come first, then the double
// arrow and stop, and leStop (17) sorts after leDoubleArrow (65).
constexpr std::array<std::int32_t, 11> EndKinds = {leNone,   leArrow1,  leArrow2, leArrow3,
                                                   leDoubleArrow, leStop, leCircle, leBall,
                                                   leDiamond, leUmlIsA, leUmlHasA};

// The dashed styles appear as raw numbers, and lsDouble is the only named constant listed.
// lsNoBody is not in the array, so the editor never offers it.
constexpr std::array<std::int32_t, 11> Styles = {0, 17, 18, 33, 34, 49, 50, 65, 66, 81, lsDouble};

// 889 units = 1 point.
constexpr double Pt = 889;

}  // namespace

std::span<const std::int32_t> LineEndKinds() { return EndKinds; }
std::span<const std::int32_t> LineStyleValues() { return Styles; }

const char* LineEndName(std::int32_t kind) {
    switch (kind) {
    case leNone: return "None";
    case leArrow1: return "Arrow 1";
    case leArrow2: return "Arrow 2";
    case leArrow3: return "Arrow 3";
    case leDoubleArrow: return "Double arrow";
    case leStop: return "Stop";
    case leCircle: return "Circle";
    case leBall: return "Ball";
    case leDiamond: return "Diamond";
    case leUmlIsA: return "UML is a";
    case leUmlHasA: return "UML has a";
    default: return "";
    }
}

const char* LineStyleSample(std::int32_t style) {
    switch (style) {
    case 0: return "Solid";
    case 17: return "\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7";
    case 18: return "\xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7";
    case 33: return "-----------------";
    case 34: return "- - - - - - - - -";
    case 49: return "-- -- -- -- -- --";
    case 50: return "--  --  --  --  -";
    case 65: return "-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-";
    case 66: return "--\xB7--\xB7--\xB7--\xB7--";
    case 81: return "-- - -- - -- - --";
    case lsDouble: return "========";
    default: return "";
    }
}

// Each case fills all three fields, and on false the pattern is left untouched. Example: style 33
// gives a dash of 4 × 889 = 3556, a gap of 1778 and a second dash of 3556, so one LayOutDashes
// period is 3556 + 1778 + 3556 + 1778 = 10668 units.
bool DashPatternOf(std::int32_t style, TDashPattern& pattern) {
    switch (style) {
    case 17: pattern = {Pt, Pt, Pt}; return true;
    case 18: pattern = {Pt, 2 * Pt, Pt}; return true;
    case 33: pattern = {4 * Pt, 2 * Pt, 4 * Pt}; return true;
    case 34: pattern = {4 * Pt, 8 * Pt, 4 * Pt}; return true;
    case 49: pattern = {8 * Pt, 4 * Pt, 8 * Pt}; return true;
    case 50: pattern = {8 * Pt, 8 * Pt, 8 * Pt}; return true;
    case 65: pattern = {Pt, 2 * Pt, 4 * Pt}; return true;
    case 66: pattern = {Pt, 2 * Pt, 8 * Pt}; return true;
    case 81: pattern = {4 * Pt, 2 * Pt, 8 * Pt}; return true;
    default: return false;
    }
}

}  // namespace quillary
