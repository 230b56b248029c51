/*
 * Checks the Windows-1252 word helpers: which bytes count as word bytes, case mapping and list
 * form, SoundEx codes, and conversion to and from UTF-8.
 */
#include "spell/WordText.h"

#include <gtest/gtest.h>

namespace quillary {
namespace {

TEST(WordText, WordBytesAreLettersAndDigits) {
    struct Case { std::uint8_t byte; bool word; };
    // Apostrophes, hyphens and quote bytes are not word bytes, while the high letters of both
    // cases are.
    const Case cases[] = {
        {'a', true}, {'Z', true}, {'7', true}, {0xFC /* ü */, true}, {0xDF /* ß */, true},
        {0x8A /* Š */, true}, {0x9C /* œ */, true}, {0x9F /* Ÿ */, true}, {0xFF /* ÿ */, true},
        {'\'', false}, {'-', false}, {'\\', false}, {' ', false}, {0xD7 /* × */, false},
        {0xF7 /* ÷ */, false}, {0x91 /* ‘ */, false}, {0x92 /* ’ */, false},
        {0xA0 /* no-break space */, false}, {0xA1 /* ¡ */, false}, {0xA2 /* ¢ */, false},
        {0x8D, false}, {0x80 /* € */, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(IsWordByte(c.byte), c.word);
    }
}

TEST(WordText, CaseOfWindows1252Letters) {
    EXPECT_EQ(LowerWord("\xC4pfel \x8A\x8C\x8E\x9F ABC"), "\xE4pfel \x9A\x9C\x9E\xFF abc");
    // 0xDF stays as it is, although IsLowerLetter counts it as lower case.
    EXPECT_EQ(UpperWord("stra\xDF" "e \xFF\xFC"), "STRA\xDF" "E \x9F\xDC");
    // ListForm trims the surrounding blanks as well as lowering the case.
    EXPECT_EQ(ListForm("  Hello\t"), "hello");
    EXPECT_TRUE(IsLowerLetter(0xDF));
    EXPECT_TRUE(IsLowerLetter('a'));
    EXPECT_FALSE(IsLowerLetter('A'));
    EXPECT_FALSE(IsLowerLetter('1'));
}

TEST(WordText, SoundExCodes) {
    struct Case { const char* word; const char* code; };
    // Robert gives R163: the R is kept, vowels are skipped, b is 1, r is 6 and t is 3. In Ashcraft
    // the h between s and c does not split their two 2s, while in Tymczak the a does. Short codes
    // are padded with zeros, and a word without letters gives an empty code.
    const Case cases[] = {
        {"Robert", "R163"}, {"Rupert", "R163"}, {"Ashcraft", "A261"}, {"Tymczak", "T522"},
        {"Pfister", "P236"}, {"Honeyman", "H555"}, {"hello", "H400"}, {"helo", "H400"},
        {"M\xFCller", "M460"}, {"Muller", "M460"}, {"a", "A000"}, {"123", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(SoundExCode(c.word), c.code);
    }
}

TEST(WordText, Utf8Conversions) {
    // A character with no Windows-1252 byte becomes a question mark.
    EXPECT_EQ(Utf8ToCp1252("Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5"), "Gr\xF6\xDF" "e \x80 ?");
    EXPECT_EQ(Cp1252ToUtf8("Gr\xF6\xDF" "e \x80"), "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC");
    EXPECT_TRUE(LooksLikeUtf8("Gr\xC3\xB6\xC3\x9F" "e"));
    EXPECT_FALSE(LooksLikeUtf8("Gr\xF6\xDF" "e"));    // Windows-1252
    EXPECT_FALSE(LooksLikeUtf8("plain"));             // nothing to convert
    EXPECT_FALSE(LooksLikeUtf8("\xC0\x80"));          // overlong
    EXPECT_FALSE(LooksLikeUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(LooksLikeUtf8("ab\xC3"));            // cut short
}

}  // namespace
}  // namespace quillary
