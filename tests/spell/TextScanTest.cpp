/*
 * Checks TTextScanner, which walks a string with NextWord, yielding each word's Start and Length,
 * skips backslash markup, and lets Replace change a found word while the scan continues; also
 * checks which words IsWordToCheck passes on to spelling.
 */
#include "spell/TextScan.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillary {
namespace {

std::vector<std::string> WordsOf(const std::string& text) {
    TTextScanner scanner(text);
    std::vector<std::string> words;
    while (const auto word = scanner.NextWord()) words.push_back(text.substr(word->Start, word->Length));
    return words;
}

TEST(TextScan, WordsBetweenMarkupAndPunctuation) {
    struct Case { const char* text; std::vector<std::string> words; };
    // One-letter codes such as \b, \i, \A, \n and \_ split words; a backslash with digits, a
    // quoted font name, \C with six hex digits and a \S...\s span are skipped whole, an unclosed
    // quote or \S span hides the rest of the text, and a short \C code yields nothing.
    const Case cases[] = {
        {"Helo wrold", {"Helo", "wrold"}},
        {"Hello wrold!", {"Hello", "wrold"}},
        {"don't", {"don", "t"}},
        {"\\bBold\\B and\\i", {"Bold", "and"}},
        {"\\12Big \\9", {"Big"}},
        {"\\\"Times New Roman\"Text", {"Text"}},
        {"\\\"Unclosed font name", {}},
        {"\\CFF0000Hello", {"Hello"}},
        {"\\C00FF", {}},
        {"x\\Sabgd\\sy", {"x", "y"}},
        {"before\\Sp without end", {"before"}},
        {"line\\nbreak\\_rule", {"line", "break", "rule"}},
        {"back\\\\slash", {"back", "slash"}},
        {"see\\APage two", {"see", "Page", "two"}},
        {"\x91Helo\x92 \xA0" "gr\xF6\xDF" "e", {"Helo", "gr\xF6\xDF" "e"}},
        {"R2D2 2024", {"R2D2", "2024"}},
        {"trailing\\", {"trailing"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WordsOf(c.text), c.words);
    }
}

TEST(TextScan, ReplacementShiftsTheScan) {
    TTextScanner scanner("Hello wrold! wrold x");
    scanner.NextWord();
    const auto wrold = scanner.NextWord();
    ASSERT_TRUE(wrold);
    scanner.Replace(*wrold, "world");
    EXPECT_EQ(scanner.Text(), "Hello world! wrold x");
    auto next = scanner.NextWord();
    ASSERT_TRUE(next);
    // The same-length replacement leaves the second "wrold" at offset 13.
    EXPECT_EQ(next->Start, 13u);
    // A shorter and a longer replacement both leave the scan after them.
    scanner.Replace(*next, "w");
    next = scanner.NextWord();
    ASSERT_TRUE(next);
    EXPECT_EQ(scanner.Text().substr(next->Start, next->Length), "x");
    // The longer replacement holds a space, yet the scan resumes after it, so none of its words
    // are returned.
    scanner.Replace(*next, "\xFC" "ber all");
    EXPECT_EQ(scanner.Text(), "Hello world! w \xFC" "ber all");
    EXPECT_FALSE(scanner.NextWord());
}

TEST(TextScan, AMillionCharactersScanInOnePass) {
    const std::string unit = "word \\b\\CFF0000next\\B, ";
    std::string text;
    while (text.size() < 1000000) text += unit;
    TTextScanner scanner(text);
    size_t count = 0;
    while (scanner.NextWord()) ++count;
    EXPECT_EQ(count, 2 * (text.size() / unit.size()));
}

TEST(TextScan, WordsToCheck) {
    struct Case { const char* word; bool plain; bool skippingSymbols; };
    const Case cases[] = {
        {"Hello", true, true}, {"hello", true, true}, {"A", true, false}, {"a", true, false},
        {"R2D2", true, false}, {"USA", true, false}, {"NASA", true, false}, {"iPhone", true, false},
        {"McDonald", true, false}, {"2024", false, false}, {"", false, false},
        {"Stra\xDF" "e", true, true}, {"\xC4pfel", true, true}, {"\xE4PFEL", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // With false, only the empty string and all-digit words are skipped; with true, single
        // letters, words with digits, all-capital words and inner capitals are skipped as well.
        EXPECT_EQ(IsWordToCheck(c.word, false), c.plain);
        EXPECT_EQ(IsWordToCheck(c.word, true), c.skippingSymbols);
    }
}

}  // namespace
}  // namespace quillary
