/*
 * Checks FormatFloat, which renders a long double through a picture string such as "0.##" or
 * "#,##0.00" under a QLocale. The first test runs a table of pictures and values in the C locale.
 * The second shows that the decimal point and the grouping mark come from the locale, with ASCII
 * fallbacks.
 */
#include "expr/FloatFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillary {
namespace {

// Trace of a tie: "0.##" keeps two decimals of 0.125, and the third digit is exactly 5, so the
// result rounds up to 0.13 (and -0.125 to -0.13). The value -0.004 rounds to 0.00, the optional
// '#' digits drop, and no sign is left.
TEST(FloatFormat, PictureFormatsRoundHalfAwayFromZero) {
    const QLocale c = QLocale::c();
    struct Case {
        const char* format;
        long double value;
        const char* text;
    } const cases[] = {
        {"0.##", 0, "0"},
        {"0.##", 2, "2"},
        {"0.##", 1.5L, "1.5"},
        {"0.##", 0.125L, "0.13"},  // an exact tie goes up
        {"0.##", -0.125L, "-0.13"},
        {"0.##", 0.005L, "0.01"},
        {"0.##", 0.004L, "0"},
        {"0.##", -0.004L, "0"},  // no "-0"
        {"0.##", 99.999L, "100"},
        {"0.##", 1234.5L, "1234.5"},
        {"0.##", 1e20L, "100000000000000000000"},
        {"0.##", 1.0L / 3, "0.33"},
        {"0.##", 2.0L / 3, "0.67"},
        {"0.00", 1.5L, "1.50"},
        {"0.0#", 1.234L, "1.23"},
        {"0", 2.5L, "3"},
        {"000", 7, "007"},
        {"#,##0.00", 1234567.891L, "1,234,567.89"},
        {"#,##0", -1234.4L, "-1,234"},
        {"#.##", 0.5L, ".5"},
        {"0.##", std::numeric_limits<long double>::infinity(), "INF"},
        {"0.##", -std::numeric_limits<long double>::infinity(), "-INF"},
    };
    // Another trace: "#,##0.00" with 1234567.891 groups each three integer digits with ',' and
    // rounds .891 to .89, which gives 1,234,567.89.
    for (const auto& test : cases)
        EXPECT_EQ(FormatFloat(test.format, test.value, c), QString(test.text))
            << test.format << " " << double(test.value);
}

TEST(FloatFormat, UsesTheLocaleDecimalPointButStaysReadable) {
    // German uses ',' as the decimal point and '.' for grouping, so 1234.5 under "#,##0.##" shows
    // as 1.234,5.
    EXPECT_EQ(FormatFloat("0.##", 1.25L, QLocale(QLocale::German)), "1,25");
    EXPECT_EQ(FormatFloat("#,##0.##", 1234.5L, QLocale(QLocale::German)), "1.234,5");
    // A point the evaluator does not read falls back to '.'; the minus stays ASCII.
    EXPECT_EQ(FormatFloat("0.##", -1.25L, QLocale(QLocale::Arabic, QLocale::Egypt)), "-1.25");
    // Swedish keeps its own ',' point while the sign is still the plain '-'.
    EXPECT_EQ(FormatFloat("0.##", -1.5L, QLocale(QLocale::Swedish)), "-1,5");
}

}  // namespace
}  // namespace quillary
