// quillary-cli eval: evaluates expressions in one symbol table, one answer line each.
#include "app/cli/CliCommand.h"
#include "expr/ExpressionEval.h"
#include "expr/NumberText.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace quillary::cli {

namespace {

// Prints the value as "%.17Lg" in the C locale, or the error with its position.
bool evaluateAndPrint(std::string_view text) {
    std::string line;
    bool good = true;
    try {
        line = FormatGeneral(EvaluateExpression(text), 17);
    } catch (const EExpressionError& e) {
        line = "error at " + std::to_string(e.Position) + ": " + e.message();
        good = false;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return good;
}

}  // namespace

int runEval(std::span<char* const> args) {
    bool allGood = true;
    if (!args.empty()) {
        for (const char* arg : args) allGood = evaluateAndPrint(arg) && allGood;
    } else {
        std::string text;
        while (std::getline(std::cin, text)) {
            if (!text.empty() && text.back() == '\r') text.pop_back();
            allGood = evaluateAndPrint(text) && allGood;
        }
    }
    return allGood ? 0 : 1;
}

}  // namespace quillary::cli
