// The rows of the built-in template palette, made with the constructors of their kinds.
#include "document/ObjectKinds.h"
#include "document/TemplateSheet.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"

namespace quillary {

namespace {

// Puts the object's box at the origin with the given width and height and returns it as a base
// object.
template <class T>
std::unique_ptr<TBaseObject> Sized(std::unique_ptr<T> object, std::int32_t width, std::int32_t height) {
    object->P1 = {0, 0};
    object->P2 = {width, height};
    return object;
}

// A text object reading "abc", named after its kind, with the given horizontal alignment.
std::unique_ptr<TBaseObject> Text(std::int8_t xAlign) {
    auto text = TTextObject::CreateText("abc");
    text->Name = KindName(text->ClassName());
    text->TextXAlign = xAlign;
    return Sized(std::move(text), 78120, 12600);
}

// Vertices are fractions of the box. The first polygon below has its corners at the side
// midpoints, and the second fills the whole box.
std::unique_ptr<TBaseObject> Polygon(TLinkPointArray vertices, std::int32_t width, std::int32_t height) {
    auto polygon = TPolygonObject::CreateStyled(nullptr);
    polygon->LinkPoints = std::move(vertices);
    return Sized(std::move(polygon), width, height);
}

// All flowchart entries share one height; only layout and width vary.
std::unique_ptr<TBaseObject> Flowchart(std::int32_t layout, std::int32_t width) {
    return Sized(TFlowchartObject::CreateFlowchart(layout), width, 37800);
}

// Each call of row adds one left and right pair, and the rows keep the order of the calls.
std::vector<TTemplateRow> DefaultRows() {
    std::vector<TTemplateRow> rows;
    auto row = [&](std::unique_ptr<TBaseObject> left, std::unique_ptr<TBaseObject> right) {
        rows.push_back({std::move(left), std::move(right)});
    };
    row(Text(0), Text(-1));
    row(Sized(TRectangleObject::CreateStyled(nullptr), 78120, 47880),
        Polygon({{0, 0.5}, {0.5, 1}, {1, 0.5}, {0.5, 0}}, 47880, 47880));
    row(Sized(TEllipseObject::CreateStyled(nullptr), 78120, 47880),
        Polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 78120, 47880));
    row(Flowchart(flRounded2, 78120), Flowchart(flSideBars, 78120));
    row(Flowchart(flSlantLeft, 73080), Flowchart(flSlantRight, 73080));
    row(Flowchart(flOddRounded1, 78120), Flowchart(flOddRounded2, 65520));
    row(Sized(TStraightLineObject::CreateStyled(nullptr), 78120, 47880),
        Sized(TArrowObject::CreateStyled(nullptr), 78120, 47880));
    row(Sized(TAxisLineObject::CreateStyled(nullptr), 78120, 47880),
        Sized(TConnectorObject::CreateStyled(nullptr), 78120, 47880));
    return rows;
}

// Passes the function DefaultRows itself, not its result, so the rows are built only when the
// registrar calls it.
const DefaultPaletteRegistrar registrar(DefaultRows);

}  // namespace

}  // namespace quillary
