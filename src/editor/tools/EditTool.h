#pragma once

#include <cstdint>
#include <functional>

#include "editor/ViewGeometry.h"
#include "editor/tools/CanvasTool.h"
#include "render/Geometry.h"

namespace quillary {

class TCanvasTools;
class TCanvasView;
class TEditorDocument;
struct TEditorOptions;

// Selecting and changing objects: click and Shift-click, the rubber band, dragging the
// body or a handle on the grid (Ctrl-drag copies), connector ends attaching to link
// points, and the right click while the left button drags (chaining a line, freeing an
// attached end, adding a curve point).
class TEditTool : public TCanvasTool {
public:
    TEditTool(TEditorDocument& document, TCanvasView& view, const TEditorOptions& options, TCanvasTools& tools);

    // Milliseconds for the left+right click debounce; tests put a clock of their own.
    std::function<std::uint32_t()> Clock;
    std::uint32_t LastRightClickTime = 0;
    // The handle the left button drags (0 the body).
    int DragHandle() const { return dragHandle_; }

    // Every press restarts the drag from where it happened, whichever tool takes it, so
    // that an object just drawn is dragged on by this tool.
    void Restart(TPoint point);
    // The button that dragged was released.
    void StopDrag() { dragPoint_.X = NoPoint; }
    // The objects the drag held were replaced (undo): it ends without a step of its own.
    void CancelDrag();
    // Drags the corner of an object just drawn at the press, then leaves `handle` to drag.
    void DragDrawnObject(const TToolEvent& event, int handle);
    // The length and angle, or width and height, of the object being dragged.
    void ShowDragMeasure();

    void Deactivate() override;
    void MousePressed(const TToolEvent& event) override;
    void MouseMoved(const TToolEvent& event) override;
    void MouseReleased(const TToolEvent& event) override;
    bool KeyPressed(int key) override;
    QCursor Cursor(qreal) const override { return Qt::ArrowCursor; }
    void PaintOverlay(QPainter& painter) const override;

private:
    void ChainOrAddPoint();
    bool SnapToLinkPoint(QPoint at, TPoint& delta);
    void DragSelection(const TToolEvent& event);
    void UpdateHoverTexts(QPoint at);
    void EndBand();

    TEditorDocument& doc_;
    TCanvasView& view_;
    const TEditorOptions& options_;
    TCanvasTools& tools_;
    int dragHandle_ = 0;
    TPoint dragPoint_{NoPoint, 0};
    bool dragChanged_ = false;
    bool dragging_ = false;  // a handle was being dragged before this press
    QPoint bandPress_{NoPoint, 0};  // device pixels; the band's corners while it is drawn
    QPoint bandCorner_{};
};

// A length in the display unit with its suffix, as the status bar shows lengths.
QString FormatLength(double units, std::int32_t displayUnits);

}  // namespace quillary
