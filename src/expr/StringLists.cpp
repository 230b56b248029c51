#include "expr/StringLists.h"

namespace quillary::string_list_detail {

void raiseIndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void raiseSortedError() {
    throw EStringListError("Operation not allowed on sorted string list");
}

void raiseDuplicateError() {
    throw EStringListError("String list does not allow duplicates");
}

namespace {

// Upper case of a Windows-1252 byte: ASCII, the accented Latin-1 letters and the four
// letter pairs that code page keeps in 0x80-0x9F.
unsigned char upper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    switch (c) {
        case 0x9A: return 0x8A;  // s caron
        case 0x9C: return 0x8C;  // oe
        case 0x9E: return 0x8E;  // z caron
        case 0xFF: return 0x9F;  // y diaeresis
        default: return c;
    }
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper1252(static_cast<unsigned char>(a[i])) != upper1252(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace quillary::string_list_detail
