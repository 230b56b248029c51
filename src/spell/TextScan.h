#pragma once

// The words of a text with markup, one after another, for the spell check.

#include <optional>
#include <string>
#include <string_view>

namespace quillary {

struct TWordSpan {
    size_t Start = 0;   // byte offset in the text
    size_t Length = 0;
};

// Walks a text (Windows-1252 bytes with markup) word by word, skipping the codes and their
// parameters: a quoted font name, size digits, the six colour digits after \C, and all
// between \S and \s. The text may be changed under the scan by Replace.
class TTextScanner {
public:
    explicit TTextScanner(std::string text) : text_(std::move(text)) {}

    const std::string& Text() const { return text_; }
    // The next word ending before the scan position, none at the end of the text.
    std::optional<TWordSpan> NextWord();
    // Replaces the word last returned; the scan goes on after the replacement.
    void Replace(const TWordSpan& word, std::string_view replacement);

private:
    // Skips the code whose backslash is at position_ - 1.
    void SkipCode();

    std::string text_;
    size_t position_ = 0;
};

// Whether a word is looked up at all: never when empty or only digits; with skipSymbols
// not when shorter than 2 characters, with a digit, or with a capital (or a character
// that is no lower-case letter) after the first (so 'NASA', 'iPhone', 'McDonald').
bool IsWordToCheck(std::string_view word, bool skipSymbols);

}  // namespace quillary
