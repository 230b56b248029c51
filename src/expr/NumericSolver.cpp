/*
 * Finds x by a step search on an expression that the call reads itself. The raw argument text is
 * evaluated with x bound in the table, starting from the value of num.Guess, and a move is kept
 * only when it lowers the value. Root and Solve use the absolute value, and Solve is first turned
 * into left side minus right side. The result is x, or the lowest value for Min, passed through
 * cleanResult.
 */
#include "expr/NumericSolver.h"

#include <cmath>
#include <limits>

namespace quillary {

namespace {

// Snaps values to exact ones: for example, 3e-120 becomes 0 and 2e150 becomes infinity.
long double cleanResult(long double x) {
    if (std::fabs(x) < 1e-100L) return 0;
    if (x > 1e100L) return std::numeric_limits<long double>::infinity();
    if (x < -1e100L) return -std::numeric_limits<long double>::infinity();
    return x;
}

}  // namespace

long double TOptimizationFunction::EvaluateCall(TExpressionScanner& scanner, TSymbolTable& table) {
    const std::int32_t argumentStart = scanner.Position();
    std::string_view argument = scanner.ReadListArgument();
    scanner.Advance();
    scanner.SkipWhitespace();
    if (!scanner.AtNameStart()) scanner.Fail("Name expected");
    const std::int32_t nameStart = scanner.Position();
    const std::string_view variable = scanner.ReadName();

    const auto* guess = dynamic_cast<const TSymbolValue*>(table.FindSymbol("num.Guess"));
    if (!guess) scanner.Fail("Guess undefined");
    const long double start = guess->Value;

    std::string equation;
    if (Mode == TMode::Solve) {
        const auto equals = argument.find('=');
        if (equals == std::string_view::npos) TExpressionScanner::Fail("= not found", nameStart - 2);
        // Solve rewrites 'a=b' as '(a)-(b)'; for example, 'x*x=2' becomes '(x*x)-(2)', whose zero
        // is the solution. A second '=' is then still in the rewrite and is reported as extra.
        equation.append("(").append(argument.substr(0, equals)).append(")-(");
        equation.append(argument.substr(equals + 1)).append(")");
        const auto extra = equation.find('=');
        if (extra != std::string::npos)
            TExpressionScanner::Fail("Extra = found", argumentStart + std::int32_t(extra) + 1);
        argument = equation;
    }
    const bool absolute = Mode == TMode::Root || Mode == TMode::Solve;

    // The binding gives the name back its previous symbol when the call ends, also on a throw; f
    // writes each trial x into the bound value.
    TSymbolBinding binding(table, variable, start);
    auto f = [&](long double x) {
        binding.Value().Value = x;
        const long double y = EvaluateExpression(argument, &table);
        return absolute ? std::fabs(y) : y;
    };
    // A failed evaluation counts as no improvement; running out of limits ends the search.
    auto improves = [&](long double x, long double& best) {
        try {
            const long double y = f(x);
            // Written as !(y < best), so a NaN result never becomes best.
            if (!(y < best)) return false;
            best = y;
            return true;
        } catch (const EExpressionLimit&) {
            throw;
        } catch (const Exception&) {
            return false;
        }
    };

    long double x = start;
    long double best;
    try {
        best = f(x);
    } catch (const EExpressionLimit&) {
        throw;
    } catch (const EExpressionError& e) {
        TExpressionScanner::Fail("Unable to evaluate guess: " + e.message(), argumentStart + e.Position);
    }
    long double step = 1;
    // A successful step grows by a factor of 1.1, and its sign flips after a backward move so that
    // the next try continues that way; a failed pair of tries halves the step. The search stops
    // after 5000 rounds or once the step no longer changes x.
    for (int i = 0; i < 5000 && x + step != x; ++i) {
        if (improves(x + step, best)) {
            x += step;
            step *= 1.1L;
        } else if (improves(x - step, best)) {
            x -= step;
            step *= -1.1L;
        } else {
            step /= 2;
        }
    }
    // For Root and Solve, a best absolute value above 1e-5 counts as no solution.
    if (absolute && best > 1e-5L) scanner.Fail("No solution found, try changing starting guess");
    return cleanResult(Mode == TMode::Min ? best : x);
}

std::string TOptimizationFunction::GetSyntax() const {
    return Mode == TMode::Solve ? "equation,x" : "expression,x";
}

std::string TOptimizationFunction::GetDescription() const {
    switch (Mode) {
        case TMode::ArgMin: return "Find x that minimizes expression";
        case TMode::Min: return "Minimum value for expression in x";
        case TMode::Root: return "Root of expression in x";
        case TMode::Solve: return "Solve equation in x";
    }
    return {};
}

}  // namespace quillary
