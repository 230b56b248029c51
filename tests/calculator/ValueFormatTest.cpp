/*
 * Checks how values are written as text. FormatValue uses fixed or scientific form, takes its
 * decimal separator from the given locale, and writes the extended value even beyond double range.
 * ResultText adds hex and binary forms for whole numbers.
 */
#include "calculator/ValueFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillary {
namespace {

constexpr long double Infinity = std::numeric_limits<long double>::infinity();

// Fixed form holds up to 12 decimals with trailing zeros dropped, from 1e-4 up to at least 1e10.
// Smaller or larger values such as 1e-5 and 2e12 switch to 15 significant digits with an E
// exponent.
TEST(FormatValueTest, FixedAndScientificForms) {
    const QLocale c = QLocale::c();
    const struct {
        long double x;
        const char* text;
    } cases[] = {
        {0, "0"},
        {255, "255"},
        {0.5L, "0.5"},
        {1.0L / 3, "0.333333333333"},
        {-2.0L / 3, "-0.666666666667"},
        {1e-4L, "0.0001"},
        {1e10L, "10000000000"},
        {1e-5L, "1.00000000000000E-5"},
        {1.234e-5L, "1.23400000000000E-5"},
        {2e12L, "2.00000000000000E+12"},
        {-2e12L, "-2.00000000000000E+12"},
        {Infinity, "INF"},
        {-Infinity, "-INF"},
        // Beyond the double range, both ways: the extended value itself is written.
        {1e4000L, "1.00000000000000E+4000"},
        {-3e-4000L, "-3.00000000000000E-4000"},
        // The 16th digit of 1/3 * 1e11 rounds the 15th.
        {1e11L / 3, "3.33333333333333E+10"},
    };
    for (const auto& test : cases) EXPECT_EQ(FormatValue(test.x, c), test.text) << test.text;
}

// Only the decimal separator follows the locale; the exponent is still written as E.
TEST(FormatValueTest, UsesTheLocalesDecimalComma) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FormatValue(1.0L / 3, german), "0,333333333333");
    EXPECT_EQ(FormatValue(1e-5L, german), "1,00000000000000E-5");
}

// Hex is added only for whole numbers above 0.5 within 32-bit signed range. Negative numbers show
// as 32-bit two's complement, so -1 gives FFFFFFFF, and binary is added only up to 255, so 256 has
// none. 2.00000001 is 1e-8 from 2 and counts as 2, while 2.0000002 is 2e-7 away and does not.
TEST(ResultTextTest, HexAndBinaryForWholeNumbers) {
    const QLocale c = QLocale::c();
    const struct {
        long double x;
        const char* text;
    } cases[] = {
        {255, "255     Hex: FF     Bin: 11111111"},
        {1000, "1000     Hex: 3E8"},
        {256, "256     Hex: 100"},
        {6, "6     Hex: 6     Bin: 00000110"},
        {1, "1     Hex: 1     Bin: 00000001"},
        {-1, "-1     Hex: FFFFFFFF"},
        {-2147483648.0L, "-2147483648     Hex: 80000000"},
        {2147483647, "2147483647     Hex: 7FFFFFFF"},
        {0, "0"},  // not above 0.5
        {0.5L, "0.5"},
        {3000000000.0L, "3000000000"},  // outside 32 bits
        {-2147483649.0L, "-2147483649"},
        // Within 1e-7 of a whole number counts as that number, farther does not.
        {2.00000001L, "2.00000001     Hex: 2     Bin: 00000010"},
        {0.99999999L, "0.99999999     Hex: 1     Bin: 00000001"},
        {2.0000002L, "2.0000002"},
        {Infinity, "INF"},
    };
    for (const auto& test : cases) EXPECT_EQ(ResultText(test.x, c), test.text) << test.text;
}

}  // namespace
}  // namespace quillary
