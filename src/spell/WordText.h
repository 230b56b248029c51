#pragma once

// Words of document texts: Windows-1252 bytes, their letters, case and sound code.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillary {

// Letters and digits of Windows-1252: the bytes a word is made of.
bool IsWordByte(std::uint8_t byte);
bool IsDigitByte(std::uint8_t byte);
// Upper- and lower-case forms of Windows-1252 letters; other bytes stay.
std::uint8_t LowerByte(std::uint8_t byte);
std::uint8_t UpperByte(std::uint8_t byte);
// A lower-case letter, also 'ß' and 'ÿ' that have no upper-case form of their own here.
bool IsLowerLetter(std::uint8_t byte);

std::string LowerWord(std::string_view word);
std::string UpperWord(std::string_view word);
// Spaces and tabs cut off both ends, then lower-cased: how lists keep words.
std::string ListForm(std::string_view word);

// The four-character sound code: the first letter and three digits for the consonant
// groups that follow (accents folded away); "" for a word that starts with no letter.
std::string SoundExCode(std::string_view word);

// Text as UTF-8 (paths, Qt) from Windows-1252 bytes and back; characters Windows-1252
// cannot hold become '?'.
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);
// True when text is well-formed UTF-8 with at least one character beyond ASCII.
bool LooksLikeUtf8(std::string_view text);

}  // namespace quillary
