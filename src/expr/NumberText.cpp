#include "expr/NumberText.h"

#include <array>
#include <charconv>

namespace quillary {

namespace {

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
