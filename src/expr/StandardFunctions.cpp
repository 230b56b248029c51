#include "expr/StandardFunctions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillary {

std::uint32_t RandSeed = 0;

namespace {

constexpr long double Infinity = std::numeric_limits<long double>::infinity();

long double intPower(long double base, std::int32_t exponent) {
    std::uint32_t remaining = exponent < 0 ? 0u - std::uint32_t(exponent) : std::uint32_t(exponent);
    long double result = 1;
    while (remaining > 0) {
        while ((remaining & 1) == 0) {
            remaining >>= 1;
            base *= base;
        }
        --remaining;
        result *= base;
    }
    return exponent < 0 ? 1 / result : result;
}

// Range-checked conversions: a value outside the integer type is an invalid operation,
// as the floating-point unit would report it.
long double checkedInteger(long double whole, long double low, long double high) {
    if (!(whole >= low && whole <= high)) throw EInvalidOperation();
    return whole == 0 ? 0 : whole;  // an integer has no negative zero: 1/ceil(-0.5) is +inf
}

long double roundToInt64(long double x) {
    // nearbyint rounds ties to even under the default rounding mode.
    return checkedInteger(std::nearbyint(x), -0x1p63L, 0x1p63L - 1);
}

long double truncatedStep(long double x, int direction) {
    const long double whole = std::trunc(x);
    const long double fraction = x - whole;
    long double result = whole;
    if (direction > 0 && fraction > 0) result += 1;
    if (direction < 0 && fraction < 0) result -= 1;
    return checkedInteger(result, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max());
}

long double factorial(long double x) {
    if (x < 0) throw Exception("Undefined");
    if (std::isinf(x)) return Infinity;
    const long double n = std::nearbyint(x);
    if (std::fabs(x - n) > 1e-6L) throw Exception("Undefined");
    // 1755! exceeds the extended range.
    if (n > 1754) return Infinity;
    // Each product is formed once, so no input can make fac a long loop.
    static const auto products = [] {
        std::array<long double, 1755> table;
        for (int k = 0; k < int(table.size()); ++k) {
            long double product = 1;
            for (int i = k; i >= 2; --i) product *= i;  // n * (n - 1) * ... * 2, in that order
            table[std::size_t(k)] = product;
        }
        return table;
    }();
    return products[std::size_t(n)];
}

long double binaryNumber(long double x) {
    const auto whole = static_cast<std::int64_t>(roundToInt64(x));
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), whole).ptr;
    if (end - digits.data() > 16) throw Exception("Max 16 bits in binary number");
    long double value = 0;
    for (const char* p = digits.data(); p != end; ++p) {
        if (*p != '0' && *p != '1') throw Exception("Invalid binary number");
        value = value * 2 + (*p - '0');
    }
    return value;
}

// Logarithms and whole roots of exact powers are exact, although the processor's logarithm may
// miss the whole number by a unit in the last place (and differently between makers).
bool nearWhole(long double value, long double whole) {
    constexpr long double units = 8 * std::numeric_limits<long double>::epsilon();
    return std::isfinite(value) && whole != value && std::fabs(value - whole) <= units * std::fmax(1, std::fabs(whole));
}

// 10^n rounded correctly, as the number "1en" typed by the user reads.
long double powerOfTen(long double n) {
    char text[16];
    const char* end = std::to_chars(std::begin(text) + 2, std::end(text), std::int32_t(n)).ptr;
    text[0] = '1';
    text[1] = 'e';
    long double value = 0;
    (void)std::from_chars(text, end, value);
    return value;
}

long double log10Exact(long double x) {
    const long double result = std::log10(x);
    const long double whole = std::nearbyint(result);
    // Beyond this the powers are no longer normal numbers.
    if (nearWhole(result, whole) && std::fabs(whole) <= 4931 && powerOfTen(whole) == x) return whole;
    return result;
}

long double log2Exact(long double x) {
    const long double result = std::log2(x);
    const long double whole = std::nearbyint(result);
    if (nearWhole(result, whole) && std::fabs(whole) <= 16445 && std::ldexp(1.0L, int(whole)) == x) return whole;
    return result;
}

long double randomNormal(long double deviation) {
    long double u, v, s;
    do {
        u = 2 * NextRandom() - 1;
        v = 2 * NextRandom() - 1;
        s = u * u + v * v;
    } while (s >= 1);
    return u * std::sqrt(-2 * std::log(s) / s) * deviation;
}

const std::array<TStandardRoutineEntry, 27> routines{{
    {"sin", [](long double x) { return std::sin(x); }, ""},
    {"cos", [](long double x) { return std::cos(x); }, ""},
    {"arctan", [](long double x) { return std::atan(x); }, ""},
    {"arccos", [](long double x) { return std::acos(x); }, ""},
    {"arcsin", [](long double x) { return std::asin(x); }, ""},
    {"tan", [](long double x) { return std::tan(x); }, ""},
    {"cot", [](long double x) { return 1 / std::tan(x); }, ""},
    {"sinh", [](long double x) { return std::sinh(x); }, ""},
    {"cosh", [](long double x) { return std::cosh(x); }, ""},
    {"tanh", [](long double x) { return std::tanh(x); }, ""},
    {"arccosh", [](long double x) { return std::acosh(x); }, ""},
    {"arcsinh", [](long double x) { return std::asinh(x); }, ""},
    {"arctanh", [](long double x) { return std::atanh(x); }, ""},
    {"log10", log10Exact, "Base 10 logarithm"},
    {"log2", log2Exact, "Base 2 logarithm"},
    {"ln", [](long double x) { return std::log(x); }, "Base e logarithm"},
    {"sqrt", [](long double x) { return std::sqrt(x); }, "Square root"},
    {"exp", [](long double x) { return std::exp(x); }, "e^x"},
    {"fac", factorial, "x!"},
    {"abs", [](long double x) { return std::fabs(x); }, "|x|"},
    {"ceil", [](long double x) { return truncatedStep(x, 1); }, "Rounds up toward positive infinity"},
    {"floor", [](long double x) { return truncatedStep(x, -1); }, "Rounds toward negative infinity"},
    {"round", roundToInt64, "Round to nearest integer"},
    {"frac", [](long double x) { return x - std::trunc(x); }, "Fractional part of real number"},
    {"rand", [](long double x) { return x * NextRandom(); }, "Random number in [0;x["},
    {"randn", randomNormal, "Gaussian random number, StdDev=x"},
    {"bin", binaryNumber, "Convert binary number"},
}};

}  // namespace

long double Power(long double a, long double b) {
    if (b == 0) return 1;
    if (a == 0 && b > 0) return 0;
    if (b == std::trunc(b) && std::fabs(b) <= 2147483647) return intPower(a, std::int32_t(b));
    const long double result = std::exp(b * std::log(a));
    // A whole root of a whole power (4^0.5, 1000^(1/3)) is exact when the root, raised
    // again, gives back a.
    const long double root = std::nearbyint(result);
    const long double degree = std::nearbyint(1 / b);
    if (nearWhole(result, root) && std::fabs(1 / b - degree) <= std::fabs(degree) * 0x1p-60L &&
        std::fabs(degree) <= 64 && intPower(root, std::int32_t(degree)) == a)
        return root;
    return result;
}

bool SameValue(long double a, long double b) {
    // The tolerance of two infinities is infinite and would make -inf equal to inf.
    if (std::isinf(a) && std::isinf(b)) return a == b;
    const long double tolerance = std::fmax(std::fmin(std::fabs(a), std::fabs(b)) * 1e-16L, 1e-16L);
    return std::fabs(a - b) <= tolerance;
}

long double NextRandom() {
    RandSeed = RandSeed * 134775813u + 1u;
    return RandSeed * 0x1p-32L;
}

std::span<const TStandardRoutineEntry> StandardRoutines() {
    return routines;
}

}  // namespace quillary
