// Evaluations per second of the expression evaluator, which re-parses the text each time.
#include "expr/ExpressionEval.h"

#include <benchmark/benchmark.h>

namespace {

using quillary::EvaluateExpression;
using quillary::TSymbolTable;

void evaluateRepeatedly(benchmark::State& state, std::string_view definitions, std::string_view text) {
    TSymbolTable table;
    table.ErrorOnUndefined = true;
    // The definitions are evaluated once, before the timed loop, so the user function or variable
    // is already in the table when each timed evaluation runs; ErrorOnUndefined is set before any
    // evaluation.
    EvaluateExpression(definitions, &table);
    // Each iteration parses and evaluates the whole text again; DoNotOptimize keeps the result, so
    // the compiler cannot drop the call.
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateExpression(text, &table));
    // One item per evaluation, so the items-per-second figure is evaluations per second.
    state.SetItemsProcessed(state.iterations());
    // Gives labels such as "40 characters" for the text of BM_UserFunctionCall.
    state.SetLabel(std::to_string(text.size()) + " characters");
}

// A 40-character expression with a call of a user function.
void BM_UserFunctionCall(benchmark::State& state) {
    evaluateRepeatedly(state, ":f(x)=x^2+2*x+1;0", "f(1.5)*2+sqrt(16)/4-3.25*(7-2)+pi/2+1.25");
}
BENCHMARK(BM_UserFunctionCall)->Iterations(1'000'000);

void BM_PlainArithmetic(benchmark::State& state) {
    evaluateRepeatedly(state, ":r=2;0", "1.25*2+16/4-3.25*(7-2)+pi*r^2-(1,5e3%17)");
}
BENCHMARK(BM_PlainArithmetic)->Iterations(1'000'000);

void BM_NamedExpression(benchmark::State& state) {
    evaluateRepeatedly(state, ":a()=1+1;0", "a+a+a+a+a+a+a+a+a+a");
}
BENCHMARK(BM_NamedExpression);

void BM_Solver(benchmark::State& state) {
    evaluateRepeatedly(state, "0", "num.root(x^2-2, x)");
}
BENCHMARK(BM_Solver);

}  // namespace

BENCHMARK_MAIN();
