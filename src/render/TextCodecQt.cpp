/*
 * Turns byte strings into QStrings, one byte to one UTF-16 unit through a byte-to-character table,
 * and QStrings back into Windows-1252 bytes, one character to one byte.
 */
#include "render/TextCodecQt.h"

#include "render/TextCodec.h"

namespace quillary {

namespace {

template <typename Map>
QString BytesToQString(std::string_view bytes, Map map) {
    QString result;
    // One UTF-16 unit per byte, so the byte count is the final length.
    result.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char b : bytes) {
        const char32_t c = map(static_cast<uint8_t>(b));
        // Both tables stay inside the basic plane.
        result.append(QChar(static_cast<char16_t>(c)));
    }
    return result;
}

}  // namespace

QString Cp1252ToQString(std::string_view bytes) { return BytesToQString(bytes, Cp1252ToUnicode); }

QString SymbolToQString(std::string_view bytes) { return BytesToQString(bytes, SymbolToUnicode); }

std::string QStringToCp1252(const QString& text) {
    std::string result;
    result.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is one character and so yields a single byte; a surrogate without
        // its partner yields its own '?'.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;  // a character beyond the basic plane: one '?'
            result.push_back('?');
        } else if (c.isSurrogate()) {
            result.push_back('?');
        } else {
            result.push_back(static_cast<char>(UnicodeToCp1252(c.unicode())));
        }
    }
    return result;
}

}  // namespace quillary
