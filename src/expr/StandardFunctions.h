#pragma once

#include "expr/ExpressionEval.h"

#include <cstdint>
#include <span>

namespace quillary {

// a ^ b: b = 0 gives 1, 0 ^ b for b > 0 gives 0, whole exponents within the 32-bit range
// are raised by repeated squaring, anything else is exp(b * ln a) (NaN for a negative
// base with a fractional exponent).
long double Power(long double a, long double b);

// Equality within the evaluator's tolerance: |a - b| <= max(min(|a|, |b|) * 1e-16, 1e-16);
// an infinity equals only itself.
bool SameValue(long double a, long double b);

// State of the generator behind rand and randn: seed := seed * 134775813 + 1. It starts at
// 0 and is never reseeded, so every run draws the same sequence.
extern std::uint32_t RandSeed;
// The next uniform number in [0, 1).
long double NextRandom();

// One built-in function of the symbol table.
struct TStandardRoutineEntry {
    const char* Name;
    TStandardRoutine Routine;
    const char* Description;  // empty: listed as "Standard function"
};

// The built-in functions in the order the table receives them.
std::span<const TStandardRoutineEntry> StandardRoutines();

}  // namespace quillary
