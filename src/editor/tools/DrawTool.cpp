/*
 * Places a new object of the chosen kind at a left press and hands the drag over to the edit tool.
 * ChooseKind stores a factory; MousePressed builds the object, adds it to the active layer,
 * switches the tool set to edit mode and lets the edit tool drag one of the object's handles until
 * the button is released.
 */
#include "editor/tools/DrawTool.h"

#include <typeinfo>

#include "document/DiagramContainer.h"
#include "document/PropertyObject.h"
#include "editor/CanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/ViewGeometry.h"
#include "editor/tools/CanvasTools.h"
#include "editor/tools/EditTool.h"
#include "objects/Connectors.h"
#include "objects/CurveLineObject.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"

namespace quillary {
namespace {

template <typename T>
std::function<std::unique_ptr<TBaseObject>()> Maker(const TBaseObject* style) {
    // The style pointer is captured, so CreateStyled is handed the document's default style each
    // time an object is drawn.
    return [style] { return std::unique_ptr<TBaseObject>(T::CreateStyled(style)); };
}

}  // namespace

TDrawTool::TDrawTool(TEditorDocument& document, TCanvasView& view, const TEditorOptions& options,
                     TCanvasTools& tools)
    : doc_(document), view_(view), options_(options), tools_(tools) {}

bool TDrawTool::ChooseKind(std::string_view command) {
    const TBaseObject* style = &doc_.DefaultStyle();
    if (command == "DrawLineAction") make_ = Maker<TStraightLineObject>(style);
    else if (command == "DrawArrowAction") make_ = Maker<TArrowObject>(style);
    else if (command == "DrawConnectorAction") make_ = Maker<TConnectorObject>(style);
    else if (command == "DrawTextAction") make_ = Maker<TTextObject>(style);
    else if (command == "DrawRectangleAction") make_ = Maker<TRectangleObject>(style);
    else if (command == "DrawEllipseAction") make_ = Maker<TEllipseObject>(style);
    else if (command == "DrawCurveAction") make_ = Maker<TCurveLineObject>(style);
    else return false;
    return true;
}

void TDrawTool::MousePressed(const TToolEvent& event) {
    // Drawing starts with the left button; the right one opens the menu.
    if (event.Button != Qt::LeftButton || !make_) return;
    TDiagramLayer& layer = doc_.GetActiveLayer();
    view_.SetShowLinkPoints(true);
    layer.ClearSelection();
    view_.Invalidate();
    view_.Flush();
    std::unique_ptr<TBaseObject> created = make_();
    TBaseObject* object = created.get();
    // Both corners start on the grid (Alt: free): the first corner's own drag could only
    // snap it up and left, as it may not pass the other.
    const TPoint grid = event.Modifiers & Qt::AltModifier ? TPoint{1, 1} : TPoint{options_.GridX, options_.GridY};
    // Example: with a 10-unit grid, a press at X 137 starts both points at 140.
    const TPoint start = SnapToGrid(view_.CurrentPoint(), grid);
    object->P1 = object->P2 = start;
    // The edit tool's drag starts from the snapped point, not the pressed one.
    tools_.Edit().Restart(start);
    layer.Add(std::move(created));
    doc_.SetActiveObject(object);
    doc_.RefreshTree();
    // From here on the moves and the release go to the edit tool.
    tools_.SetMouseMode(mmEdit);
    view_.SetShowLinkPoints(true);
    // Shapes and objects of exactly the text type are dragged by handle 4, every other kind by its
    // second end, handle 2.
    const bool box = dynamic_cast<TShapeObject*>(object) || typeid(*object) == typeid(TTextObject);
    tools_.Edit().DragDrawnObject(event, box ? 4 : 2);
}

}  // namespace quillary
