/*
 * Converts doubles to and from the settings-file text form without using the locale.
 * FormatSetupFloat takes std::to_chars' scientific output and rewrites only its exponent.
 * ParseSetupFloat first checks the input and rebuilds it into a string std::from_chars accepts, so
 * decimal commas, a leading "+" and surrounding blanks are absorbed before conversion.
 */
#include "services/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillary {

namespace {

// True when text equals upper after ASCII lower-case letters are raised; upper must already be
// upper case, as the "INF" and "NAN" callers pass it.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatSetupFloat(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

    // to_chars never looks at the locale; it gives "d.ddddddddddddddde+XX".
    char buffer[64];
    // Precision 14 after the point gives 15 significant digits; a result of this form is about 22
    // characters, well inside 64 bytes.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::scientific, 14);
    std::string_view digits(buffer, size_t(end - buffer));
    size_t e = digits.find('e');
    std::string text(digits.substr(0, e));
    std::string_view exponent = digits.substr(e + 1);
    text += 'E';
    text += exponent.front();  // to_chars always writes the exponent's sign
    std::string_view magnitude = exponent.substr(1);
    // Pads the exponent to four digits: "e+00" for 1.5 becomes "E+0000", and "e-308" becomes
    // "E-0308".
    if (magnitude.size() < 4) text.append(4 - magnitude.size(), '0');
    text += magnitude;
    return text;
}

std::optional<double> ParseSetupFloat(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);

    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // A sign is accepted before the special words too, so "-inf" gives negative infinity.
    if (EqualsIgnoringCase(body, "INF")) return negative ? -HUGE_VAL : HUGE_VAL;
    if (EqualsIgnoringCase(body, "NAN")) return std::nan("");

    // Check the shape ourselves so that from_chars sees only what we accept.
    std::string canonical;
    canonical.reserve(body.size() + 1);
    // from_chars accepts a leading "-" but not "+", so only the minus is carried into the rebuilt
    // text.
    if (negative) canonical += '-';
    size_t i = 0;
    size_t mantissaDigits = 0;
    while (i < body.size() && IsDigit(body[i])) canonical += body[i++], ++mantissaDigits;
    if (i < body.size() && (body[i] == '.' || body[i] == ',')) {
        canonical += '.';
        ++i;
        while (i < body.size() && IsDigit(body[i])) canonical += body[i++], ++mantissaDigits;
    }
    // Rejects text with no digit before or after the point, such as "", "." or "e5"; ".5" and "5."
    // pass.
    if (mantissaDigits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        canonical += 'e';
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) canonical += body[i++];
        size_t exponentStart = i;
        while (i < body.size() && IsDigit(body[i])) canonical += body[i++];
        // An "e" must be followed by at least one digit, so "1e" and "1e+" are rejected.
        if (i == exponentStart) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;

    double value = 0;
    auto [ptr, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    // An out-of-range value such as "1e999" makes from_chars report an error, which gives empty.
    if (ec != std::errc() || ptr != canonical.data() + canonical.size()) return std::nullopt;
    return value;
}

}  // namespace quillary
