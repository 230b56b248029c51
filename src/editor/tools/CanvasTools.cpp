/*
 * Owns the four canvas tools and routes the drawing area's mouse events, its overlay painting and
 * two keys to the active one. Before any press reaches a tool, the edit tool's Restart sees it, so
 * drag state is tracked in every mode. The middle button and Space pan, remembering the tool to
 * return to in savedMode_. A right press while the left is held is a chaining click: no nudge is
 * finished, no pop-up opens, and its release leaves the drag going.
 */
#include "editor/tools/CanvasTools.h"

#include <utility>

#include <QMouseEvent>
#include <QPainter>

#include "editor/CanvasView.h"
#include "editor/DrawingArea.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/tools/DrawTool.h"
#include "editor/tools/EditTool.h"
#include "editor/tools/PanTool.h"
#include "editor/tools/ZoomTool.h"
#include "services/ErrorReport.h"

namespace quillary {

TCanvasTools::TCanvasTools(TEditorDocument& document, TCanvasView& view, const TEditorOptions& options)
    : doc_(document),
      view_(view),
      options_(options),
      edit_(std::make_unique<TEditTool>(document, view, options, *this)),
      draw_(std::make_unique<TDrawTool>(document, view, options, *this)),
      zoom_(std::make_unique<TZoomTool>(view)),
      pan_(std::make_unique<TPanTool>(view)) {
    TDrawingArea& area = *view.DrawingArea();
    area.Mouse = [this](QMouseEvent* event) { MouseEvent(event); };
    area.Overlay = [this](QPainter& painter) { Active().PaintOverlay(painter); };
    // When the layer is restored from a snapshot, the edit tool's drag point is cleared, so later
    // moves drag nothing and the release records no change.
    connect(&document, &TEditorDocument::LayerRestored, this, [this] { edit_->CancelDrag(); });
}

TCanvasTools::~TCanvasTools() = default;

TCanvasTool& TCanvasTools::Active() const {
    switch (mode_) {
        case mmZoom: return *zoom_;
        case mmMoveCanvas: return *pan_;
        case mmDraw: return *draw_;
        // mmEdit, and any value outside the enum, use the edit tool.
        case mmEdit: break;
    }
    return *edit_;
}

void TCanvasTools::SetMouseMode(TMouseMode mode) {
    if (mode == mode_) return;
    const TMouseMode previous = mode_;
    // The old tool is told before mode_ changes, since Active() reads mode_.
    Active().Deactivate();
    mode_ = mode;
    Active().Activate();
    view_.DrawingArea()->setCursor(Active().Cursor(view_.DrawingArea()->devicePixelRatioF()));
    emit ModeChanged(previous, mode);
    if (mode != mmEdit && view_.ShowLinkPoints()) {
        view_.SetShowLinkPoints(false);
        view_.Invalidate();
    }
}

void TCanvasTools::MouseEvent(QMouseEvent* event) {
    if (doc_.ActivePage() < 0 || !view_.HitBitmap()) return;
    const QPoint at = event->position().toPoint();
    heldButtons_ = event->buttons();
    // An exception from a tool is reported here instead of leaving the event handler.
    RunReportingExceptions(*this, [&] {
        switch (event->type()) {
            case QEvent::MouseButtonDblClick:
                // The second press of a double click arrives only as this event, so it is handled
                // as a press as well.
                if (event->button() == Qt::LeftButton) emit OpenRequested();
                MousePressed(event->button(), event->buttons(), event->modifiers(), at);
                break;
            case QEvent::MouseButtonPress:
                MousePressed(event->button(), event->buttons(), event->modifiers(), at);
                break;
            case QEvent::MouseMove: MouseMoved(event->buttons(), event->modifiers(), at); break;
            case QEvent::MouseButtonRelease:
                MouseReleased(event->button(), event->buttons(), event->modifiers(), at);
                break;
            default: break;
        }
    });
}

void TCanvasTools::MousePressed(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                QPoint at) {
    const bool leftRight = button == Qt::RightButton && (buttons & Qt::LeftButton);
    suppressMenu_ = leftRight;
    if (!leftRight) doc_.FinishNudge();
    if (view_.IsDirty()) view_.Flush();
    // The middle button pans over whatever tool is active and brings it back on release.
    if (button == Qt::MiddleButton) {
        savedMode_ = mode_;
        SetMouseMode(mmMoveCanvas);
    }
    const TPoint point = view_.DocumentPoint(at);
    view_.SetCurrentPoint(point);
    edit_->Restart(point);
    Active().MousePressed({button, buttons, modifiers, at});
}

void TCanvasTools::MouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at) {
    if (view_.IsDirty()) view_.Flush();
    view_.SetCurrentPoint(view_.DocumentPoint(at));
    Active().MouseMoved({Qt::NoButton, buttons, modifiers, at});
    const TPoint point = view_.CurrentPoint();
    emit PositionChanged("x=" + FormatLength(point.X, options_.DisplayUnits) +
                         "  y=" + FormatLength(point.Y, options_.DisplayUnits));
    // Also while the middle button pans in the middle of a drag.
    edit_->ShowDragMeasure();
}

void TCanvasTools::MouseReleased(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                 QPoint at) {
    if (button == Qt::MiddleButton) {
        pan_->EndPan();
        SetMouseMode(savedMode_);
        return;
    }
    if (button == Qt::RightButton && (buttons & Qt::LeftButton)) return;
    edit_->StopDrag();
    Active().MouseReleased({button, buttons, modifiers, at});
    // The keys go back to the window's commands.
    view_.window()->setFocus();
}

bool TCanvasTools::KeyPressed(int key, bool autoRepeat) {
    if (key == Qt::Key_Escape) {
        // Escape first leaves any other tool; only in the edit tool does it reach the edit tool.
        if (mode_ != mmEdit) SetMouseMode(mmEdit);
        else edit_->KeyPressed(key);
        return true;
    }
    if (key == Qt::Key_Space) {
        // Auto-repeated presses are swallowed, and a press while already panning does not save the
        // pan mode as the one to return to.
        if (!autoRepeat && mode_ != mmMoveCanvas) {
            savedMode_ = mode_;
            SetMouseMode(mmMoveCanvas);
        }
        return true;
    }
    return false;
}

bool TCanvasTools::KeyReleased(int key, bool autoRepeat) {
    // Only a non-repeated Space release while still panning ends the pan; otherwise the key is
    // passed on.
    if (key != Qt::Key_Space || autoRepeat || mode_ != mmMoveCanvas) return false;
    SetMouseMode(savedMode_);
    return true;
}

bool TCanvasTools::TakeMenuAllowed() {
    // std::exchange clears the chaining flag, so only the first question after a chaining click is
    // refused.
    return !std::exchange(suppressMenu_, false) && mode_ != mmZoom && !(heldButtons_ & Qt::LeftButton);
}

}  // namespace quillary
