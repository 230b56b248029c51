#pragma once

#include "editor/ToolPointers.h"
#include "editor/tools/CanvasTool.h"

namespace quillary {

class TCanvasView;

// A left click zooms in on the point clicked, a right click out.
class TZoomTool : public TCanvasTool {
public:
    explicit TZoomTool(TCanvasView& view) : view_(view) {}

    void MousePressed(const TToolEvent& event) override;
    QCursor Cursor(qreal devicePixelRatio) const override { return ToolPointer(TToolPointer::Zoom, devicePixelRatio); }

private:
    TCanvasView& view_;
};

}  // namespace quillary
