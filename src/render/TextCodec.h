#pragma once

// Document text is Windows-1252 bytes. These tables are the only conversion between
// those bytes and Unicode in the program; the font name "Symbol" selects the symbol
// table instead.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillary {

char32_t Cp1252ToUnicode(uint8_t byte);
// '?' for a character Windows-1252 cannot hold.
uint8_t UnicodeToCp1252(char32_t c);
// A byte of the symbol font as the character it shows (U+FFFD where it shows none).
char32_t SymbolToUnicode(uint8_t byte);

// True when text in a font of this name is in the symbol encoding.
bool IsSymbolFontName(std::string_view fontName);

}  // namespace quillary
