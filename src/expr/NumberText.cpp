#include "expr/NumberText.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace quillary {

namespace {

// Powers of ten up to 10^27 are exact in the 64-bit mantissa.
constexpr std::array<long double, 28> powersOfTen{
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// The common case without the library's string conversion: at most 19 significant
// digits scaled by at most 10^27. The mantissa and the power are exact, so the one
// multiplication or division rounds correctly. False leaves the run to parseExact (also
// for every malformed run).
bool parseFast(std::string_view run, long double& value) {
    std::size_t i = 0;
    const bool negative = !run.empty() && run[0] == '-';
    if (negative) ++i;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < run.size(); ++i) {
        const char c = run[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (point) --scale;
            if (digits == 0 && c == '0') continue;
            if (++digits > 19) return false;
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    if (i < run.size()) {
        if (run[i] != 'e' && run[i] != 'E') return false;
        ++i;
        const bool negativeExponent = i < run.size() && run[i] == '-';
        if (i < run.size() && (run[i] == '-' || run[i] == '+')) ++i;
        if (i == run.size() || run.size() - i > 4) return false;
        int exponent = 0;
        for (; i < run.size(); ++i) {
            if (run[i] < '0' || run[i] > '9') return false;
            exponent = exponent * 10 + (run[i] - '0');
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    long double result = 0;
    if (mantissa != 0) {
        if (scale < -27 || scale > 27) return false;
        result = static_cast<long double>(mantissa);
        result = scale < 0 ? result / powersOfTen[std::size_t(-scale)] : result * powersOfTen[std::size_t(scale)];
    }
    value = negative ? -result : result;
    return true;
}

bool parseExact(const char* first, const char* last, long double& value) {
    if (first != last && *first == '+') return false;  // the run may only start with '-'
    long double parsed;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error != std::errc() || end != last) return false;
    value = parsed;
    return true;
}

}  // namespace

bool ParseDecimalNumber(std::string_view run, long double& value) {
    if (parseFast(run, value)) return true;
    // Typical numbers are converted in a stack buffer; evaluation allocates nothing for them.
    std::array<char, 64> small;
    std::string large;
    char* text = small.data();
    if (run.size() > small.size()) {
        large.resize(run.size());
        text = large.data();
    }
    run.copy(text, run.size());
    const auto comma = run.find(',');
    if (comma != std::string_view::npos) text[comma] = '.';
    return parseExact(text, text + run.size(), value);
}

std::string FormatGeneral(long double value, int precision) {
    // Extended precision carries 21 significant digits; more only print zeros.
    precision = precision < 1 ? 1 : precision > 64 ? 64 : precision;
    std::array<char, 128> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, precision);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace quillary
