// Any byte string is an expression that evaluates or fails with EExpressionError; every
// other outcome (crash, sanitizer report, another exception, hang) is a fault.
#include "expr/ExpressionEval.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static quillary::TSymbolTable* table = [] {
        auto* t = new quillary::TSymbolTable;
        t->ErrorOnUndefined = true;
        return t;
    }();
    // Definitions of one input must not leak into the next.
    table->ResetSymbols();
    try {
        quillary::EvaluateExpression(std::string_view(reinterpret_cast<const char*>(data), size), table);
    } catch (const quillary::EExpressionError& e) {
        if (e.Position < 0) __builtin_trap();
    }
    return 0;
}
