// quillary-cli gallery OUT [--shadows]
#include "app/cli/GalleryCommand.h"

#include "document/DiagramContainer.h"
#include "objects/Connectors.h"
#include "objects/Pictures.h"
#include "objects/CurveLineObject.h"
#include "objects/GroupObject.h"
#include "objects/Shapes.h"
#include "render/MetafileRecorder.h"
#include "render/LineStyles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>
#include <string_view>

namespace quillary::cli {

namespace {

constexpr std::int32_t Mm = 2520;

constexpr TColor LightYellow = 0xCCFFFF;
constexpr TColor LightBlue = 0xFFE5CC;
constexpr TColor LightGreen = 0xD5F5D5;
constexpr TColor Salmon = 0x7A96E9;

template <class T>
T& Put(TDiagramLayer& layer, std::unique_ptr<T> object, double x, double y, double w, double h) {
    object->P1 = {std::int32_t(x * Mm), std::int32_t(y * Mm)};
    object->P2 = {std::int32_t((x + w) * Mm), std::int32_t((y + h) * Mm)};
    T& placed = *object;
    layer.Add(std::move(object));
    return placed;
}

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
        symbol->FillColor = layout % 2 ? LightYellow : LightBlue;
        Put(layer, std::move(symbol), x, 110, 25, 16);
        x += layout == flOddRounded2 ? 39 : 31;
    }
}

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
    triangle->LinkPoints = {{0.5, 0}, {1, 1}, {0, 1}};
    triangle->SetText("Triangle");
    triangle->TextXAlign = 2;
    triangle->FillColor = LightGreen;
    Put(layer, std::move(triangle), 104, 136, 40, 34);

    auto star = TPolygonObject::CreateStyled(nullptr);
    star->LinkPoints.clear();
    for (int i = 0; i < 10; ++i) {
        const double a = i * std::numbers::pi / 5 - std::numbers::pi / 2;
        const double r = i % 2 ? 0.2 : 0.5;
        star->LinkPoints.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
    }
    star->FillColor = clNoColor;
    star->SetText("Star");
    star->TextXAlign = 2;
    TPolygonObject& placed = Put(layer, std::move(star), 150, 134, 40, 40);
    placed.FitBounds();

    auto diamond = TPolygonObject::CreateStyled(nullptr);
    diamond->LinkPoints = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    diamond->FillColor = LightYellow;
    TPolygonObject& turned = Put(layer, std::move(diamond), 202, 140, 26, 26);
    turned.RotateAbout(false, false, {215 * Mm, 153 * Mm}, std::numbers::pi / 4);
    turned.SetText("Turned\\nsquare");
    turned.TextXAlign = 3;

    auto borderless = TPolygonObject::CreateStyled(nullptr);
    borderless->LinkPoints = {{0, 0.3}, {0.6, 0}, {1, 0.5}, {0.6, 1}, {0, 0.7}};
    borderless->LineColor = clNoColor;
    borderless->FillColor = Salmon;
    borderless->SetText("No outline");
    borderless->TextXAlign = 2;
    Put(layer, std::move(borderless), 242, 140, 44, 28);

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

template <class T>
T& PutLine(TDiagramLayer& layer, std::unique_ptr<T> line, double x1, double y1, double x2,
           double y2) {
    line->P1 = {std::int32_t(x1 * Mm), std::int32_t(y1 * Mm)};
    line->P2 = {std::int32_t(x2 * Mm), std::int32_t(y2 * Mm)};
    T& placed = *line;
    layer.Add(std::move(line));
    return placed;
}

void Label(TDiagramLayer& layer, const std::string& text, double x, double y, double w) {
    auto label = TTextObject::CreateText(text);
    label->TextXAlign = -1;
    label->TextMargin = 0;
    Put(layer, std::move(label), x, y - 3, w, 6);
}

void AddLineStyles(TDiagramLayer& layer) {
    Label(layer, "\\BLine styles\\b", 10, 14, 60);
    double y = 22;
    for (std::int32_t style : LineStyleValues()) {
        Label(layer, std::to_string(style), 10, y, 12);
        auto line = TStraightLineObject::CreateStyled(nullptr);
        line->LineStyle = style;
        if (style == lsDouble) {
            line->LineWidth = 2666;
            line->LineColor = clNavy;
            line->FillColor = LightYellow;
        }
        PutLine(layer, std::move(line), 24, y, 90, y);
        y += 7;
    }
}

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

void AddStraightLines(TDiagramLayer& layer) {
    Label(layer, "\\BStraight lines and arrows\\b", 205, 14, 80);
    for (int i = 0; i < 12; ++i) {
        const double a = i * std::numbers::pi / 6;
        auto arrow = TArrowObject::CreateStyled(nullptr);
        arrow->LineEnd = MakeLineEnd(i % 2 ? leArrow2 : leArrow3, 2);
        arrow->LineWidth = i % 3 == 0 ? 1333 : 666;
        PutLine(layer, std::move(arrow), 240 + 6 * std::cos(a), 50 + 6 * std::sin(a),
                240 + 28 * std::cos(a), 50 + 28 * std::sin(a));
    }
    // Three lines joined end to end both ways.
    auto& first = PutLine(layer, TStraightLineObject::CreateStyled(nullptr), 205, 95, 225, 85);
    auto& second = PutLine(layer, TStraightLineObject::CreateStyled(nullptr), 0, 0, 255, 100);
    auto& third = PutLine(layer, TArrowObject::CreateStyled(nullptr), 0, 0, 285, 88);
    second.AttachEnd(1, first, 1);
    third.AttachEnd(1, second, 1);
    third.LineStart = MakeLineEnd(leBall, 1);
    first.LineStart = MakeLineEnd(leStop, 2);
}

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

    enum { Centre, Left, Right, Top, Bottom };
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
    auto straight = TArrowObject::CreateStyled(nullptr);
    auto& diagonal = PutLine(layer, std::move(straight), 0, 0, 0, 0);
    diagonal.AttachEnd(1, ellipse, Top);
    diagonal.AttachEnd(2, polygon, 0);
    diagonal.LineStyle = 17;
}

// A 64 x 64 colour ramp.
TLinearBitmap Ramp() {
    TLinearBitmap image;
    image.New(64, 64, TPixelFormat::Rgb24);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
            image.SetPixel(x, y, TImageColor(x * 4 | (y * 4) << 8 | (255 - x * 2) << 16));
    return image;
}

// A round mask: opaque inside the circle, fading at its rim.
TLinearBitmap RoundMask() {
    TLinearBitmap mask;
    mask.New(64, 64, TPixelFormat::Indexed8);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x) {
            const double d = std::hypot(x - 31.5, y - 31.5);
            mask.ScanLine(y)[x] = std::uint8_t(std::clamp((32 - d) * 64, 0.0, 255.0));
        }
    return mask;
}

std::shared_ptr<const TMetafileBytes> SampleMetafile() {
    TMetafileRecorder recorder(200, 120);
    recorder.Pen = {TPenStyle::Solid, 3, clNavy};
    recorder.Brush = {TBrushStyle::Solid, LightYellow};
    recorder.RoundRect({4, 4, 196, 116}, 30, 30);
    recorder.Brush = {TBrushStyle::Solid, Salmon};
    const TPoint star[] = {{100, 14}, {112, 48}, {148, 48}, {119, 68}, {130, 102},
                           {100, 82}, {70, 102},  {81, 68},  {52, 48},  {88, 48}};
    recorder.Polygon(star);
    recorder.Brush.Style = TBrushStyle::Clear;
    recorder.Font.Name = "Arial";
    recorder.Font.Height = -18;
    recorder.Font.Style = fsBold;
    recorder.Font.Color = clNavy;
    recorder.TextOut(14, 14, "EMF");
    return std::make_shared<const TMetafileBytes>(recorder.Finish());
}

void AddPictures(TDiagramLayer& layer) {
    const TLinearBitmap ramp = Ramp();
    const TLinearBitmap mask = RoundMask();
    Label(layer, "\\BBitmaps\\b: plain, masked, half opaque over a shape, turned by 30 degrees", 10, 14, 200);
    Put(layer, TBitmapObject::CreateBitmap(ramp, nullptr), 10, 22, 40, 40);
    Put(layer, TBitmapObject::CreateBitmap(ramp, &mask), 60, 22, 40, 40);
    auto under = TRectangleObject::CreateStyled(nullptr);
    under->FillColor = Salmon;
    Put(layer, std::move(under), 110, 32, 40, 20);
    auto& faint = Put(layer, TBitmapObject::CreateBitmap(ramp, nullptr), 120, 22, 40, 40);
    faint.SetProperty(piOpacity, std::int32_t(128));
    auto& turned = Put(layer, TBitmapObject::CreateBitmap(ramp, nullptr), 175, 22, 40, 40);
    turned.RotateAbout(false, false, {195 * Mm, 42 * Mm}, std::numbers::pi / 6);

    Label(layer, "\\BMetafiles\\b: as recorded, turned, mirrored", 10, 76, 200);
    const auto emf = SampleMetafile();
    Put(layer, TMetafileObject::CreateMetafile(emf), 10, 84, 50, 30);
    auto& rotated = Put(layer, TMetafileObject::CreateMetafile(emf), 75, 84, 50, 30);
    rotated.RotateAbout(false, false, {100 * Mm, 99 * Mm}, -0.5);
    auto& mirrored = Put(layer, TMetafileObject::CreateMetafile(emf), 140, 84, 50, 30);
    mirrored.RotateAbout(true, false, {165 * Mm, 99 * Mm}, 0);

    Label(layer, "\\BViews\\b of page 1 and page 2 at a third of their size", 10, 128, 200);
    auto first = TInheritedLayerObject::CreateInheritedLayer(-4, nullptr, 0);
    Put(layer, std::move(first), 10, 136, 99, 70);
    auto second = TInheritedLayerObject::CreateInheritedLayer(-3, nullptr, 0);
    Put(layer, std::move(second), 120, 136, 99, 70);
}

std::unique_ptr<TTextObject> Caption(const std::string& text) {
    auto caption = TTextObject::CreateText(text);
    caption->TextXAlign = 2;
    caption->TextYAlign = -1;
    caption->TextMargin = 0;
    return caption;
}

// A group made as the editor makes one: from the selected objects of a layer.
TGroupObject& PutGroup(TDiagramLayer& layer, TDiagramLayer& parts, bool setAnchors,
                       bool withLinks) {
    parts.SelectAll();
    auto group = TGroupObject::CreateGroup(parts, setAnchors, withLinks);
    parts.Clear();
    TGroupObject& placed = *group;
    layer.Add(std::move(group));
    return placed;
}

// A box, an ellipse and a label at (x, y), 50 x 30 mm, members anchored as given.
void AddSampleParts(TDiagramLayer& parts, double x, double y, const char* label,
                    std::uint8_t anchors, TColor fill) {
    auto box = TRectangleObject::CreateStyled(nullptr);
    box->FillColor = fill;
    box->CornerRadius = 2 * Mm;
    box->Anchors = anchors;
    Put(parts, std::move(box), x, y, 50, 30);
    auto dot = TEllipseObject::CreateStyled(nullptr);
    dot->FillColor = Salmon;
    dot->Anchors = anchors;
    Put(parts, std::move(dot), x + 36, y + 4, 10, 10);
    auto text = TTextObject::CreateText(label);
    text->TextXAlign = -1;
    text->TextYAlign = 1;
    text->Anchors = anchors;
    Put(parts, std::move(text), x + 3, y + 16, 44, 12);
}

void AddGroupsPage(TDiagramContainer& document) {
    TDiagramPage& page = document.Page(document.AddPage(std::make_unique<TDiagramPage>()));
    page.Reset(&document.Page(0));
    page.Title = "Groups";
    TDiagramLayer& layer = page.Layer(0);
    TDiagramLayer parts;

    struct TSample {
        const char* label;
        std::uint8_t anchors;
        bool setAnchors;
        double x;
    };
    const TSample samples[] = {
        {"\\BAnchors 0\\b\\nno handles", 0, false, 10},
        {"\\BAnchors 1\\b\\nleft edge only", akLeft, true, 80},
        {"\\BAnchors 48\\b\\nscaled both ways", 0, true, 150},
    };
    for (const TSample& sample : samples) {
        AddSampleParts(parts, sample.x, 12, sample.label, sample.anchors, LightYellow);
        PutGroup(layer, parts, sample.setAnchors, sample.anchors == 0 && sample.setAnchors);
    }
    // The last one once more, dragged by its bottom-right handle.
    AddSampleParts(parts, 220, 12, "\\BAnchors 48\\b\\nresized by a corner", 0, LightBlue);
    TGroupObject& resized = PutGroup(layer, parts, true, false);
    TPoint delta;
    resized.MoveHandle(20 * Mm, 16 * Mm, delta, 0, {Mm, Mm}, 4);

    // Right edge dragged 30 mm: stretched (left and right), moved (right), kept (left).
    auto stretched = TRectangleObject::CreateStyled(nullptr);
    stretched->SetText("anchors 3: stretched");
    stretched->TextXAlign = 2;
    stretched->FillColor = LightGreen;
    stretched->Anchors = akLeft | akRight;
    Put(parts, std::move(stretched), 10, 75, 50, 12);
    auto moved = TRectangleObject::CreateStyled(nullptr);
    moved->SetText("2: moved");
    moved->TextXAlign = 2;
    moved->FillColor = LightBlue;
    moved->Anchors = akRight;
    Put(parts, std::move(moved), 40, 90, 20, 12);
    auto kept = TRectangleObject::CreateStyled(nullptr);
    kept->SetText("1: kept");
    kept->TextXAlign = 2;
    kept->FillColor = LightYellow;
    kept->Anchors = akLeft;
    Put(parts, std::move(kept), 10, 90, 20, 12);
    TGroupObject& dragged = PutGroup(layer, parts, true, true);
    dragged.MoveHandle(30 * Mm, 0, delta, 0, {Mm, Mm}, 8);
    Put(layer, Caption("Right edge dragged by 30 mm"), 10, 106, 80, 8);

    // Turned and mirrored: polygons and curves turn with the group.
    for (int copy = 0; copy < 3; ++copy) {
        const double x = 110 + copy * 62;
        auto triangle = TPolygonObject::CreateStyled(nullptr);
        triangle->LinkPoints = {{0, 1}, {0.3, 0}, {1, 1}};
        triangle->FillColor = LightGreen;
        Put(parts, std::move(triangle), x, 75, 30, 24);
        auto wave = TCurveLineObject::CreateStyled(nullptr);
        wave->LineColor = clNavy;
        wave->LineWidth = Mm / 2;
        for (int i = 0; i < 5; ++i)
            wave->Points.push_back({std::int32_t((x + 20 + 7 * i) * Mm),
                                    std::int32_t((i % 2 ? 80 : 96) * Mm)});
        wave->UpdateBoundsFromPoints();
        parts.Add(std::move(wave));
        TGroupObject& group = PutGroup(layer, parts, true, true);
        const TPoint centre{std::int32_t((x + 25) * Mm), std::int32_t(87 * Mm)};
        if (copy == 1) group.RotateAbout(false, false, centre, std::numbers::pi / 6);
        if (copy == 2) group.RotateAbout(true, false, centre, 0);
        static const char* const captions[] = {"A group", "Turned by 30\260", "Mirrored"};
        Put(layer, Caption(captions[copy]), x - 5, 106, 60, 8);
    }

    // Groups inside a group.
    AddSampleParts(parts, 10, 125, "\\BInner group\\b", 0, LightBlue);
    PutGroup(layer, parts, true, false);
    AddSampleParts(parts, 70, 135, "\\BSecond inner\\b", 0, LightGreen);
    PutGroup(layer, parts, true, false);
    for (std::int32_t i = layer.Count() - 2; i < layer.Count(); ++i) layer.Object(i).Selected = true;
    auto outer = TGroupObject::CreateGroup(layer, true, true);
    layer.DeleteSelected();
    layer.Add(std::move(outer));
    Put(layer, Caption("Nested groups"), 10, 170, 110, 8);

    // A connector between members stays attached inside the group; one outside attaches
    // to the group's own link point.
    auto first = TRectangleObject::CreateStyled(nullptr);
    first->SetText("Member");
    first->TextXAlign = 2;
    first->FillColor = LightYellow;
    auto& from = Put(parts, std::move(first), 140, 125, 30, 14);
    auto second = TEllipseObject::CreateStyled(nullptr);
    second->SetText("Member");
    second->TextXAlign = 2;
    second->FillColor = LightGreen;
    auto& to = Put(parts, std::move(second), 185, 150, 30, 14);
    auto inner = TConnectorObject::CreateStyled(nullptr);
    inner->LineEnd = MakeLineEnd(leArrow1, 2);
    auto& joint = PutLine(parts, std::move(inner), 0, 0, 0, 0);
    joint.AttachEnd(1, from, 2);
    joint.AttachEnd(2, to, 3);
    TGroupObject& joined = PutGroup(layer, parts, true, true);
    auto outside = TRectangleObject::CreateStyled(nullptr);
    outside->SetText("Outside");
    outside->TextXAlign = 2;
    outside->FillColor = LightBlue;
    auto& target = Put(layer, std::move(outside), 245, 120, 34, 14);
    auto link = TConnectorObject::CreateStyled(nullptr);
    link->LineEnd = MakeLineEnd(leArrow1, 2);
    link->CornerRadius = 3 * Mm;
    auto& external = PutLine(layer, std::move(link), 0, 0, 0, 0);
    external.AttachEnd(1, joined, 3);
    external.AttachEnd(2, target, 4);
    Put(layer, Caption("A connector inside a group, one to its right link point"), 140, 170,
        145, 8);
}

void AddCurvesPage(TDiagramContainer& document) {
    TDiagramPage& page = document.Page(document.AddPage(std::make_unique<TDiagramPage>()));
    page.Reset(&document.Page(0));
    page.Title = "Curves";
    TDiagramLayer& layer = page.Layer(0);
    const double open[][2] = {{0, 40}, {12, 5}, {26, 30}, {40, 0}, {55, 35}};
    const double closed[][2] = {{5, 20}, {25, 0}, {55, 10}, {45, 40}, {15, 38}, {5, 20}};
    for (int type = ctCatmullRom; type <= ctLineSegments; ++type) {
        for (int row = 0; row < 2; ++row) {
            const double x = 10 + type * 70, y = 12 + row * 70;
            const auto& shape = row == 0 ? std::span<const double[2]>(open)
                                         : std::span<const double[2]>(closed);
            auto guide = TCurveLineObject::CreateStyled(nullptr);
            guide->CurveType = ctLineSegments;
            guide->LineColor = clSilver;
            guide->LineWidth = 0;
            auto curve = TCurveLineObject::CreateStyled(nullptr);
            curve->CurveType = std::uint8_t(type);
            curve->LineColor = row == 0 ? clNavy : clMaroon;
            curve->LineWidth = Mm / 2;
            for (const auto& p : shape) {
                const TPoint at{std::int32_t((x + p[0]) * Mm), std::int32_t((y + p[1]) * Mm)};
                guide->Points.push_back(at);
                curve->Points.push_back(at);
            }
            guide->UpdateBoundsFromPoints();
            curve->UpdateBoundsFromPoints();
            layer.Add(std::move(guide));
            layer.Add(std::move(curve));
            const std::string caption =
                std::string(CurveTypeName(type)) + (row == 0 ? ", open" : ", closed");
            Put(layer, Caption(caption), x, y + 44, 55, 8);
        }
    }
    // A closed spline and closed segments made into polygons.
    for (int type : {int(ctCatmullRom), int(ctLineSegments)}) {
        const double x = type == ctCatmullRom ? 10 : 45;
        auto curve = TCurveLineObject::CreateStyled(nullptr);
        curve->CurveType = std::uint8_t(type);
        for (const auto& p : closed)
            curve->Points.push_back({std::int32_t((x + p[0] / 2) * Mm), std::int32_t((155 + p[1] / 2) * Mm)});
        curve->UpdateBoundsFromPoints();
        auto polygon = curve->ConvertCurveToPolygon();
        polygon->FillColor = type == ctCatmullRom ? LightBlue : LightYellow;
        layer.Add(std::move(polygon));
    }
    Put(layer, Caption("Closed curves made polygons"), 10, 180, 100, 8);
}

}  // namespace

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
        document.New();
        document.FontName = "Arial";
        document.FontSize = 10;
        document.ObjectShadows = shadows;
        TDiagramPage& page = document.Page(0);
        page.Title = "Gallery";
        page.Width = 297 * Mm;
        page.Height = 210 * Mm;
        TDiagramLayer& layer = page.Layer(0);
        AddTexts(layer);
        AddAlignments(layer);
        AddFlowcharts(layer);
        AddEllipsesAndPolygons(layer);

        auto second = std::make_unique<TDiagramPage>();
        second->Reset(&page);
        second->Title = "Lines";
        TDiagramLayer& lines = second->Layer(0);
        AddLineStyles(lines);
        AddLineEnds(lines);
        AddStraightLines(lines);
        AddConnectedShapes(lines);
        document.AddPage(std::move(second));

        AddGroupsPage(document);
        AddCurvesPage(document);

        auto pictures = std::make_unique<TDiagramPage>();
        pictures->Reset(&page);
        pictures->Title = "Pictures";
        AddPictures(pictures->Layer(0));
        document.AddPage(std::move(pictures));
        document.SaveToFile(output);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
