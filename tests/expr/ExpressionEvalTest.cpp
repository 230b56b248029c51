/*
 * Checks the expression evaluator against a symbol table. It covers operator levels, number
 * formats, extended precision, definitions made with ':', built-in constants and functions, the
 * numeric solvers, and the message and position of each failure. Most cases go through
 * ExpressionTest, whose table treats unknown names as errors, and are listed for expectValues or
 * expectErrors. Those evaluate each text, catch EExpressionError and compare value, message and
 * position. Later cases cover state that must survive failures and nested redefinitions, and the
 * limits on depth and work. The last ones use the table's API and register a symbolic function
 * that reads its own arguments from the scanner.
 */
#include "expr/ExpressionEval.h"
#include "expr/StandardFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace quillary {
namespace {

// Kept as long double so expected values never pass through double.
constexpr long double Inf = std::numeric_limits<long double>::infinity();
constexpr long double Pi = std::numbers::pi_v<long double>;

// A table as the program's own: standard symbols, unknown names are errors.
class ExpressionTest : public ::testing::Test {
protected:
    // A fresh table has ErrorOnUndefined false, as SymbolTable.ApiAndOrder checks, so it is
    // switched on here.
    ExpressionTest() { table.ErrorOnUndefined = true; }
    long double eval(std::string_view text) { return EvaluateExpression(text, &table); }
    TSymbolTable table;
};

// Results of transcendental functions differ in the last bits between processors: they
// get a tolerance of a few units in the last place, exact values only where the code
// guarantees them.
struct ValueCase {
    const char* text;
    long double expected;
    long double tolerance = 0;  // 0: exactly equal
};

// An error fails the case with its position and skips the comparison. Otherwise the value is
// compared exactly or within the tolerance, printed as double only for the message.
void expectValues(TSymbolTable& table, std::initializer_list<ValueCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        long double value = 0;
        try {
            value = EvaluateExpression(c.text, &table);
        } catch (const EExpressionError& e) {
            ADD_FAILURE() << "error at " << e.Position << ": " << e.what();
            continue;
        }
        if (c.tolerance == 0)
            EXPECT_EQ(value, c.expected);
        else
            EXPECT_LE(std::fabs(value - c.expected), c.tolerance) << double(value) << " expected " << double(c.expected);
    }
}

struct ErrorCase {
    const char* text;
    const char* message;
    // Positions count characters from 1: "*2" fails at 1 on the '*'. An error at the end, as in
    // "2*", is at the length plus one, and an empty text gives 0.
    std::int32_t position;
};

// A text that evaluates fails its case; an exception other than EExpressionError is not caught
// here and leaves the test.
void expectErrors(TSymbolTable& table, std::initializer_list<ErrorCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const long double value = EvaluateExpression(c.text, &table);
            ADD_FAILURE() << "evaluated to " << double(value);
        } catch (const EExpressionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.Position, c.position);
        }
    }
}

TEST_F(ExpressionTest, OperatorLevelsAndAssociativity) {
    // 2^3^2 is 64, so ^ groups from the left, and -2^2 is -4, so unary minus binds looser than ^.
    // -7 % 4 is -3, so % keeps the left operand's sign. 2 > 1 & 1 < 2 is 1, so comparisons bind
    // tighter than &. # means not equal. 1/-0 gives -inf, so a negative zero literal keeps its
    // sign.
    expectValues(table, {
        {"1+2*3", 7}, {"(1+2)*3", 9}, {"10-4-3", 3}, {"8/4/2", 1}, {"2*3^2", 18},
        {"2^3^2", 64}, {"-2^2", -4}, {"-3*2", -6}, {"--2", 2}, {"+5", 5}, {"- 3", -3},
        {"2*-3", -6}, {"7 % 4", 3}, {"-7 % 4", -3}, {"7.5 % 2", 1.5},
        {"1 | 0", 1}, {"0 | 0", 0}, {"2 & 3", 1}, {"1 & 0", 0}, {"0 | 1 & 0", 0},
        {"2 > 1 & 1 < 2", 1}, {"1+1 = 2", 1}, {"1 # 2", 1}, {"2 # 2", 0}, {"2 > 2", 0},
        {"1 < 2 = 1", 1}, {"1/0", Inf}, {"-1/0", -Inf}, {"1/-0", -Inf},
        {" \t1\r\n+ 2 ", 3}, {"((2))", 2}, {"2*(3+4)", 14},
        // a missing ')' at the end is accepted; text after the closing ')' or ';' is ignored
        {"(1+2", 3}, {"1+2)*5", 3}, {"1;2", 1}, {"sin(0", 0},
    });
}

TEST_F(ExpressionTest, ComparisonsUseTheTolerance) {
    // Equality ignores 1e-17 but not 2e-16 near zero, and at 1e20 ignores a gap of 1000 but not
    // 1e5. The tolerance therefore has an absolute part and one that grows with the values. > uses
    // it too: 1e20 > 1e20-1000 is 0.
    expectValues(table, {
        {"3 = 3.0000000000000001", 1}, {"1e-17 = 0", 1}, {"2e-16 = 0", 0},
        {"1 = 1.000001", 0}, {"1e20 = 1e20+1000", 1}, {"1e20 > 1e20-1000", 0},
        {"1e20 > 1e20-1e5", 1}, {"inf > 5", 1}, {"-inf < 5", 1},
        {"-inf < inf", 1}, {"-inf = inf", 0}, {"-inf # inf", 1}, {"inf > 0-inf", 1},
    });
}

TEST_F(ExpressionTest, PowerRules) {
    // A negative base works with whole exponents, 0^-1 is inf, 0^0 and inf^0 are 1, and an
    // exponent of 2147483647 overflows to inf instead of failing.
    expectValues(table, {
        {"(-2)^3", -8}, {"0^-1", Inf}, {"0^0", 1}, {"inf^0", 1}, {"2^-2", 0.25L},
        {"4^0.5", 2}, {"0^0.5", 0}, {"2^0.5", std::sqrt(2.0L), 1e-18L}, {"(-2)^-2", 0.25L},
        {"2^2147483647", Inf}, {"0.5^inf", 0}, {"2^inf", Inf},
    });
}

TEST_F(ExpressionTest, NumberFormats) {
    // A comma also works as the decimal point. $ reads hexadecimal as a signed 32-bit value:
    // $FFFFFFFF is -1, $80000000 the lowest int. Nine digits pass when the first is zero, while
    // $100000000 fails in NumberFormats.
    expectValues(table, {
        {"1,5*2", 3}, {"1.5", 1.5L}, {".5", 0.5L}, {",5", 0.5L}, {"5.", 5}, {"-0.25", -0.25L},
        {"1e3", 1000}, {"1E+3", 1000}, {"2.5e-3", 2.5e-3L}, {"1,5e1", 15},
        {"$FF", 255}, {"$ff", 255}, {"$FFFFFFFF", -1}, {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483648.0L}, {"$000000001", 1},
    });
}

TEST_F(ExpressionTest, ExtendedPrecisionIsUsedThroughout) {
    // Each of these is 0 or inexact when any step passes through double.
    EXPECT_NEAR(double(eval("((1+1e-18)-1)*1e18")), 0.97578195523695399, 1e-15);
    // 2^63+1 needs 64 significant bits, which long double keeps and double does not.
    EXPECT_EQ(eval("2^63+1-2^63"), 1);
    EXPECT_EQ(eval("0.1"), 0.1L);
    EXPECT_NE(eval("0.1"), static_cast<long double>(0.1));
    EXPECT_EQ(eval("pi"), Pi);
    // 1e4000 lies beyond double's range but within long double's.
    EXPECT_EQ(eval("1e4000*1e-3999"), 10);
}

TEST_F(ExpressionTest, Definitions) {
    expectValues(table, {
        {":r = 2; pi*r^2", 4 * Pi}, {"r", 2},
        {":f(x)=x^2; f(3)", 9}, {":f(x) = x * 2 ;f(4)", 8}, {"f(f(1))", 4},
        {":n()=1+1; n*3", 6}, {":a=1;:b=a+1;b", 2},
        {"2 :c=5; +c", 7},  // a definition stands wherever an operator could
        {":t(x) = x\t+\n1; t(1)", 2},
        {":sin=2; sin", 2},  // built-in names can be redefined
        {":v=(1+2)*3; v", 9},
    });
    // f was defined twice; the table holds the later body, which keeps its inner spaces but loses
    // the one before ';'.
    auto* f = dynamic_cast<TExpressionFunction*>(table.FindSymbol("f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Expression, "x * 2");
    EXPECT_EQ(f->ArgumentName, "x");
    auto* t = dynamic_cast<TExpressionFunction*>(table.FindSymbol("t"));
    ASSERT_NE(t, nullptr);
    // The tab and the line break inside the body are each stored as a space.
    EXPECT_EQ(t->Expression, "x + 1");
    // Empty parentheses make a TSymbolExpression rather than a function, used without parentheses,
    // as n*3 shows.
    ASSERT_NE(dynamic_cast<TSymbolExpression*>(table.FindSymbol("n")), nullptr);
}

TEST_F(ExpressionTest, DefinitionsStayWhenTheRestFails) {
    expectErrors(table, {
        {":a=2;", "Value expected", 6},
        {":w=7; 1+", "Value expected", 9},
        {":b=3", "Value expected", 6},  // the definition's expression steps past the end
    });
    // a is 2 and w is 7, so definitions made before each error remain.
    EXPECT_EQ(eval("a+w"), 9);
}

TEST_F(ExpressionTest, NamedExpressionsAreEvaluatedAtEachUse) {
    // twice reads k at each use, so redefining k as 5 turns 2 into 10.
    expectValues(table, {{":k=1; :twice()=2*k; twice", 2}, {":k=5; twice", 10}});
}

// While g runs, x names its argument. Afterwards the same symbol object holds 5 again, and an
// argument with no global of its name, q, leaves nothing behind.
TEST_F(ExpressionTest, ArgumentHidesAGlobalOnlyDuringTheCall) {
    eval(":x=5;0");
    TSymbol* const x = table.FindSymbol("x");
    EXPECT_EQ(eval(":g(x)=x+1; g(1)"), 2);
    EXPECT_EQ(table.FindSymbol("x"), x);
    EXPECT_EQ(eval("x"), 5);
    EXPECT_EQ(eval(":h(q)=q*2; h(4)"), 8);
    EXPECT_EQ(table.FindSymbol("q"), nullptr);
}

TEST_F(ExpressionTest, BuiltInConstantsAndFunctions) {
    // round takes halves to even (2.5 to 2, 3.5 to 4). fac accepts values very close to a whole
    // number, so 4.0000001 gives 24. fac(1755) overflows long double while fac(1754), about
    // 2e4930, stays finite, as checked below. Whole-number results never carry a negative zero, so
    // 1/round(-0.4) is +inf.
    expectValues(table, {
        {"e", std::exp(1.0L), 2e-18L}, {"inf", Inf}, {"kb", 1024}, {"Mb", 1048576}, {"Gb", 1073741824},
        {"Gb/Mb", 1024}, {"num.Guess", 0.500000001L},
        {"sin(0)", 0}, {"cos(0)", 1}, {"sin(pi/6)", 0.5L, 1e-18L}, {"arctan(1)", Pi / 4, 1e-18L},
        {"arccos(1)", 0}, {"arcsin(1)", Pi / 2, 1e-18L}, {"tan(pi/4)", 1, 1e-18L},
        {"cot(pi/4)", 1, 1e-18L}, {"cot(0)", Inf}, {"sinh(0)", 0}, {"cosh(0)", 1}, {"tanh(0)", 0},
        {"arccosh(1)", 0}, {"arcsinh(0)", 0}, {"arctanh(0)", 0}, {"arctanh(1)", Inf},
        {"log10(1000)", 3}, {"log2(1024)", 10}, {"ln(e)", 1, 1e-18L}, {"ln(0)", -Inf},
        {"sqrt(16)", 4}, {"exp(0)", 1}, {"abs(-3)", 3},
        {"fac(5)", 120}, {"fac(0)", 1}, {"fac(1)", 1}, {"fac(25)", 15511210043330985984000000.0L}, {"fac(4.0000001)", 24}, {"fac(1755)", Inf},
        {"fac(1e300)", Inf}, {"fac(inf)", Inf},
        {"ceil(-1.5)", -1}, {"ceil(1.2)", 2}, {"ceil(2)", 2}, {"floor(-1.5)", -2}, {"floor(1.8)", 1},
        {"ceil(2147483646.5)", 2147483647}, {"floor(-2147483647.5)", -2147483648.0L},
        {"round(2.5)", 2}, {"round(3.5)", 4}, {"round(-2.5)", -2}, {"round(1e18)", 1e18L},
        {"1/round(-0.4)", Inf}, {"1/ceil(-0.5)", Inf},  // whole numbers carry no negative zero
        {"frac(-1.25)", -0.25L}, {"frac(3.75)", 0.75L},
        {"bin(1010)", 10}, {"bin(0)", 0}, {"bin(1111111111111111)", 65535}, {"bin(1010.4)", 10},
    });
    EXPECT_TRUE(std::isfinite(eval("fac(1754)")));
    EXPECT_GT(eval("fac(1754)"), 1e4930L);
}

TEST_F(ExpressionTest, LogarithmsAndRootsOfExactPowersAreWhole) {
    // Compared exactly, so a result one unit in the last place off a whole number fails, for
    // powers written with e and built with ^.
    for (int k = -20; k <= 20; ++k) {
        SCOPED_TRACE(k);
        const std::string power = std::to_string(k);
        EXPECT_EQ(eval("log10(1e" + power + ")"), k);
        EXPECT_EQ(eval("log10(10^" + power + ")"), k);
        EXPECT_EQ(eval("log2(2^" + power + ")"), k);
    }
    expectValues(table, {
        {"log10(1e4000)", 4000}, {"log2(2^-16000)", -16000}, {"ln(1)", 0},
        {"4^0.5", 2}, {"1000^(1/3)", 10}, {"0.25^-0.5", 2}, {"81^0.25", 3},
        // Near a power, but not one: the logarithm as computed.
        {"log10(1000.0000000001)", 3.0000000000000434L, 1e-15L}, {"log2(3)", 1.5849625007211562L, 1e-15L},
        {"2^0.5", std::sqrt(2.0L), 1e-18L}, {"10^0.5", 3.1622776601683793L, 1e-15L},
    });
}

TEST_F(ExpressionTest, RandomNumbersFollowTheLinearCongruentialGenerator) {
    // rand(n) advances the seed as seed*134775813+1 modulo 2^32 and returns n*seed/2^32. From seed
    // 0 the first step gives 1, so rand(1) is 1/2^32. The next gives 134775813+1, so rand(2) is
    // twice that over 2^32.
    RandSeed = 0;
    EXPECT_EQ(eval("rand(1)"), 1 / 4294967296.0L);
    EXPECT_EQ(eval("rand(2)"), 2 * (134775813.0L + 1) / 4294967296.0L);
    EXPECT_EQ(RandSeed, 134775813u * 1u + 1u);

    // randn: the polar method over the same sequence.
    RandSeed = 0;
    std::uint32_t seed = 0;
    auto next = [&] {
        seed = seed * 134775813u + 1u;
        return seed / 4294967296.0L;
    };
    long double u, v, s;
    // Repeats the polar method: pairs in [-1, 1) are drawn until they fall inside the unit circle,
    // and randn returns u*sqrt(-2 ln s / s) times its argument.
    do {
        u = 2 * next() - 1;
        v = 2 * next() - 1;
        s = u * u + v * v;
    } while (s >= 1);
    EXPECT_EQ(eval("randn(3)"), u * std::sqrt(-2 * std::log(s) / s) * 3);
    // randn advances the shared seed by exactly the draws this loop used.
    EXPECT_EQ(RandSeed, seed);
}

TEST_F(ExpressionTest, Solvers) {
    // num.root and num.solve find the variable's value giving 0 or equal sides; num.min returns
    // the least value and num.argmin where it lies. Each starts from num.Guess, so starting from
    // -10 finds the root -4 rather than 1.
    expectValues(table, {
        {"num.root(x^2-2, x)", std::sqrt(2.0L), 1e-8L},
        {"num.solve(x^2=2, x)", std::sqrt(2.0L), 1e-8L},
        {"num.solve(2*x = 3, x)", 1.5L, 1e-6L},
        {"num.min((x-3)^2+1, x)", 1, 1e-8L},
        {"num.argmin((x-3)^2+1, x)", 3, 1e-4L},
        {"num.root( (y-1)*(y+4) , y )+1", 2, 1e-6L},
        {"num.root(sqrt(x)-2, x)", 4, 1e-4L},  // failing steps (x < 0) count as no improvement
        {":num.Guess=-10; num.root((x-1)*(x+4), x)", -4, 1e-6L},
        {"num.argmin(-x, x)", Inf},  // the result is cleaned: beyond 1e100 is infinity
    });
    // The solver's variable is gone again afterwards.
    EXPECT_EQ(table.FindSymbol("x"), nullptr);
    EXPECT_EQ(table.FindSymbol("y"), nullptr);
}

TEST_F(ExpressionTest, SolverRestoresTheVariable) {
    // A global x is set aside for the solve and restored as the same symbol object, still 5.
    eval(":x=5;0");
    TSymbol* const x = table.FindSymbol("x");
    EXPECT_NEAR(double(eval("num.root(x-7, x)")), 7, 1e-6);
    EXPECT_EQ(table.FindSymbol("x"), x);
    EXPECT_EQ(eval("x"), 5);
}

TEST_F(ExpressionTest, SyntaxErrors) {
    // A name with a value can't take an argument, so pi(2) fails on its '('. A function name needs
    // '(' directly after it, without a space. An undefined name is reported just after its last
    // character: foo in 2+foo*3 ends at 5, so 6.
    expectErrors(table, {
        {"", "Expression is empty", 0},
        {"   ", "Value expected", 4},
        {"2 3", "Operator expected", 3},
        {"2*", "Value expected", 3},
        {"*2", "Unexpected character: *", 1},
        {"2+)", "Unexpected character: )", 3},
        {"2*/3", "Unexpected character: /", 3},
        {"()", "Unexpected character: )", 2},
        {"@", "Unexpected character: @", 1},
        {"2 @", "Operator expected", 3},
        {"-", "Value expected", 2},
        {"pi(2)", "Operator expected", 3},
        {"sin (0)", "( expected", 4},
        {"sin", "( expected", 4},
        {"num.root", "( expected", 9},
        {"PI", "Undefined symbol: PI", 3},
        {"2+foo*3", "Undefined symbol: foo", 6},
    });
}

TEST_F(ExpressionTest, NumberErrors) {
    // A '-' after an operator is read as part of a number, so 2*-x is a number error. An exponent
    // beyond long double's range is an invalid number too.
    expectErrors(table, {
        {"$", "Invalid number format", 2},
        {"$G", "Invalid number format", 2},
        {"$100000000", "Invalid number format", 11},
        {"1.2.3", "Invalid number format", 6},
        {"1,5,3", "Invalid number format", 6},
        {"1e", "Invalid number format", 3},
        {".e5", "Invalid number format", 4},
        {"2*-", "Invalid number format", 4},
        {"2*-x", "Invalid number format", 4},
        {"1e99999", "Invalid number format", 8},
    });
}

TEST_F(ExpressionTest, DefinitionErrors) {
    // An argument must be a name, so :a(1)=2 fails at 4 on the '1'; a body of only whitespace up
    // to ';' counts as empty.
    expectErrors(table, {
        {":", "Name expected", 2},
        {":1=2", "Name expected", 2},
        {":a", "= or ( expected", 3},
        {":a+1", "= or ( expected", 3},
        {":a(1)=2", "Name expected", 4},
        {":a(x=2", ") expected", 5},
        {":a(x) 2", "= expected", 7},
        {":a()= ;", "Expression is empty", 7},
        {":a()=", "Expression is empty", 6},
        {":p()=1+; p", "Value expected", 3},  // a named expression's error keeps its body's position
    });
}

TEST_F(ExpressionTest, InvalidOperations) {
    // (-8)^(1/3) fails because the base is negative and the exponent not whole. ceil and floor
    // fail beyond the 32-bit integer range (3e9). round goes further, since round(1e18) works, but
    // fails at 1e30.
    expectErrors(table, {
        {"0/0", "Invalid floating point operation", 4},
        {"inf-inf", "Invalid floating point operation", 8},
        {"0*inf", "Invalid floating point operation", 6},
        {"1 + 0/0 + 2", "Invalid floating point operation", 12},  // found when reducing at the '2'
        {"(-8)^(1/3)", "Invalid floating point operation", 11},
        {"7 % 0", "Invalid floating point operation", 6},
        {"inf = inf", "Invalid floating point operation", 10},
        // inside a function: the position after the call minus 1
        {"sqrt(-1)", "Invalid floating point operation", 8},
        {"sqrt(-1", "Invalid floating point operation", 8},  // as if the ')' stood after the end
        {"0/(0", "Invalid floating point operation", 6},
        {"2*sqrt(-1)+1", "Invalid floating point operation", 10},
        {"ln(-1)", "Invalid floating point operation", 6},
        {"arccos(2)", "Invalid floating point operation", 9},
        {"sin(inf)", "Invalid floating point operation", 8},
        {"round(1e30)", "Invalid floating point operation", 11},
        {"ceil(3e9)", "Invalid floating point operation", 9},
        {"floor(-3e9)", "Invalid floating point operation", 11},
        {"frac(inf)", "Invalid floating point operation", 9},
        {"sin(2*)", "Unexpected character: )", 6},
    });
}

TEST_F(ExpressionTest, FunctionDomainErrors) {
    // fac needs a whole, non-negative value. bin reads the decimal digits of its argument as
    // binary, dropping any fraction. A digit other than 0 or 1 fails, and so do more than 16
    // digits: 17 ones fail.
    expectErrors(table, {
        {"fac(3.5)", "Undefined", 8},
        {"fac(-1)", "Undefined", 7},
        {"bin(2)", "Invalid binary number", 6},
        {"bin(-1)", "Invalid binary number", 7},
        {"bin(11111111111111111)", "Max 16 bits in binary number", 22},
        {"bin(1e30)", "Invalid floating point operation", 9},
    });
}

TEST_F(ExpressionTest, RecursiveReferences) {
    // A named expression that reaches itself fails at position 0. A function fails at 16, the
    // closing ')' of the outer call f(1). Mutual references fail like direct ones.
    expectErrors(table, {
        {":h()=h; h", "Recursive reference", 0},
        {":f(x)=f(x); f(1)", "Recursive reference", 16},
        {":p()=q; :q()=p; p", "Recursive reference", 0},
    });
    // The flags are cleared after the failure.
    EXPECT_EQ(eval(":h()=1; h"), 1);
}

TEST_F(ExpressionTest, SolverErrors) {
    // x^2+1 has no real root, so the search gives up. A name undefined in the solved expression is
    // reported through the guess evaluation. A num.Guess redefined as a named expression is
    // rejected.
    expectErrors(table, {
        {"num.solve(x^2, x)", "= not found", 14},
        {"num.solve(x=1=2, x)", "Extra = found", 18},
        {"num.root(x^2-2)", ", expected", 15},
        {"num.root(x^2-2", ", expected", 15},
        {"num.root(x, 1)", "Name expected", 13},
        {"num.root(x-1, x", ") expected", 16},
        {"num.root(x^2+1, x)", "No solution found, try changing starting guess", 18},
        {"num.root(y+1, x)", "Unable to evaluate guess: Undefined symbol: y", 12},
        {":num.Guess()=1; num.root(x, x)", "Guess undefined", 30},
    });
}

TEST_F(ExpressionTest, UnknownSymbolKind) {
    // A symbol whose kind number the evaluator does not handle fails with its name, at the
    // position after it.
    struct TOddSymbol : TSymbol {
        TOddSymbol() : TSymbol(7) {}
    };
    table.DefineSymbol("odd", std::make_shared<TOddSymbol>());
    expectErrors(table, {{"1+odd", "Unknown symbol type: odd", 6}});
}

TEST_F(ExpressionTest, UndefinedNamesReadAsZeroUnlessErrorOnUndefined) {
    table.ErrorOnUndefined = false;
    // With ErrorOnUndefined off, foo and bar count as 0.
    expectValues(table, {{"foo+1", 1}, {"2*bar", 0}});
}

// A redefinition while the symbol runs must not free it: each of these used freed memory
// before, which the sanitizer build reports.
TEST_F(ExpressionTest, RedefiningASymbolWhileItRuns) {
    // The first text defines a with the body ":a()=1", then fails for lack of a value at 12.
    // Running a redefines a while its old body runs and fails at that body's end, 7. Afterwards a
    // is the new definition, 1. g follows the same path with an argument.
    expectErrors(table, {
        {":a()=:a()=1", "Value expected", 12},
        {"a", "Value expected", 7},
        {":g(x)=:g(y)=y*2", "Value expected", 16},
        {"g(1)", "Value expected", 4},
    });
    expectValues(table, {{"a", 1}, {"g(3)", 6}});
}

TEST_F(ExpressionTest, SolverArgumentRedefiningItsVariable) {
    eval(":x=5;0");
    TSymbol* const x = table.FindSymbol("x");
    // The argument text defines x as 1 inside the solve, so x-2 never reaches 0. The original
    // global x is still restored afterwards.
    expectErrors(table, {{"num.root(:x=1;x-2, x)", "No solution found, try changing starting guess", 21}});
    EXPECT_EQ(table.FindSymbol("x"), x);
    EXPECT_EQ(eval("x"), 5);
}

// Definitions made inside a call move the entries of the sorted table; the argument's
// entry is found again by name, and the set-aside symbol itself comes back.
TEST_F(ExpressionTest, BindingsAreRestoredByIdentity) {
    eval(":x=5;0");
    TSymbol* const x = table.FindSymbol("x");
    // a0 keeps the argument's value 3 after f returns. r's redefinition of its argument is undone
    // when the call ends. Through all of this the global x stays the same symbol holding 5.
    expectValues(table, {
        {":f(x)=(:a0=x)+x; f(3)", 3},
        {"a0", 3},
        {":r(x)=(:x=9)+x; r(1)", 9},  // redefining the argument lasts for the call only
        {"num.root((:b0=x)+x-2, x)", 2, 1e-6L},
    });
    EXPECT_EQ(table.FindSymbol("x"), x);
    EXPECT_EQ(eval("x"), 5);
    EXPECT_NE(dynamic_cast<TExpressionFunction*>(table.FindSymbol("f")), nullptr);
}

TEST_F(ExpressionTest, DeepNestingFailsInsteadOfExhaustingTheStack) {
    const std::string deep = std::string(100000, '(') + "1";
    // The run of '(' fails on the one that goes a level past MaxEvaluationDepth, position
    // MaxEvaluationDepth+1, while one level fewer than the limit still evaluates.
    expectErrors(table, {{deep.c_str(), "Expression is nested too deeply", MaxEvaluationDepth + 1}});
    const std::string fine = std::string(MaxEvaluationDepth - 1, '(') + "1";
    EXPECT_EQ(eval(fine), 1);

    // A chain of user functions nests evaluations as well.
    std::string chain = ":f0(x)=x;";
    // Each f_i calls f_{i-1}. Calling the last one nests more evaluations than allowed, while f100
    // stays within the limit.
    for (int i = 1; i <= MaxEvaluationDepth; ++i)
        chain += ":f" + std::to_string(i) + "(x)=f" + std::to_string(i - 1) + "(x);";
    eval(chain + "1");
    try {
        eval("f" + std::to_string(MaxEvaluationDepth) + "(1)");
        ADD_FAILURE() << "no error";
    } catch (const EExpressionError& e) {
        EXPECT_STREQ(e.what(), "Expression is nested too deeply");
    }
    EXPECT_EQ(eval("f100(7)"), 7);
}

TEST_F(ExpressionTest, ExponentialWorkIsCutOff) {
    // Each named expression uses the one before twice: 2^40 operands.
    std::string text = ":a0()=1;";
    // a_i evaluates to 2^i. a20 reads about a million operands and finishes, so the work limit
    // lies between 2^20 and 2^40 operands.
    for (int i = 1; i <= 40; ++i)
        text += ":a" + std::to_string(i) + "()=a" + std::to_string(i - 1) + "+a" + std::to_string(i - 1) + ";";
    eval(text + "1");
    try {
        eval("a40");
        ADD_FAILURE() << "no error";
    } catch (const EExpressionError& e) {
        EXPECT_STREQ(e.what(), "Expression takes too long to evaluate");
    }
    EXPECT_EQ(eval("a10"), 1024);  // the count starts again for the next evaluation
    // No Busy flag is left set by the interrupted evaluation.
    EXPECT_EQ(eval("a20"), 1048576);
}

TEST(SymbolTable, ApiAndOrder) {
    TSymbolTable table;
    EXPECT_FALSE(table.ErrorOnUndefined);
    EXPECT_TRUE(table.Sorted());
    // Byte-wise order: upper case before lower case.
    EXPECT_LT(table.IndexOf("Gb"), table.IndexOf("abs"));
    EXPECT_LT(table.IndexOf("Mb"), table.IndexOf("e"));

    auto* sqrt = dynamic_cast<TStandardFunction*>(table.FindSymbol("sqrt"));
    ASSERT_NE(sqrt, nullptr);
    EXPECT_EQ(sqrt->Description, "Square root");
    EXPECT_EQ(dynamic_cast<TStandardFunction*>(table.FindSymbol("abs"))->Description, "|x|");
    EXPECT_EQ(dynamic_cast<TStandardFunction*>(table.FindSymbol("sin"))->Description, "");
    EXPECT_NE(dynamic_cast<TParameterValue*>(table.FindSymbol("num.Guess")), nullptr);
    auto* solve = dynamic_cast<TSymbolicFunction*>(table.FindSymbol("num.solve"));
    auto* argmin = dynamic_cast<TSymbolicFunction*>(table.FindSymbol("num.argmin"));
    ASSERT_TRUE(solve && argmin);
    EXPECT_EQ(solve->GetSyntax(), "equation,x");
    EXPECT_EQ(argmin->GetSyntax(), "expression,x");
    EXPECT_EQ(solve->GetDescription(), "Solve equation in x");
    EXPECT_EQ(argmin->GetDescription(), "Find x that minimizes expression");

    const int standardCount = table.Count();
    // Redefining sin replaces an existing entry, so only mine raises the count, by one.
    EvaluateExpression(":mine=3;:sin=4;1", &table);
    EXPECT_EQ(table.Count(), standardCount + 1);
    TSymbol* mine = table.FindSymbol("mine");
    // DefineSymbol on an existing name puts a new symbol in its entry and returns it.
    TSymbol* defined = table.DefineSymbol("mine", std::make_shared<TSymbolValue>(8));
    EXPECT_EQ(defined, table.FindSymbol("mine"));
    EXPECT_NE(table.FindSymbol("mine"), mine);
    EXPECT_EQ(EvaluateExpression("mine", &table), 8);

    table.RemoveSymbol("mine");
    EXPECT_EQ(table.FindSymbol("mine"), nullptr);
    // The catch order tells an EExpressionError, which fails the case, apart from other Exceptions
    // carrying the expected message.
    try {
        table.RemoveSymbol("mine");
        ADD_FAILURE() << "no error";
    } catch (const EExpressionError&) {
        ADD_FAILURE() << "an expression error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Symbol not found");
    }

    // ResetSymbols drops the user definitions and gives sin back its standard function.
    table.ResetSymbols();
    EXPECT_EQ(table.Count(), standardCount);
    EXPECT_EQ(EvaluateExpression("sin(0)", &table), 0);
}

// Reads two arguments 'name, number' and returns the number; fails plainly on '!'.
class TTestSymbolicFunction : public TSymbolicFunction {
public:
    // The scanner stands after the '(' and the caller requires the ')' afterwards. In
    // "test.digit(b 3)", Require(',') fails at 14, the '3' after the skipped space.
    long double EvaluateCall(TExpressionScanner& scanner, TSymbolTable&) override {
        if (scanner.At('!')) throw Exception("plain failure");
        scanner.ReadName();
        scanner.SkipWhitespace();
        scanner.Require(',');
        scanner.SkipWhitespace();
        // One character only: its code minus '0' is the value, and the scanner then moves past it.
        const long double value = scanner.Current() - '0';
        scanner.Advance();
        return value;
    }
    std::string GetSyntax() const override { return "name,digit"; }
    std::string GetDescription() const override { return "Test"; }
};

TEST(SymbolicFunctionRegistry, AddsToExistingAndNewTables) {
    SymbolTable();  // the program-wide table exists before the registration
    RegisterSymbolicFunction("test.digit", CreateSymbolicFunction<TTestSymbolicFunction>);
    // With no table given, EvaluateExpression uses the program-wide one, which got the function at
    // registration.
    EXPECT_EQ(EvaluateExpression("test.digit( a , 7 )*2"), 14);

    TSymbolTable table;
    table.ErrorOnUndefined = true;
    // A table created after registration has the function as well, and ResetSymbols keeps it, as
    // checked at the end.
    expectValues(table, {{"test.digit(b,3)", 3}});
    expectErrors(table, {
        {"test.digit(b,3", ") expected", 15},
        {"test.digit(b 3)", ", expected", 14},
        {"1+test.digit(!)", "plain failure", 13},
    });
    table.ResetSymbols();
    EXPECT_NE(table.FindSymbol("test.digit"), nullptr);
}

}  // namespace
}  // namespace quillary
