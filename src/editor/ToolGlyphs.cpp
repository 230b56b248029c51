/*
 * Supplies icons for commands and for style values. A command gets the desktop theme's icon when
 * its name maps to a theme name and the theme has that icon. Otherwise it gets one of the
 * program's own drawings, or no icon at all. StyleGlyph draws a small picture of a line width,
 * corner radius, colour or line end. Both kinds of drawing go through Glyph, which paints on a
 * transparent 16-pixel square at a given device pixel ratio.
 */
#include "editor/ToolGlyphs.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "document/BaseObject.h"
#include "render/Canvas.h"

namespace quillary {
namespace {

// The logical side length of every glyph; the drawings use coordinates from 0 to 16.
constexpr int GlyphSize = 16;

QColor ModelColor(std::int32_t value) {
    // The model keeps red in the low byte, then green, then blue: 0x0000FF is pure red and
    // 0xFF0000 pure blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Paints on a pixmap of GlyphSize logical pixels at the given ratio.
template <class Draw>
QIcon Glyph(double ratio, Draw&& draw) {
    // At ratio 2 the pixmap is 32×32 device pixels, while the painter still works in 16 logical
    // units.
    QPixmap pixmap(QSize(GlyphSize, GlyphSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // The painter is ended before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// The only command names DrawnIcon draws; any other name gets a null icon.
constexpr std::string_view DrawnIconNames[] = {
    "DrawLineAction", "DrawArrowAction",     "DrawConnectorAction", "DrawCurveAction", "DrawTextAction",
    "DrawRectangleAction", "DrawEllipseAction", "ZoomAction", "MoveCanvasAction", "MouseEditAction"};

// The program's own drawing of a tool, or no icon: a blank one would take the place where
// menus show the tick of a checked command.
QIcon DrawnIcon(std::string_view name) {
    if (std::find(std::begin(DrawnIconNames), std::end(DrawnIconNames), name) == std::end(DrawnIconNames)) return {};
    const QColor ink(0x30, 0x30, 0x30);
    const QColor fill(0xFF, 0xF4, 0xC8);
    auto pen = [&](double width = 1.3) { return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); };
    // Always drawn at ratio 2.
    return Glyph(2.0, [&](QPainter& p) {
        p.setPen(pen());
        if (name == "DrawLineAction") {
            p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        } else if (name == "DrawArrowAction") {
            p.drawLine(QPointF(2.5, 13.5), QPointF(12.5, 3.5));
            p.setBrush(ink);
            // A filled head whose tip at (14, 2) lies just past the line's end.
            p.drawPolygon(QPolygonF({{14, 2}, {8.5, 4}, {12, 7.5}}));
        } else if (name == "DrawConnectorAction") {
            p.drawPolyline(QPolygonF({{2.5, 12.5}, {8, 12.5}, {8, 3.5}, {13.5, 3.5}}));
            p.setBrush(ink);
            p.drawEllipse(QPointF(2.5, 12.5), 1.5, 1.5);
            p.drawEllipse(QPointF(13.5, 3.5), 1.5, 1.5);
        } else if (name == "DrawCurveAction") {
            QPainterPath path({2, 13});
            // Control points on opposite sides of the diagonal give an S-shaped stroke.
            path.cubicTo(4, 0, 12, 16, 14, 3);
            p.drawPath(path);
        } else if (name == "DrawTextAction") {
            QFont font("Liberation Serif");
            font.setPixelSize(14);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "A");
        } else if (name == "DrawRectangleAction") {
            p.setBrush(fill);
            p.drawRect(QRectF(2.5, 3.5, 11, 9));
        } else if (name == "DrawEllipseAction") {
            p.setBrush(fill);
            p.drawEllipse(QRectF(1.5, 3.5, 13, 9));
        } else if (name == "ZoomAction") {
            p.setPen(pen(1.6));
            p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
            p.drawLine(QPointF(10, 10), QPointF(14, 14));
        } else if (name == "MoveCanvasAction") {
            p.setPen(pen(1.2));
            p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
            p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
            p.setBrush(ink);
            p.drawPolygon(QPolygonF({{8, 0.5}, {5.5, 3.5}, {10.5, 3.5}}));
            p.drawPolygon(QPolygonF({{8, 15.5}, {5.5, 12.5}, {10.5, 12.5}}));
            p.drawPolygon(QPolygonF({{0.5, 8}, {3.5, 5.5}, {3.5, 10.5}}));
            p.drawPolygon(QPolygonF({{15.5, 8}, {12.5, 5.5}, {12.5, 10.5}}));
        } else if (name == "MouseEditAction") {
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({{4, 1.5}, {4, 13}, {7, 10.5}, {9.5, 15}, {11.5, 14}, {9, 9.5}, {12.5, 9.5}}));
        }
    });
}

// A linear lookup of a command's theme icon name; returns an empty view when the command is not
// listed.
std::string_view ThemeName(std::string_view name) {
    struct TEntry {
        std::string_view Command, Theme;
    };
    static constexpr TEntry entries[] = {
        {"NewAction", "document-new"},    {"OpenAction", "document-open"},   {"SaveAction", "document-save"},
        {"SaveAsAction", "document-save-as"}, {"CutAction", "edit-cut"},  {"CopyAction", "edit-copy"},
        {"PasteAction", "edit-paste"},     {"UndoAction", "edit-undo"},       {"RedoAction", "edit-redo"},
        {"DeleteAction", "edit-delete"},   {"PrintAction", "document-print"}, {"ExitAction", "window-close"},
        {"FindTextAction", "edit-find"},   {"SelectAllAction", "edit-select-all"},
        {"AboutAction", "help-about"},     {"HelpFileAction", "help-contents"},
        {"ReloadAction", "view-refresh"},  {"PropertiesAction", "document-properties"},
    };
    for (const TEntry& entry : entries)
        if (entry.Command == name) return entry.Theme;
    return {};
}

}  // namespace

QIcon CommandIcon(std::string_view commandName) {
    const std::string_view theme = ThemeName(commandName);
    if (!theme.empty()) {
        QIcon icon = QIcon::fromTheme(QString::fromUtf8(theme.data(), qsizetype(theme.size())));
        // A theme without the name gives a null icon, and the drawn glyph is tried instead.
        if (!icon.isNull()) return icon;
    }
    // Null when the command has no drawing either.
    return DrawnIcon(commandName);
}

QIcon StyleGlyph(int property, std::int32_t value, double ratio) {
    const QColor ink(0x20, 0x20, 0x20);
    return Glyph(ratio, [&](QPainter& p) {
        switch (property) {
        case piLineWidth: {
            // 889 units per point; the glyph shows up to 6 pixels.
            const double width = std::clamp(value / 889.0 * 1.333, 0.5, 6.0);
            p.setPen(QPen(ink, width, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(1, 8), QPointF(15, 8));
            break;
        }
        case piCornerRadius: {
            // One glyph pixel per 2520 units, up to 10 pixels: 12600 units draw a 5-pixel curve.
            const double r = std::clamp(value / 2520.0, 0.0, 10.0);
            QPainterPath path({2.5, 14});
            path.lineTo(2.5, 2.5 + r);
            // With a radius of zero the corner stays square.
            if (r > 0) path.quadTo(2.5, 2.5, 2.5 + r, 2.5);
            path.lineTo(14, 2.5);
            p.setPen(QPen(ink, 1.3));
            p.drawPath(path);
            break;
        }
        case piLineColor:
        case piFillColor:
        case piTextColor: {
            const QRectF swatch(2.5, 2.5, 11, 11);
            p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
            // No colour, or any negative value, shows a white square crossed from corner to
            // corner.
            if (value == clNoColor || value < 0) {
                p.setBrush(Qt::white);
                p.drawRect(swatch);
                p.drawLine(swatch.topLeft(), swatch.bottomRight());
                p.drawLine(swatch.topRight(), swatch.bottomLeft());
            } else {
                p.setBrush(ModelColor(value));
                p.drawRect(swatch);
            }
            if (property == piTextColor) {
                QFont font;
                font.setPixelSize(9);
                font.setBold(true);
                p.setFont(font);
                // The "T" is black on light colours and on no colour, and white on dark ones.
                p.setPen(value == clNoColor || (ModelColor(value).lightness() > 128) ? Qt::black : Qt::white);
                p.drawText(swatch, Qt::AlignCenter, "T");
            }
            break;
        }
        case piLineStart:
        case piLineEnd: {
            const bool atStart = property == piLineStart;
            // Only the low byte selects the shape.
            const int kind = value & 0xFF;
            p.setPen(QPen(ink, 1.3));
            p.drawPolyline(QPolygonF({{2, 12}, {8, 12}, {8, 4}, {14, 4}}));
            const QPointF tip = atStart ? QPointF(2, 12) : QPointF(14, 4);
            // With dir at -1 at the start, each shape extends from the tip along the line: to the
            // right from (2, 12) and to the left from (14, 4).
            const double dir = atStart ? -1 : 1;
            p.setBrush(ink);
            // Values from 0x31 to 0x41 draw a filled triangle pointing at the tip.
            if (kind >= 0x31 && kind <= 0x41) {
                p.drawPolygon(QPolygonF({tip, tip + QPointF(-4 * dir, -2.5), tip + QPointF(-4 * dir, 2.5)}));
            } else if (kind == 0x11) {
                p.drawLine(tip + QPointF(0, -3), tip + QPointF(0, 3));
            } else if (kind == 0x21 || kind == 0x22) {
                if (kind == 0x21) p.setBrush(Qt::white);
                // 0x21 gives a hollow circle and 0x22 a filled one; either has radius 2 and
                // touches the tip.
                p.drawEllipse(tip - QPointF(2 * dir, 0), 2, 2);
            } else if (kind != 0) {
                p.setBrush(Qt::white);
                p.drawPolygon(QPolygonF({tip, tip + QPointF(-3 * dir, -2.5), tip + QPointF(-6 * dir, 0),
                                         tip + QPointF(-3 * dir, 2.5)}));
            }
            break;
        }
        // Other properties give a transparent icon.
        default:
            break;
        }
    });
}

}  // namespace quillary
