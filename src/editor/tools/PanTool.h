#pragma once

#include "editor/ViewGeometry.h"
#include "editor/tools/CanvasTool.h"

namespace quillary {

class TCanvasView;

// Dragging the page: with the left button in this tool, or with the middle button or
// Space held in any tool.
class TPanTool : public TCanvasTool {
public:
    explicit TPanTool(TCanvasView& view) : view_(view) {}

    void MousePressed(const TToolEvent& event) override;
    void MouseMoved(const TToolEvent& event) override;
    void MouseReleased(const TToolEvent&) override { EndPan(); }
    void EndPan() { press_.setX(NoPoint); }
    QCursor Cursor(qreal) const override { return Qt::OpenHandCursor; }

private:
    TCanvasView& view_;
    QPoint press_{NoPoint, 0};  // device pixels
};

}  // namespace quillary
