/*
 * Classifies, case-maps and sound-codes the bytes of Windows-1252 words, and converts text between
 * Windows-1252 and UTF-8. The case functions work byte by byte with fixed offsets: ASCII letters
 * and 0xC0..0xDE pair 32 apart, three letters of 0x8A..0x8E pair with 0x9A..0x9E 16 apart, and
 * 0x9F pairs with 0xFF. SoundExCode first folds bytes to plain capitals through FoldLetter, then
 * maps them to digits. A single strict decoder, DecodeUtf8, serves both to test text for UTF-8 and
 * to convert it.
 */
#include "spell/WordText.h"

#include "render/TextCodec.h"

namespace quillary {

namespace {

// Accented letters of 0xC0..0xFF as the plain letter they sound like ('\0': none).
constexpr char FoldedHigh[65] =
    "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYTS"
    "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYTY";

// Gives the plain capital a byte stands for, or '\0' for digits, signs and any other byte;
// SoundExCode skips bytes that give '\0'.
char FoldLetter(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 32);
    if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte);
    if (byte >= 0xC0) return FoldedHigh[byte - 0xC0];
    switch (byte) {
        case 0x8A: case 0x9A: return 'S';
        case 0x8C: case 0x9C: return 'O';
        case 0x8E: case 0x9E: return 'Z';
        case 0x9F: return 'Y';
        default: return '\0';
    }
}

// Digit '0' marks letters that never enter the code. Apart from H and W, they still separate two
// consonants of the same group.
char SoundDigit(char letter) {
    switch (letter) {
        case 'B': case 'F': case 'P': case 'V': return '1';
        case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
        case 'D': case 'T': return '3';
        case 'L': return '4';
        case 'M': case 'N': return '5';
        case 'R': return '6';
        default: return '0';  // vowels, H, W, Y
    }
}

// Picks 1 to 4 bytes by range. For example, 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6) and then 0xA9 (0x80
// | 0xE9 & 0x3F).
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 character at text[i]; its byte count in `length`, 0 when malformed.
char32_t DecodeUtf8(std::string_view text, size_t i, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    length = 0;
    size_t count;
    char32_t c;
    // The lead byte sets the length. 0xC0 and 0xC1 are refused because they can only start
    // overlong two-byte forms, and 0x80..0xBF and 0xF5..0xFF cannot lead at all.
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4, c = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, so no byte past the end is
    // read.
    if (text.size() - i < count) return 0;
    // Each following byte must have the form 10xxxxxx, and its six low bits are shifted into the
    // code point.
    for (size_t k = 1; k < count; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if ((count == 3 && c < 0x800) || (count == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    length = count;
    return c;
}

}  // namespace

bool IsDigitByte(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

bool IsWordByte(std::uint8_t byte) {
    if (IsDigitByte(byte) || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return true;
    if (byte >= 0xC0) return byte != 0xD7 && byte != 0xF7;  // × and ÷
    // Š Œ Ž š œ ž Ÿ; quotes, the no-break space and other signs of 0x80..0xBF end words.
    return byte == 0x8A || byte == 0x8C || byte == 0x8E || byte == 0x9A || byte == 0x9C ||
           byte == 0x9E || byte == 0x9F;
}

std::uint8_t LowerByte(std::uint8_t byte) {
    if (byte >= 'A' && byte <= 'Z') return byte + 32;
    // The range stops at 0xDE and skips 0xD7, so 0xDF and the sign at 0xD7 keep their bytes.
    if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return byte + 32;
    if (byte == 0x8A || byte == 0x8C || byte == 0x8E) return byte + 16;
    if (byte == 0x9F) return 0xFF;
    return byte;
}

std::uint8_t UpperByte(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return byte - 32;
    if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return byte - 32;
    if (byte == 0x9A || byte == 0x9C || byte == 0x9E) return byte - 16;
    if (byte == 0xFF) return 0x9F;
    return byte;
}

bool IsLowerLetter(std::uint8_t byte) {
    // 0xDF is named because UpperByte leaves it unchanged. 0xFF passes the general test because
    // UpperByte maps it to 0x9F.
    return byte == 0xDF || (IsWordByte(byte) && !IsDigitByte(byte) && UpperByte(byte) != byte);
}

std::string LowerWord(std::string_view word) {
    std::string out(word);
    for (char& c : out) c = static_cast<char>(LowerByte(static_cast<std::uint8_t>(c)));
    return out;
}

std::string UpperWord(std::string_view word) {
    std::string out(word);
    for (char& c : out) c = static_cast<char>(UpperByte(static_cast<std::uint8_t>(c)));
    return out;
}

std::string ListForm(std::string_view word) {
    // Only spaces and tabs are trimmed, and a line holding nothing else gives the empty string.
    const size_t first = word.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = word.find_last_not_of(" \t");
    return LowerWord(word.substr(first, last - first + 1));
}

// Traced: 'Robert' gives R, then b→1, r→6, t→3, with the vowels between resetting previous, so the
// code is 'R163'. In 'Ashcraft' the h keeps s's 2 as previous, so c is dropped and the code is
// 'A261'. The first folding byte starts the code and its digit becomes previous, so in 'Pfister'
// the f is dropped.
std::string SoundExCode(std::string_view word) {
    std::string code;
    char previous = '0';
    for (const char byte : word) {
        const char letter = FoldLetter(static_cast<std::uint8_t>(byte));
        if (!letter) continue;
        const char digit = SoundDigit(letter);
        if (code.empty()) {
            code.push_back(letter);
        } else if (digit != '0' && digit != previous) {
            code.push_back(digit);
            // The code stops at the first letter plus three digits, and later bytes are ignored.
            if (code.size() == 4) break;
        }
        // H and W do not part two consonants of one group; vowels do.
        if (letter != 'H' && letter != 'W') previous = digit;
    }
    // Fewer digits are padded with '0', so 'Lee' gives 'L000'. If no byte folds to a letter, the
    // code stays ''.
    if (!code.empty()) code.resize(4, '0');
    return code;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each byte becomes one code point and is re-encoded, so the output is never shorter than the
    // input.
    for (const char byte : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<std::uint8_t>(byte)));
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length;
        const char32_t c = DecodeUtf8(text, i, length);
        // A malformed byte becomes '?', and decoding resumes at the very next byte, so one bad
        // byte costs one character rather than the rest of the text.
        if (length == 0) {
            out.push_back('?');
            ++i;
        } else {
            out.push_back(static_cast<char>(UnicodeToCp1252(c)));
            i += length;
        }
    }
    return out;
}

bool LooksLikeUtf8(std::string_view text) {
    bool beyondAscii = false;
    for (size_t i = 0; i < text.size();) {
        size_t length;
        DecodeUtf8(text, i, length);
        // One malformed sequence rejects the whole text. Empty and pure-ASCII text also give
        // false, so ParseWordList leaves them unconverted.
        if (length == 0) return false;
        beyondAscii |= length > 1;
        i += length;
    }
    return beyondAscii;
}

}  // namespace quillary
