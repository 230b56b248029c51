/*
 * Scans markup text for words and decides which words are looked up. SkipCode runs after NextWord
 * has stepped over a backslash and moves position_ past the code and its parameter.
 */
#include "spell/TextScan.h"

#include <algorithm>

#include "spell/WordText.h"

namespace quillary {

namespace {

// \C takes six characters, as the text drawing reads them.
constexpr size_t ColorCodeLength = 6;

}  // namespace

void TTextScanner::SkipCode() {
    if (position_ >= text_.size()) return;
    const char code = text_[position_++];
    if (code == '"') {
        const size_t close = text_.find('"', position_);
        // An unclosed quote skips to the end of the text.
        position_ = close == std::string::npos ? text_.size() : close + 1;
    } else if (IsDigitByte(static_cast<std::uint8_t>(code))) {
        while (position_ < text_.size() && IsDigitByte(static_cast<std::uint8_t>(text_[position_]))) ++position_;
    } else if (code == 'C') {
        position_ = std::min(text_.size(), position_ + ColorCodeLength);
    } else if (code == 'S') {
        // Skips to just after the closing backslash-s, or to the end of the text when there is
        // none.
        const size_t end = text_.find("\\s", position_);
        position_ = end == std::string::npos ? text_.size() : end + 2;
    }
}

std::optional<TWordSpan> TTextScanner::NextWord() {
    while (position_ < text_.size()) {
        const auto byte = static_cast<std::uint8_t>(text_[position_]);
        if (!IsWordByte(byte)) {
            ++position_;
            if (byte == '\\') SkipCode();
            continue;
        }
        const size_t start = position_;
        while (position_ < text_.size() && IsWordByte(static_cast<std::uint8_t>(text_[position_]))) ++position_;
        return TWordSpan{start, position_ - start};
    }
    return std::nullopt;
}

void TTextScanner::Replace(const TWordSpan& word, std::string_view replacement) {
    text_.replace(word.Start, word.Length, replacement);
    // Scanning resumes after the replacement, so the replacement is not checked again.
    position_ = word.Start + replacement.size();
}

bool IsWordToCheck(std::string_view word, bool skipSymbols) {
    const auto isDigit = [](char c) { return IsDigitByte(static_cast<std::uint8_t>(c)); };
    if (std::all_of(word.begin(), word.end(), isDigit)) return false;  // also the empty word
    if (!skipSymbols) return true;
    if (word.size() < 2 || std::any_of(word.begin(), word.end(), isDigit)) return false;
    // Example with skipSymbols: Paris passes, while NASA and iPhone do not, since a byte after the
    // first is not a lower-case letter.
    return std::all_of(word.begin() + 1, word.end(),
                       [](char c) { return IsLowerLetter(static_cast<std::uint8_t>(c)); });
}

}  // namespace quillary
