/*
 * Converts the canvas interface's colours, brushes, font names, fonts and text into Qt paint
 * objects. Negative colours are system colours, looked up by their low byte in the running
 * application palette. Pattern brushes become an opaque 2 x 2 image tile. ToQFont turns the
 * interface's height convention into a Qt pixel size, measuring the font once when the height is a
 * cell height. It caps that size at kMaxFontPixels and leaves the excess in TQtFont::Scale. Font
 * names are matched case-insensitively, and the same name test decides whether text is decoded as
 * symbol codes or Windows-1252.
 */
#include "render/QtConvert.h"

#include "render/TextCodec.h"
#include "render/TextCodecQt.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace quillary {

namespace {

struct TSystemColorRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// Desktop colour index -> palette role of the running style.
TSystemColorRole SystemColorRole(uint8_t index) {
    constexpr auto A = QPalette::Active;
    constexpr auto I = QPalette::Inactive;
    constexpr auto D = QPalette::Disabled;
    // Index 25, and any index above 30, fall to NoRole, which ToQColor draws as black.
    switch (index) {
        case 0: return {A, QPalette::Button};           // scroll bar
        case 1: return {A, QPalette::Dark};             // desktop
        case 2: return {A, QPalette::Highlight};        // active caption
        case 3: return {I, QPalette::Highlight};        // inactive caption
        case 4: return {A, QPalette::Window};           // menu
        case 5: return {A, QPalette::Base};             // window background
        case 6: return {A, QPalette::Shadow};           // window frame
        case 7: return {A, QPalette::WindowText};       // menu text
        case 8: return {A, QPalette::Text};             // window text
        case 9: return {A, QPalette::HighlightedText};  // caption text
        case 10: return {A, QPalette::Window};          // active border
        case 11: return {I, QPalette::Window};          // inactive border
        case 12: return {A, QPalette::Mid};             // application workspace
        case 13: return {A, QPalette::Highlight};
        case 14: return {A, QPalette::HighlightedText};
        case 15: return {A, QPalette::Button};          // button face
        case 16: return {A, QPalette::Dark};            // button shadow
        case 17: return {D, QPalette::Text};            // grey text
        case 18: return {A, QPalette::ButtonText};
        case 19: return {I, QPalette::HighlightedText}; // inactive caption text
        case 20: return {A, QPalette::Light};           // button highlight
        case 21: return {A, QPalette::Shadow};          // 3D dark shadow
        case 22: return {A, QPalette::Midlight};        // 3D light
        case 23: return {A, QPalette::ToolTipText};
        case 24: return {A, QPalette::ToolTipBase};
        case 26: return {A, QPalette::Link};            // hot-tracked item
        case 27: return {A, QPalette::Highlight};       // caption gradients
        case 28: return {I, QPalette::Highlight};
        case 29: return {A, QPalette::Highlight};       // menu highlight
        case 30: return {A, QPalette::Window};          // menu bar
        default: return {A, QPalette::NoRole};
    }
}

constexpr int32_t kDefaultCharacterHeight = 16;  // a height of 0: 12 points at 96 dpi

std::string Lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

}  // namespace

QColor ToQColor(TColor color) {
    // A negative colour is a system colour and only its low byte is read; for example, a low byte
    // of 5 gives the active Base colour.
    if (color < 0) {
        const TSystemColorRole r = SystemColorRole(static_cast<uint8_t>(color & 0xFF));
        if (r.Role == QPalette::NoRole) return QColor(Qt::black);
        QColor c = QGuiApplication::palette().color(r.Group, r.Role);
        // The palette colour may carry its own alpha, but system colours are always returned
        // opaque.
        c.setAlpha(255);
        return c;
    }
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

QBrush ToQBrush(const TBrush& brush) {
    switch (brush.Style) {
        case TBrushStyle::Clear:
            return QBrush(Qt::NoBrush);
        case TBrushStyle::Solid:
            return QBrush(ToQColor(brush.Color));
        case TBrushStyle::Pattern: {
            QImage tile(2, 2, QImage::Format_RGB32);
            // Pattern[i] goes to column i % 2, row i / 2, so Pattern[2] is the bottom-left pixel;
            // the tile format has no alpha, so the pattern is opaque.
            for (int i = 0; i < 4; ++i) tile.setPixel(i % 2, i / 2, ToQColor(brush.Pattern[i]).rgb());
            return QBrush(tile);
        }
    }
    return QBrush(Qt::NoBrush);
}

QString FontFamilyFor(std::string_view name) {
    const std::string lower = Lower(name);
    // Lower makes the match case-insensitive, so "ARIAL" and "Arial" map to the same family.
    if (lower == "arial") return QStringLiteral("Liberation Sans");
    if (lower == "times new roman") return QStringLiteral("Liberation Serif");
    if (lower == "courier new") return QStringLiteral("Liberation Mono");
    if (IsSymbolFontName(name)) return QStringLiteral("DejaVu Sans");
    return Cp1252ToQString(name);
}

TQtFont ToQFont(const TFont& font, bool noSmoothing) {
    QFont q(FontFamilyFor(font.Name));
    q.setBold((font.Style & fsBold) != 0);
    q.setItalic((font.Style & fsItalic) != 0);
    q.setUnderline((font.Style & fsUnderline) != 0);
    q.setKerning(false);
    // Hinted glyphs advance by whole pixels, so a text's width is the sum of its characters'.
    q.setHintingPreference(QFont::PreferFullHinting);
    // Glyph antialiasing is turned off by either the caller's flag or the font's own
    // NonAntialiased quality.
    const bool plain = noSmoothing || font.Quality == TFontQuality::NonAntialiased;
    q.setStyleStrategy(plain ? QFont::NoAntialias : QFont::PreferDefault);
    // A height of 0 keeps this default. A negative height is the character height in pixels,
    // negated as a 64-bit value so that the negation cannot overflow.
    int64_t pixels = kDefaultCharacterHeight;
    if (font.Height < 0) {
        pixels = -int64_t(font.Height);
    } else if (font.Height > 0) {
        // A cell height: scale the character height so that ascent + descent match.
        const int reference = std::min(font.Height, kMaxFontPixels);
        q.setPixelSize(reference);
        const QFontMetricsF m(q);
        const double cell = m.ascent() + m.descent();
        pixels = cell > 0 ? std::max<int64_t>(1, std::llround(double(font.Height) * reference / cell))
                          : font.Height;
    }
    TQtFont result;
    // Example: 8192 pixels becomes a 4096-pixel font with Scale 2; at or below the cap, Scale
    // stays 1.
    if (pixels > kMaxFontPixels) {
        result.Scale = double(pixels) / kMaxFontPixels;
        pixels = kMaxFontPixels;
    }
    q.setPixelSize(int(pixels));
    result.Font = q;
    return result;
}

QString FontText(const TFont& font, std::string_view text) {
    return IsSymbolFontName(font.Name) ? SymbolToQString(text) : Cp1252ToQString(text);
}

}  // namespace quillary
