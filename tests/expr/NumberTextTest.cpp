/*
 * Tests ParseDecimalNumber and FormatGeneral, the locale-free reading and printing of numbers that
 * the expression evaluator relies on. Fixed cases pin the accepted shapes: ',' or '.' as the
 * decimal point, exponents, no leading '+', and no values beyond the long double range. A seeded
 * random run compares parsing with strtold, and printing is compared with snprintf's "%Lg". The
 * last test switches the C process locale to German to show that neither depends on it.
 */
#include "expr/ExpressionEval.h"
#include "expr/NumberText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>

namespace quillary {
namespace {

TEST(NumberText, ParsesDecimalRuns) {
    struct Case {
        const char* run;
        bool valid;
        long double value;
    };
    const Case cases[] = {
        {"12", true, 12}, {"1,5", true, 1.5L}, {"1.5", true, 1.5L}, {"-2,25e1", true, -22.5L},
        {".5", true, 0.5L}, {"5.", true, 5}, {"1e+3", true, 1000}, {"1E-3", true, 1e-3L},
        {"0.1", true, 0.1L}, {"1e4932", true, 1e4932L},
        {"1,5,", false, 0}, {"1.5,2", false, 0}, {"1e", false, 0}, {"e5", false, 0}, {"-", false, 0},
        {".", false, 0}, {"+1", false, 0}, {"1e99999", false, 0}, {"1e-4960", false, 0}, {"--1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        // -7 is only a filler. The value is checked only for valid runs, so a rejected run may
        // leave anything in it.
        long double value = -7;
        EXPECT_EQ(ParseDecimalNumber(c.run, value), c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
    long double value;
    // The run is "0." followed by 200 zeros and a 1, which is 1e-201. It checks that a long run
    // still converts exactly.
    const std::string longRun = "0." + std::string(200, '0') + "1";
    EXPECT_TRUE(ParseDecimalNumber(longRun, value));
    EXPECT_EQ(value, 1e-201L);
}

// Checked against the C library's own conversion in the C locale, over runs shaped like
// the numbers people type (short and long mantissas, separators, exponents, stray signs).
TEST(NumberText, AgreesWithStrtoldOnRandomRuns) {
    // strtold follows LC_NUMERIC, so it is a reference only while the C locale, with '.' as its
    // point, is in effect.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // With a fixed seed the same 50000 runs come back each time, so a run named by SCOPED_TRACE
    // can be reproduced.
    std::mt19937 random(12345);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int n = 0; n < 50000; ++n) {
        std::string run;
        if (pick(3) == 0) run += '-';
        const int digits = pick(26);
        // point runs from -1 to digits. -1 means no separator at all, digits means a point after
        // the last digit (added below), and any other value puts a separator before digit i.
        const int point = pick(digits + 2) - 1;
        for (int i = 0; i < digits; ++i) {
            if (i == point) run += pick(2) ? '.' : ',';
            run += char('0' + (pick(3) == 0 ? 0 : pick(10)));
        }
        if (point == digits) run += '.';
        if (pick(3) == 0) {
            run += pick(2) ? 'e' : 'E';
            if (pick(2)) run += pick(2) ? '-' : '+';
            for (int i = pick(3); i > 0; --i) run += char('0' + pick(10));
        }
        // About one run in 20 gets a stray '.', ',', 'e', '-' or '+' at a random position, which
        // yields invalid shapes such as a doubled sign or a second separator.
        if (pick(20) == 0) run.insert(std::size_t(pick(int(run.size()) + 1)), 1, ".,e-+"[pick(5)]);
        SCOPED_TRACE(run);

        std::string reference = run;
        // Only the first ',' becomes '.'. Any later separator stays, strtold stops there, and both
        // sides must then reject the run.
        if (const auto comma = reference.find(','); comma != std::string::npos) reference[comma] = '.';
        char* end = nullptr;
        errno = 0;
        const long double expected = std::strtold(reference.c_str(), &end);
        // Values beyond the extended range (over- or underflow) are rejected.
        const bool expectedValid = !run.empty() && run[0] != '+' && end == reference.c_str() + reference.size() &&
                                   errno != ERANGE;

        // The parser must agree with strtold on validity and, for valid runs, on the exact value.
        long double value = 0;
        ASSERT_EQ(ParseDecimalNumber(run, value), expectedValid);
        if (expectedValid) {
            ASSERT_EQ(value, expected);
            // -0.0 compares equal to 0.0, so the sign of a zero is checked on its own.
            ASSERT_EQ(std::signbit(value), std::signbit(expected));
        }
    }
}

TEST(NumberText, FormatsLikePrintfInTheCLocale) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const long double values[] = {0.0L, -0.0L, 1.0L, 0.1L, 1.0L / 3, -2.5L, 1e17L, 1e16L, 123456789012345678.0L,
                                  1e-5L, 1e-4932L, std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::denorm_min(),
                                  std::numeric_limits<long double>::infinity(),
                                  -std::numeric_limits<long double>::infinity(), 2.7182818284590452354L};
    for (const long double v : values) {
        for (const int precision : {1, 6, 17, 21}) {
            char expected[128];
            // snprintf with "%.*Lg" takes the precision as an argument and is the reference for
            // each value and precision pair, including zeros of both signs, a denormal, the
            // maximum and the infinities.
            std::snprintf(expected, sizeof expected, "%.*Lg", precision, v);
            EXPECT_EQ(FormatGeneral(v, precision), expected);
        }
    }
}

// The editor's QApplication switches the process to the user's locale; numbers must read
// and print the same under a locale whose decimal separator is ','.
TEST(NumberText, IndependentOfTheProcessLocale) {
    // A de_DE locale is built with localedef into a private folder, so the test does not need it
    // installed on the system. The test is skipped when it cannot be built or loaded.
    const auto dir = std::filesystem::temp_directory_path() / "quillary-expr-locale";
    std::filesystem::create_directories(dir);
    const auto locale = dir / "de_DE.UTF-8";
    const std::string command = "localedef -i de_DE -f UTF-8 '" + locale.string() + "' >/dev/null 2>&1";
    if (!std::filesystem::exists(locale) && std::system(command.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot build de_DE";
    // LOCPATH must be set before setlocale, which reads it when it loads the locale.
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE locale not loadable";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale is really in effect

    TSymbolTable table;
    // Under a process locale with ',' as its point both separators still work: 1.5 + 1.25 = 2.75.
    EXPECT_EQ(EvaluateExpression("1.5+1,25", &table), 2.75L);
    EXPECT_EQ(EvaluateExpression("2,5e1", &table), 25);
    EXPECT_EQ(FormatGeneral(2.75L, 17), "2.75");

    // The C locale is restored because the other tests here assert that it is in effect.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

}  // namespace
}  // namespace quillary
