/*
 * Implements the scanner's multi-character reads on top of its index: skipping whitespace, names,
 * required characters, and the raw text of a symbolic function's expression argument. Each failure
 * is raised as EExpressionError at a 1-based position.
 */
#include "expr/ExpressionScanner.h"

namespace quillary {

void TExpressionScanner::SkipWhitespace() {
    while (!AtEnd() && IsWhitespace(Current())) Advance();
}

bool TExpressionScanner::AtNameStart() const {
    return !AtEnd() && (IsLetter(Current()) || Current() == '_');
}

std::string_view TExpressionScanner::ReadName() {
    const std::size_t start = index_;
    if (AtNameStart()) Advance();
    while (!AtEnd() && (IsLetter(Current()) || IsDigit(Current()) || Current() == '_' || Current() == '.'))
        Advance();
    return text_.substr(start, index_ - start);
}

void TExpressionScanner::Require(char c) {
    if (!At(c)) FailExpected(c, Position());
    Advance();
}

std::string_view TExpressionScanner::ReadListArgument() {
    const std::size_t start = index_;
    int open = 0;
    for (;; Advance()) {
        if (AtEnd()) FailExpected(',', Position());
        const char c = Current();
        if (c == '(') {
            ++open;
        } else if (c == ')') {
            // A ')' with no '(' opened inside the argument closes the enclosing call before any
            // ',' is met, so it fails the same way as the end of the text.
            if (open == 0) FailExpected(',', Position());
            --open;
        } else if (c == ',' && open == 0) {
            break;
        }
    }
    return text_.substr(start, index_ - start);
}

}  // namespace quillary
