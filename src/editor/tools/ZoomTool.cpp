/*
 * A left press zooms in at the view's current point, a right press out; other buttons are ignored.
 */
#include "editor/tools/ZoomTool.h"

#include "editor/CanvasView.h"

namespace quillary {

void TZoomTool::MousePressed(const TToolEvent& event) {
    if (event.Button == Qt::LeftButton || event.Button == Qt::RightButton)
        view_.ZoomAt(view_.CurrentPoint(), event.Button == Qt::LeftButton);
}

}  // namespace quillary
