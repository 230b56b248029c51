#pragma once

#include "expr/ExpressionError.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillary {

// The read position in an expression text, shared by the parser and by the symbolic
// functions that read their own argument lists. Positions are 1-based; the position
// after the last character is Text().size() + 1.
class TExpressionScanner {
public:
    explicit TExpressionScanner(std::string_view text) : text_(text) {}

    std::string_view Text() const { return text_; }
    std::int32_t Position() const { return std::int32_t(index_ + 1); }
    void SetPosition(std::int32_t position) { index_ = std::size_t(position - 1); }

    bool AtEnd() const { return index_ >= text_.size(); }
    // The current character; only valid when not AtEnd().
    char Current() const { return text_[index_]; }
    bool At(char c) const { return !AtEnd() && text_[index_] == c; }
    void Advance() { ++index_; }

    void SkipWhitespace();
    bool AtNameStart() const;
    // Reads a name (a letter or '_', then letters, digits, '_' and '.').
    std::string_view ReadName();
    // Steps past `c`, or fails with "c expected" at the current position.
    void Require(char c);
    // The expression argument of a symbolic function: the text from here up to the first
    // ',' outside parentheses, leaving the position on that ','. A ')' closing more than
    // was opened, or the end of the text, fails with ", expected".
    std::string_view ReadListArgument();

    [[noreturn]] void Fail(const std::string& message) const { Fail(message, Position()); }
    [[noreturn]] static void Fail(const std::string& message, std::int32_t position) {
        throw EExpressionError(message, position);
    }
    [[noreturn]] static void FailExpected(char c, std::int32_t position) {
        Fail(std::string(1, c) + " expected", position);
    }

    static bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

private:
    std::string_view text_;
    std::size_t index_ = 0;
};

}  // namespace quillary
