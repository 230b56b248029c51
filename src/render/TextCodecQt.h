#pragma once

// Conversion of document text (Windows-1252 bytes) to and from Qt strings, through the
// program's own tables in TextCodec.h.

#include <QString>

#include <string>
#include <string_view>

namespace quillary {

QString Cp1252ToQString(std::string_view bytes);
// Every character Windows-1252 cannot hold becomes '?'.
std::string QStringToCp1252(const QString& text);
// Bytes of the symbol font as the characters they show.
QString SymbolToQString(std::string_view bytes);

}  // namespace quillary
