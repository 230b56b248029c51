#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillary {

// Text form of a double in the settings files: scientific notation with 15 significant
// digits and a four-digit exponent, e.g. "1.50000000000000E+0000"; "INF", "-INF", "NAN"
// for the special values. Independent of any locale.
std::string FormatSetupFloat(double value);

// Reads a number written by hand or by FormatSetupFloat: optional sign, digits with "."
// or "," as decimal point, optional exponent, surrounding blanks. Empty when the text is
// not a number or lies outside the range of a double.
std::optional<double> ParseSetupFloat(std::string_view text);

}  // namespace quillary
