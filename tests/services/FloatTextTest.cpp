/*
 * Checks that doubles are written as setup text and read back. FormatSetupFloat writes fifteen
 * significant digits and a signed four-digit exponent, or a word for infinities and NaN.
 * ParseSetupFloat must read that form back exactly and also accept looser hand-typed numbers.
 */
#include "services/FloatText.h"

#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

namespace quillary {
namespace {

TEST(FloatText, FormatsFifteenDigitsAndFourDigitExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // Rounding shows in the last digit: 2/3 ends in 7 while 1/3 ends in 3. Even the smallest
    // denormal gets a four-digit exponent.
    const Case cases[] = {
        {1.5, "1.50000000000000E+0000"},
        {0.0, "0.00000000000000E+0000"},
        {-2.5e-7, "-2.50000000000000E-0007"},
        {1.0 / 3.0, "3.33333333333333E-0001"},
        {2.0 / 3.0, "6.66666666666667E-0001"},
        {123456.0, "1.23456000000000E+0005"},
        {1e300, "1.00000000000000E+0300"},
        {DBL_MAX, "1.79769313486232E+0308"},
        {4.9406564584124654e-324, "4.94065645841247E-0324"},
        {HUGE_VAL, "INF"},
        {-HUGE_VAL, "-INF"},
        {std::nan(""), "NAN"},
    };
    // The value is streamed with each failure so the failing case can be seen.
    for (const Case& c : cases) EXPECT_EQ(FormatSetupFloat(c.value), c.text) << c.value;
}

TEST(FloatText, ParsesWhatItWritesAndHandWrittenNumbers) {
    for (double value : {1.5, -0.1, 2520.0, 1e-300, 123456789012345.0, -HUGE_VAL})
        EXPECT_EQ(ParseSetupFloat(FormatSetupFloat(value)), value);
    // NaN never equals itself, so it is checked with isnan instead.
    EXPECT_TRUE(std::isnan(*ParseSetupFloat("NAN")));

    struct Case {
        const char* text;
        double value;
    };
    // A comma counts as the decimal point. Surrounding blanks, a leading plus, a missing integer
    // or fraction part and lowercase words are accepted too.
    const Case accepted[] = {
        {"1,5", 1.5}, {" 2 ", 2.0}, {"+3e2", 300.0}, {"-.5", -0.5}, {"7.", 7.0}, {"1E-0002", 0.01}, {"inf", HUGE_VAL},
    };
    for (const Case& c : accepted) EXPECT_EQ(ParseSetupFloat(c.text), c.value) << c.text;

    // Refused: empty or blank text, trailing junk, an exponent with no digits, an exponent out of
    // range, hex notation and two numbers.
    for (const char* text : {"", " ", "abc", "1e", "1.5x", "e5", ".", "--1", "1e99999", "0x10", "1 2"})
        EXPECT_FALSE(ParseSetupFloat(text).has_value()) << text;
}

}  // namespace
}  // namespace quillary
