#include "render/TextCodec.h"
#include "render/TextCodecQt.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace quillary {
namespace {

// The C library's own Windows-1252 converter as the reference; it refuses the five
// bytes the code page leaves undefined.
bool SystemCp1252(uint8_t byte, char32_t& out) {
    iconv_t cd = iconv_open("UTF-32LE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char in = static_cast<char>(byte);
    char buffer[4] = {};
    char* inPtr = &in;
    char* outPtr = buffer;
    size_t inLeft = 1, outLeft = 4;
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok || outLeft != 0) return false;
    out = static_cast<char32_t>(static_cast<uint8_t>(buffer[0]) |
                                (static_cast<uint8_t>(buffer[1]) << 8) |
                                (static_cast<uint8_t>(buffer[2]) << 16));
    return true;
}

TEST(TextCodecTest, Cp1252AgreesWithTheSystemConverter) {
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        char32_t expected = 0;
        if (!SystemCp1252(static_cast<uint8_t>(b), expected)) continue;
        ++compared;
        EXPECT_EQ(Cp1252ToUnicode(static_cast<uint8_t>(b)), expected) << "byte " << b;
        EXPECT_EQ(UnicodeToCp1252(expected), b) << "byte " << b;
    }
    EXPECT_EQ(compared, 251);
}

TEST(TextCodecTest, EveryByteSurvivesTheQtRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const QString text = Cp1252ToQString(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    EXPECT_EQ(text.at(0xE9), QChar(0x00E9));
    EXPECT_EQ(QStringToCp1252(text), all);
}

TEST(TextCodecTest, UnrepresentableCharactersBecomeQuestionMarks) {
    // CJK, Greek, a character beyond the basic plane (one '?' for its surrogate pair)
    // and a lone surrogate.
    const QString text = QString::fromUtf8("a\xE4\xB8\xAD" "b\xCE\xB1" "c\xF0\x9F\x98\x80" "d") +
                         QChar(0xD800) + QStringLiteral("\u20ACe");
    EXPECT_EQ(QStringToCp1252(text), std::string("a?b?c?d?\x80" "e"));
}

TEST(TextCodecTest, SymbolFontBytesShowTheirSymbols) {
    const struct {
        uint8_t byte;
        char32_t symbol;
    } cases[] = {
        {0xA8, 0x2666},  // diamond
        {0xB8, 0x00F7},  // division
        {0xD6, 0x221A},  // square root
        {0xA3, 0x2264},  // less or equal
        {0xB9, 0x2260},  // not equal
        {0xB3, 0x2265},  // greater or equal
        {0xBB, 0x2248},  // almost equal
        {0xA5, 0x221E},  // infinity
        {'a', 0x03B1},   // alpha
        {'W', 0x03A9},   // Omega
        {'1', '1'},
        {0x80, 0xFFFD},  // shows nothing
    };
    for (const auto& c : cases) EXPECT_EQ(SymbolToUnicode(c.byte), c.symbol) << int(c.byte);
    EXPECT_EQ(SymbolToQString("\xA8\xD6"), QString::fromUtf8("\xE2\x99\xA6\xE2\x88\x9A"));
}

TEST(TextCodecTest, SymbolFontNameIgnoresCase) {
    EXPECT_TRUE(IsSymbolFontName("Symbol"));
    EXPECT_TRUE(IsSymbolFontName("SYMBOL"));
    EXPECT_FALSE(IsSymbolFontName("Symbols"));
    EXPECT_FALSE(IsSymbolFontName("Arial"));
}

}  // namespace
}  // namespace quillary
