/*
 * Scrolls the view so the page follows the pointer, measured in device pixels from the press or
 * the last move.
 */
#include "editor/tools/PanTool.h"

#include "editor/CanvasView.h"

namespace quillary {

void TPanTool::MousePressed(const TToolEvent& event) { press_ = view_.DevicePoint(event.At); }

void TPanTool::MouseMoved(const TToolEvent& event) {
    if (!(event.Buttons & (Qt::LeftButton | Qt::MiddleButton)) || press_.x() == NoPoint) return;
    const QPoint device = view_.DevicePoint(event.At);
    // Press minus current: a move 10 px right scrolls by -10.
    view_.ScrollBy(press_.x() - device.x(), press_.y() - device.y());
    press_ = device;
}

}  // namespace quillary
