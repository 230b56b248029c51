/*
 * Checks the word-list functions. ParseWordList turns raw bytes in any line ending or encoding
 * into a sorted, lower-case list without repeats. ReadWordListFile returns a file's bytes or
 * throws EWordListError, and WriteWordList writes one word per line. The last test holds the built
 * lists to exactly the form that writing them would produce.
 */
#include "spell/WordList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "SpellTestSupport.h"

namespace quillary {
namespace {

using Words = std::vector<std::string>;

TEST(WordList, ParsesWhatItCanOfAnyList) {
    struct Case { const char* name; std::string bytes; Words words; };
    // The overlong case shows the length limit: the 65-byte line is dropped and the 64-byte one is
    // kept. The binary case passes 24 as the length because of the embedded NUL (7+7+4+6 bytes),
    // and both the line holding the NUL and the line of control bytes are dropped. In the UTF-8
    // case zebra comes before the converted word because the sort is by bytes and high bytes
    // follow ASCII; only three of the four lines come back.
    const Case cases[] = {
        {"sorted LF", "apple\nbanana\ncherry\n", {"apple", "banana", "cherry"}},
        {"CR LF, CR, no last end", "apple\r\nbanana\rcherry", {"apple", "banana", "cherry"}},
        {"unsorted with repeats and case", "Cherry\napple\nBanana\napple\nCHERRY\n", {"apple", "banana", "cherry"}},
        {"blank and padded lines", "\n  apple \n\t\n\nbanana\n", {"apple", "banana"}},
        {"overlong line", std::string(65, 'x') + "\napple\n" + std::string(64, 'y'), {"apple", std::string(64, 'y')}},
        {"binary bytes", std::string("app\0le\nbanana\n\x01\x02\x7F\ncherry", 24), {"banana", "cherry"}},
        {"Windows-1252", "gr\xF6\xDF" "e\n\xC4pfel\n", {"gr\xF6\xDF" "e", "\xE4pfel"}},
        {"UTF-8", "Gr\xC3\xB6\xC3\x9F" "e\n\xC3\x84pfel\n\xE6\x97\xA5\xE6\x9C\xAC\nzebra\n", {"gr\xF6\xDF" "e", "zebra", "\xE4pfel"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseWordList(c.bytes), c.words);
    }
}

TEST(WordList, FilesTooLargeOrMissingAreErrors) {
    test::TempFolder folder;
    const std::string huge = folder / "huge.1-0-0.dic";
    test::WriteFile(huge, "");
    // One byte over the limit, so only the size check can refuse it.
    std::filesystem::resize_file(huge, MaxWordListBytes + 1);  // sparse: no disk used
    EXPECT_THROW(ReadWordListFile(huge), EWordListError);
    EXPECT_THROW(ReadWordListFile(folder / "missing.dic"), EWordListError);
    // Read again to see the message, which EXPECT_THROW does not expose.
    try {
        ReadWordListFile(huge);
    } catch (const EWordListError& error) {
        EXPECT_EQ(error.message(), "Word list too large: " + huge);
    }
}

TEST(WordList, WritesOneWordPerLineCreatingTheFolder) {
    test::TempFolder folder;
    const std::string path = folder / "sub/English.user.dic";
    WriteWordList(path, {"alpha", "beta"});
    EXPECT_EQ(test::ReadFile(path), "alpha\nbeta\n");
    // The written file parses back to the same list.
    EXPECT_EQ(ParseWordList(ReadWordListFile(path)), (Words{"alpha", "beta"}));
}

// The lists built from Debian's: lower-case Windows-1252, sorted by bytes, one per line.
TEST(WordList, BuiltListsAreInTheProgramsForm) {
    struct Case { const char* file; const char* known; const char* unknown; size_t atLeast; };
    const Case cases[] = {
        {"English.1-0-0.dic", "color", "colour", 90000},
        {"British.1-0-0.dic", "colour", "color", 90000},
        {"German.1-0-0.dic", "stra\xDF" "e", "strasse", 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = ReadWordListFile(std::string(QUILLARY_WORD_LISTS) + "/" + c.file);
        const Words words = ParseWordList(bytes);
        EXPECT_GE(words.size(), c.atLeast);
        EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
        EXPECT_TRUE(std::binary_search(words.begin(), words.end(), std::string(c.known)));
        EXPECT_FALSE(std::binary_search(words.begin(), words.end(), std::string(c.unknown)));
        // Written in the program's form already: no conversion, nothing left to sort.
        std::string written;
        for (const std::string& w : words) written += w + "\n";
        // Equal bytes prove the file is already lower-case, sorted and free of repeats, with each
        // word ended by a single LF.
        EXPECT_EQ(bytes, written);
    }
}

}  // namespace
}  // namespace quillary
