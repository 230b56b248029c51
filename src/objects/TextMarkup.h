#pragma once

// The inline text markup of diagram objects: a backslash and the character after it form
// a code (bold, sizes, colours, fonts, page fields, symbols, line breaks, a trailing link
// or note). The text is Windows-1252 bytes. Nothing is parsed into a tree: one
// left-to-right scan measures the text and, in a second run, draws it.

#include "render/Canvas.h"
#include "render/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillary {

// The text with every code removed (names, text search, spell check).
std::string StripMarkup(std::string_view text);

// The automatic object name for a text: stripped, without leading spaces, at most 16
// characters, without trailing spaces; shortName when nothing is left.
std::string NameFromText(std::string_view text, std::string_view shortName);

// What follows the first \A (link) or \N (note) code; empty when there is none.
std::string MarkupLinkTarget(std::string_view text);

// The text after the first "\A" code, backslashes read pairwise; none when there is none
// or a note code comes first (the rest of the text is then the note).
std::optional<std::string> ActionLinkTarget(std::string_view text);

// Texts of files before version 8 used \U and \u for superscript: they become \H and \h.
std::string RewriteOldSuperscript(std::string_view text);

// What the page fields \P and \c need of the document being drawn.
class TMarkupDocument {
public:
    virtual ~TMarkupDocument() = default;
    virtual int32_t PageCount() const = 0;
    // The title shown for the page (its own or the automatic one).
    virtual std::string PageTitle(int32_t pageIndex) const = 0;
};

struct TMarkupStyle {
    int8_t XAlign = 0;   // -1 left, 0 block left, 1 right, 2 centre, 3 block right
    int8_t YAlign = 0;   // -1 top, 0 centre, 1 bottom
    int32_t Margin = 0;  // document units
    TColor TextColor = clBlack;
    // The separator line \_ : pen width in pixels, none to follow the font (an eighth of
    // its height); colour, none for the font colour (clNoColor draws no line).
    std::optional<int32_t> SeparatorWidth;
    std::optional<TColor> SeparatorColor;
};

struct TMarkupFrame {
    TRect Bounds;  // the object in device pixels (corners mapped, no +1)
    double ScaleX = 1;
    double ScaleY = 1;
    const TFont* DefaultFont = nullptr;
    bool NoFontSmoothing = false;
    int32_t PageIndex = 0;
    const TMarkupDocument* Document = nullptr;  // none: \c shows "?", \P nothing
};

// Draws text with markup into frame.Bounds and returns the rectangle the text covers
// (its hit area). The brush is left clear; pen and font are changed.
TRect DrawMarkupText(TCanvas& canvas, std::string_view text, const TMarkupFrame& frame,
                     const TMarkupStyle& style);

}  // namespace quillary
