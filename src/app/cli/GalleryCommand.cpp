// quillary-cli gallery OUT [--shadows]
#include "app/cli/GalleryCommand.h"

#include "document/DiagramContainer.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "render/LineStyles.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>

namespace quillary::cli {

namespace {

// Millimetres times Mm give document coordinates; every position and size below is written in
// millimetres and scaled by this, so the page set in RunGallery is 297 by 210 mm.
constexpr std::int32_t Mm = 2520;

// Colour values used as fills across both pages; clNoColor, clWhite and clNavy come from the
// library instead.
constexpr TColor LightYellow = 0xCCFFFF;
constexpr TColor LightBlue = 0xFFE5CC;
constexpr TColor LightGreen = 0xD5F5D5;
constexpr TColor Salmon = 0x7A96E9;

// Places an object in the box whose top-left corner is (x, y) mm and whose size is w by h mm,
// storing the corners as P1 and P2 in document units; x 10, y 8, w 66, h 30 gives P1 (25200,
// 20160) and P2 (191520, 95760). The reference is taken before the pointer is moved into the
// layer, because the moved-from pointer is empty afterwards; it stays usable while the layer holds
// the object.
template <class T>
T& Put(TDiagramLayer& layer, std::unique_ptr<T> object, double x, double y, double w, double h) {
    object->P1 = {std::int32_t(x * Mm), std::int32_t(y * Mm)};
    object->P2 = {std::int32_t((x + w) * Mm), std::int32_t((y + h) * Mm)};
    T& placed = *object;
    layer.Add(std::move(object));
    return placed;
}

// Four left- and top-aligned text boxes with no margin, one per group of markup codes, 66 mm wide
// at a 70 mm pitch: x runs 10, 80, 150 and 220, so the last box ends at 286 mm.
void AddTexts(TDiagramLayer& layer) {
    const char* const texts[] = {
        "\\OOverline\\o and \\o bullet,\\n\\BBold\\b, \\IItalic\\i, \\UUnderline\\u\\n"
        "\\B\\IBold italic\\b\\i plain",
        "x\\H2\\h + y\\H2\\h = r\\H2\\h,  H\\L2\\lO\\na\\Hn\\Lk\\l b\\n"
        "\\SSymbol: abgdp\\s (Greek)",
        "\\14Size 14\\n\\8size 8\\n\\10mixed \\12sizes\\10 on a line\\n\\CFF0000red "
        "\\C008000green \\C0000FFblue\\C000000 \\\"Courier New\"Courier\\\"Times New Roman\" Times",
        "Symbols: 45\\' 2\\*3 \\+1 a\\.b \\# 6\\-2 \\/2\\n\\< \\= \\> \\~ \\"
        "\xA7"
        " (\\\\) backslash\\nPage \\p of \\c: \\P\\ANext.qyd",
    };
    double x = 10;
    for (const char* text : texts) {
        auto object = TTextObject::CreateText(text);
        object->TextXAlign = -1;
        object->TextYAlign = -1;
        object->TextMargin = 0;
        Put(layer, std::move(object), x, 8, 66, 30);
        x += 70;
    }
}

// First row: five rectangles for horizontal alignments -1 to 3, labelled by names[align + 1], so
// -1 is the one labelled Left and 3 the one labelled Block right; boxes are 50 mm wide at 56 mm
// steps, the last ending at 284 mm.
void AddAlignments(TDiagramLayer& layer) {
    static const char* const names[] = {"Left", "Block left", "Right", "Center", "Block right"};
    double x = 10;
    for (int align = -1; align <= 3; ++align) {
        auto rect = TRectangleObject::CreateStyled(nullptr);
        rect->SetText(std::string("\\B") + names[align + 1] + "\\b\\na longer second line");
        rect->TextXAlign = std::int8_t(align);
        rect->FillColor = LightYellow;
        Put(layer, std::move(rect), x, 42, 50, 24);
        x += 56;
    }
    // Second row: horizontal alignment 2 (the value labelled Center above) with vertical
    // alignments -1, 0 and 1 labelled by vertical[align + 1]; only the middle box has no fill.
    static const char* const vertical[] = {"Top", "Middle", "Bottom"};
    x = 10;
    for (int align = -1; align <= 1; ++align) {
        auto rect = TRectangleObject::CreateStyled(nullptr);
        rect->SetText(std::string(vertical[align + 1]) + "\\nsecond line");
        rect->TextXAlign = 2;
        rect->TextYAlign = std::int8_t(align);
        rect->FillColor = align == 0 ? clNoColor : LightBlue;
        Put(layer, std::move(rect), x, 72, 40, 30);
        x += 46;
    }
    // x continues from the loop, so the three boxes that follow sit at 148, 194 and 240 mm, the
    // last ending at 284 mm.
    auto rounded = TRectangleObject::CreateStyled(nullptr);
    rounded->SetText("Rounded, filled");
    rounded->TextXAlign = 2;
    rounded->CornerRadius = 5 * Mm;
    rounded->FillColor = LightGreen;
    Put(layer, std::move(rounded), x, 72, 40, 30);
    x += 46;
    auto open = TRectangleObject::CreateStyled(nullptr);
    open->SetText("Rounded, no fill");
    open->TextXAlign = 2;
    open->CornerRadius = 8 * Mm;
    open->FillColor = clNoColor;
    open->LineWidth = 1333;
    open->LineColor = clNavy;
    Put(layer, std::move(open), x, 72, 40, 30);
    x += 46;
    auto separated = TRectangleObject::CreateStyled(nullptr);
    separated->SetText("\\BTitle\\b\\_Body text under\\na separator line");
    separated->TextXAlign = 2;
    separated->FillColor = clWhite;
    Put(layer, std::move(separated), x, 72, 44, 30);
}

// The trailing 0 stands for the plain symbol; for it the label is "Plain" instead of the symbol's
// Name.
void AddFlowcharts(TDiagramLayer& layer) {
    const std::int32_t layouts[] = {flSideBars,   flRounded1,    flRounded2,
                                    flRounded3,   flSlantRight,  flSlantLeft,
                                    flOddRounded1, flOddRounded2, 0};
    double x = 8;
    for (std::int32_t layout : layouts) {
        auto symbol = TFlowchartObject::CreateFlowchart(layout);
        std::string label = layout ? symbol->Name : std::string("Plain");
        // The bulging layouts leave less room inside: their label takes two lines.
        if (layout == flOddRounded1 || layout == flOddRounded2) label.replace(3, 1, "\\n");
        symbol->SetText(label);
        symbol->TextXAlign = 2;
        // Fill follows the parity of the layout value: odd values get LightYellow, even ones and
        // the plain symbol LightBlue.
        symbol->FillColor = layout % 2 ? LightYellow : LightBlue;
        Put(layer, std::move(symbol), x, 110, 25, 16);
        // The step after flOddRounded2 is 39 mm instead of 31, so the plain symbol that follows
        // sits 8 mm further right: x runs 8, 39, 70 and on to 225, then 264.
        x += layout == flOddRounded2 ? 39 : 31;
    }
}

// A row of ellipses and polygons between y 134 and 174 mm, then two right- and bottom-aligned text
// boxes near the bottom of the page.
void AddEllipsesAndPolygons(TDiagramLayer& layer) {
    auto filled = TEllipseObject::CreateStyled(nullptr);
    filled->SetText("Ellipse\\nfilled");
    filled->TextXAlign = 2;
    filled->FillColor = Salmon;
    Put(layer, std::move(filled), 10, 140, 44, 28);
    auto open = TEllipseObject::CreateStyled(nullptr);
    open->SetText("Circle, no fill");
    open->TextXAlign = 2;
    open->FillColor = clNoColor;
    open->LineWidth = 1333;
    Put(layer, std::move(open), 60, 136, 36, 36);

    auto triangle = TPolygonObject::CreateStyled(nullptr);
    // Polygon points here are fractions between 0 and 1, independent of the millimetre box later
    // passed to Put.
    triangle->LinkPoints = {{0.5, 0}, {1, 1}, {0, 1}};
    triangle->SetText("Triangle");
    triangle->TextXAlign = 2;
    triangle->FillColor = LightGreen;
    Put(layer, std::move(triangle), 104, 136, 40, 34);

    auto star = TPolygonObject::CreateStyled(nullptr);
    // The star replaces whatever points the styled polygon starts with: ten points alternate
    // between radius 0.5 and 0.2 around (0.5, 0.5), starting at angle -pi/2, so point 0 is (0.5,
    // 0) and point 1 about (0.618, 0.338).
    star->LinkPoints.clear();
    for (int i = 0; i < 10; ++i) {
        const double a = i * std::numbers::pi / 5 - std::numbers::pi / 2;
        const double r = i % 2 ? 0.2 : 0.5;
        star->LinkPoints.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
    }
    star->FillColor = clNoColor;
    star->SetText("Star");
    star->TextXAlign = 2;
    // The outer points reach only x 0.024 to 0.976 and y 0 to 0.905, so the star does not touch
    // every side of its unit square; FitBounds runs on the placed object, after P1 and P2 are set.
    TPolygonObject& placed = Put(layer, std::move(star), 150, 134, 40, 40);
    placed.FitBounds();

    auto diamond = TPolygonObject::CreateStyled(nullptr);
    diamond->LinkPoints = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    diamond->FillColor = LightYellow;
    // The 26 mm square at (202, 140) has its centre at (215, 153) mm, which is the pivot passed to
    // RotateAbout in document units; turning by pi/4 stands the square on a corner.
    TPolygonObject& turned = Put(layer, std::move(diamond), 202, 140, 26, 26);
    turned.RotateAbout(false, false, {215 * Mm, 153 * Mm}, std::numbers::pi / 4);
    // Text and alignment are set after the rotation, on the placed object.
    turned.SetText("Turned\\nsquare");
    turned.TextXAlign = 3;

    auto borderless = TPolygonObject::CreateStyled(nullptr);
    borderless->LinkPoints = {{0, 0.3}, {0.6, 0}, {1, 0.5}, {0.6, 1}, {0, 0.7}};
    borderless->LineColor = clNoColor;
    borderless->FillColor = Salmon;
    borderless->SetText("No outline");
    borderless->TextXAlign = 2;
    Put(layer, std::move(borderless), 242, 140, 44, 28);

    // Both boxes are right- and bottom-aligned (1, 1) and both end at x 287 mm; the note's box is
    // 15 mm tall and the hint's 20 mm.
    auto note = TTextObject::CreateText("Object with a note\\NThe tooltip text");
    note->TextXAlign = 1;
    note->TextYAlign = 1;
    Put(layer, std::move(note), 200, 185, 87, 15);
    auto hint = TTextObject::CreateText(
        "\\IRight-aligned text at the bottom right of its box; the \\\\N note is not drawn\\i");
    hint->TextXAlign = 1;
    hint->TextYAlign = 1;
    Put(layer, std::move(hint), 100, 185, 187, 20);
}

// Works like Put, but the two coordinate pairs are the line's endpoints in millimetres rather than
// a corner and a size; lines that are attached to other objects afterwards are placed at (0, 0)
// first.
template <class T>
T& PutLine(TDiagramLayer& layer, std::unique_ptr<T> line, double x1, double y1, double x2,
           double y2) {
    line->P1 = {std::int32_t(x1 * Mm), std::int32_t(y1 * Mm)};
    line->P2 = {std::int32_t(x2 * Mm), std::int32_t(y2 * Mm)};
    T& placed = *line;
    layer.Add(std::move(line));
    return placed;
}

// A left-aligned caption with no margin in a 6 mm tall box centred on y, so y is the caption's
// middle: y 22 gives a box from 19 to 25 mm.
void Label(TDiagramLayer& layer, const std::string& text, double x, double y, double w) {
    auto label = TTextObject::CreateText(text);
    label->TextXAlign = -1;
    label->TextMargin = 0;
    Put(layer, std::move(label), x, y - 3, w, 6);
}

// One 66 mm line per value from LineStyleValues, each with its number as caption, at 7 mm row
// spacing starting at y 22.
void AddLineStyles(TDiagramLayer& layer) {
    Label(layer, "\\BLine styles\\b", 10, 14, 60);
    double y = 22;
    for (std::int32_t style : LineStyleValues()) {
        Label(layer, std::to_string(style), 10, y, 12);
        auto line = TStraightLineObject::CreateStyled(nullptr);
        line->LineStyle = style;
        // Only the lsDouble sample gets a wider navy line and a fill colour.
        if (style == lsDouble) {
            line->LineWidth = 2666;
            line->LineColor = clNavy;
            line->FillColor = LightYellow;
        }
        PutLine(layer, std::move(line), 24, y, 90, y);
        y += 7;
    }
}

// One row per line end kind except leNone, with two 24 mm arrows per row whose LineEnd MakeLineEnd
// builds from the kind and size 2 or 4; they start at x 132 and 164.
void AddLineEnds(TDiagramLayer& layer) {
    Label(layer, "\\BLine ends\\b at sizes 2 and 4", 102, 14, 80);
    double y = 22;
    for (std::int32_t kind : LineEndKinds()) {
        if (kind == leNone) continue;
        Label(layer, LineEndName(kind), 102, y, 28);
        double x = 132;
        for (std::int32_t size : {2, 4}) {
            auto arrow = TArrowObject::CreateStyled(nullptr);
            arrow->LineEnd = MakeLineEnd(kind, size);
            arrow->FillColor = LightBlue;
            PutLine(layer, std::move(arrow), x, y, x + 24, y);
            x += 32;
        }
        y += 7;
    }
}

// Twelve arrows radiate from (240, 50) mm at 30 degree steps, each running from radius 6 to radius
// 28 mm; for i 3 the angle is pi/2, so that arrow runs from (240, 56) to (240, 78).
void AddStraightLines(TDiagramLayer& layer) {
    Label(layer, "\\BStraight lines and arrows\\b", 205, 14, 80);
    for (int i = 0; i < 12; ++i) {
        const double a = i * std::numbers::pi / 6;
        auto arrow = TArrowObject::CreateStyled(nullptr);
        // Odd i use leArrow2 and even i leArrow3; i 0, 3, 6 and 9 get the wider line.
        arrow->LineEnd = MakeLineEnd(i % 2 ? leArrow2 : leArrow3, 2);
        arrow->LineWidth = i % 3 == 0 ? 1333 : 666;
        PutLine(layer, std::move(arrow), 240 + 6 * std::cos(a), 50 + 6 * std::sin(a),
                240 + 28 * std::cos(a), 50 + 28 * std::sin(a));
    }
    // Three lines joined end to end both ways.
    auto& first = PutLine(layer, TStraightLineObject::CreateStyled(nullptr), 205, 95, 225, 85);
    // Only the first line gets both endpoints here; the other two are placed with P1 at (0, 0),
    // and their end 1 is then attached to link point 1 of the line before.
    auto& second = PutLine(layer, TStraightLineObject::CreateStyled(nullptr), 0, 0, 255, 100);
    auto& third = PutLine(layer, TArrowObject::CreateStyled(nullptr), 0, 0, 285, 88);
    second.AttachEnd(1, first, 1);
    third.AttachEnd(1, second, 1);
    // Line starts are set after attaching: leBall on the third line, leStop on the first.
    third.LineStart = MakeLineEnd(leBall, 1);
    first.LineStart = MakeLineEnd(leStop, 2);
}

// Five shapes around a central "Hub" rectangle, joined by connectors whose ends are attached to
// link points rather than positioned.
void AddConnectedShapes(TDiagramLayer& layer) {
    Label(layer, "\\BOrthogonal connectors\\b leaving right, left, top and bottom", 10, 104, 150);
    auto hub = TRectangleObject::CreateStyled(nullptr);
    hub->SetText("Hub");
    hub->TextXAlign = 2;
    hub->FillColor = LightYellow;
    auto& centre = Put(layer, std::move(hub), 120, 140, 40, 20);

    auto oval = TEllipseObject::CreateStyled(nullptr);
    oval->SetText("Ellipse");
    oval->TextXAlign = 2;
    oval->FillColor = Salmon;
    auto& ellipse = Put(layer, std::move(oval), 30, 118, 40, 22);

    auto symbol = TFlowchartObject::CreateFlowchart(flSlantRight);
    symbol->SetText("Flowchart");
    symbol->TextXAlign = 2;
    symbol->FillColor = LightBlue;
    auto& flowchart = Put(layer, std::move(symbol), 220, 160, 40, 20);

    auto triangle = TPolygonObject::CreateStyled(nullptr);
    triangle->LinkPoints = {{0.5, 0}, {1, 1}, {0, 1}};
    triangle->SetText("Polygon");
    triangle->TextXAlign = 2;
    triangle->TextYAlign = 1;
    triangle->FillColor = LightGreen;
    auto& polygon = Put(layer, std::move(triangle), 185, 108, 36, 24);

    auto box = TRectangleObject::CreateStyled(nullptr);
    box->SetText("Rounded");
    box->TextXAlign = 2;
    box->CornerRadius = 3 * Mm;
    box->FillColor = LightGreen;
    auto& rounded = Put(layer, std::move(box), 95, 182, 40, 18);

    // Link point numbers used for the rectangle, ellipse, flowchart and rounded box: Centre is 0,
    // Left 1, Right 2, Top 3 and Bottom 4; the triangle's link points are passed as plain numbers
    // instead.
    enum { Centre, Left, Right, Top, Bottom };
    // Adds a connector with all coordinates zero, attaches its end 1 to fromPoint of from and its
    // end 2 to toPoint of to, and returns the reference held by the layer so the caller can style
    // it.
    auto connect = [&](TBaseObject& from, int fromPoint, TBaseObject& to, int toPoint) -> TConnectorObject& {
        auto& c = PutLine(layer, TConnectorObject::CreateStyled(nullptr), 0, 0, 0, 0);
        c.AttachEnd(1, from, fromPoint);
        c.AttachEnd(2, to, toPoint);
        return c;
    };
    auto& right = connect(centre, Right, flowchart, Left);
    right.CornerRadius = 4 * Mm;
    right.SetText("right");
    right.TextXAlign = 2;
    auto& left = connect(centre, Left, ellipse, Right);
    left.CornerRadius = 4 * Mm;
    left.LineStart = MakeLineEnd(leDiamond, 2);
    connect(centre, Top, polygon, 2).CornerRadius = 3 * Mm;  // the triangle's lower left
    connect(centre, Bottom, rounded, Top);
    // This connector and the flowchart's one below both end on the rounded box, on its left and
    // its right.
    auto& dashed = connect(ellipse, Bottom, rounded, Left);
    dashed.LineStyle = 33;
    dashed.LineEnd = MakeLineEnd(leUmlIsA, 3);
    dashed.FillColor = clWhite;
    auto& twin = connect(flowchart, Bottom, rounded, Right);
    twin.LineStyle = lsDouble;
    twin.LineWidth = 2666;
    twin.FillColor = clWhite;
    twin.CornerRadius = 6 * Mm;
    twin.LineEnd = MakeLineEnd(leArrow2, 2);
    auto& loop = connect(polygon, 1, flowchart, Top);
    loop.LineEnd = MakeLineEnd(leArrow1, 3);
    // A plain arrow, not a connector, attached by both ends: from the ellipse's top to the
    // triangle's link point 0.
    auto straight = TArrowObject::CreateStyled(nullptr);
    auto& diagonal = PutLine(layer, std::move(straight), 0, 0, 0, 0);
    diagonal.AttachEnd(1, ellipse, Top);
    diagonal.AttachEnd(2, polygon, 0);
    diagonal.LineStyle = 17;
}

}  // namespace

// "--shadows" may appear anywhere; the first argument not starting with "-" is the output file,
// and a second one, or any other option, makes the call invalid. Returns 2 for bad usage, 1 when
// building or saving throws, 0 on success.
int RunGallery(std::span<char* const> args) {
    std::string output;
    bool shadows = false, valid = true;
    for (std::string_view a : args) {
        if (a == "--shadows") shadows = true;
        else if (output.empty() && !a.starts_with("-")) output = a;
        else valid = false;
    }
    if (!valid || output.empty()) {
        std::fprintf(stderr, "usage: quillary-cli gallery OUT [--shadows]\n");
        return 2;
    }
    try {
        TDiagramContainer document;
        // New is called before any page is touched; Page(0) and its Layer(0) are then used for the
        // first sheet.
        document.New();
        document.FontName = "Arial";
        document.FontSize = 10;
        document.ObjectShadows = shadows;
        TDiagramPage& page = document.Page(0);
        page.Title = "Gallery";
        // A 297 by 210 mm page.
        page.Width = 297 * Mm;
        page.Height = 210 * Mm;
        TDiagramLayer& layer = page.Layer(0);
        AddTexts(layer);
        AddAlignments(layer);
        AddFlowcharts(layer);
        AddEllipsesAndPolygons(layer);

        auto second = std::make_unique<TDiagramPage>();
        // The second page is reset with the first page passed in before it gets its own title and
        // content, and it is added to the document only once its layer is filled.
        second->Reset(&page);
        second->Title = "Lines";
        TDiagramLayer& lines = second->Layer(0);
        AddLineStyles(lines);
        AddLineEnds(lines);
        AddStraightLines(lines);
        AddConnectedShapes(lines);
        document.AddPage(std::move(second));
        // Saving is the last step, so the file is written only when every object was added without
        // an exception.
        document.SaveToFile(output);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
