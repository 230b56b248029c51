#pragma once

#include <string>
#include <string_view>

namespace quillary {

// Number text that never depends on the process locale: the editor's QApplication
// switches to the user's locale, and typed numbers accept "." and "," alike.

// Reads a whole decimal run: optional '-', digits with an optional fraction, an optional
// exponent. The first ',' counts as the decimal point. False when the run is not exactly
// such a number or its value lies outside the extended range.
bool ParseDecimalNumber(std::string_view run, long double& value);

// The value as printf's "%.*Lg" writes it in the C locale ("inf", "-inf" for infinities);
// precision is taken within 1 to 64.
std::string FormatGeneral(long double value, int precision);

}  // namespace quillary
