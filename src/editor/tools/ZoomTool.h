#pragma once

#include "editor/tools/CanvasTool.h"

namespace quillary {

class TCanvasView;

// A left click zooms in on the point clicked, a right click out.
class TZoomTool : public TCanvasTool {
public:
    explicit TZoomTool(TCanvasView& view) : view_(view) {}

    void MousePressed(const TToolEvent& event) override;
    Qt::CursorShape Cursor() const override { return Qt::CrossCursor; }

private:
    TCanvasView& view_;
};

}  // namespace quillary
