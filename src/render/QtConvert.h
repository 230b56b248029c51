#pragma once

// Pen, brush, font and colour values of the canvas interface as Qt paint objects, shared
// by the Qt-based canvas backends.

#include "render/Canvas.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

namespace quillary {

// 0x00BBGGRR, or a system colour taken from the application palette.
QColor ToQColor(TColor color);
// A pattern brush's tile is aligned to the device origin by the caller.
QBrush ToQBrush(const TBrush& brush);
// The installed family that stands in for a font name (metric twins of the usual
// names; "Symbol" is drawn with a family that has the symbol characters).
QString FontFamilyFor(std::string_view name);
// Glyphs of very large pixel sizes come out wrong (negative ascent, fallback sizes): above
// this size a font is drawn at this size, scaled up.
inline constexpr int kMaxFontPixels = 4096;

struct TQtFont {
    QFont Font;
    double Scale = 1;  // what drawing and metrics of Font are multiplied by
};
TQtFont ToQFont(const TFont& font, bool noSmoothing);
// Text in the encoding of the font: symbol codes for "Symbol", Windows-1252 otherwise.
QString FontText(const TFont& font, std::string_view text);

}  // namespace quillary
