#pragma once

#include "expr/ExpressionEval.h"

namespace quillary {

// num.argmin, num.min, num.root and num.solve: a one-dimensional pattern search over
// the variable named in the call, e.g. 'num.root(x^2-2, x)', starting at num.Guess.
class TOptimizationFunction : public TSymbolicFunction {
public:
    enum class TMode : std::uint8_t { ArgMin = 0, Min = 1, Root = 2, Solve = 3 };

    explicit TOptimizationFunction(TMode mode) : Mode(mode) {}
    long double EvaluateCall(TExpressionScanner& scanner, TSymbolTable& table) override;
    std::string GetSyntax() const override;
    std::string GetDescription() const override;

    TMode Mode;
};

}  // namespace quillary
