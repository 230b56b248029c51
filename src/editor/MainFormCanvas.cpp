// Mouse, keys and wheel on the drawing area: tools, selection, drags, drawing and links.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <numbers>
#include <optional>
#include <typeinfo>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include "document/DiagramContainer.h"
#include "document/PropertyObject.h"
#include "editor/CanvasView.h"
#include "editor/CommandRegistry.h"
#include "editor/CommandSearch.h"
#include "editor/CanvasDamage.h"
#include "editor/DrawingArea.h"
#include "editor/InstanceServer.h"
#include "editor/MainForm.h"
#include "editor/ObjectCommands.h"
#include "editor/PaletteBox.h"
#include "editor/PaletteController.h"
#include "editor/PropertyValues.h"
#include "foundation/Rounding.h"
#include "foundation/MemStream.h"
#include "objects/Connectors.h"
#include "objects/CurveLineObject.h"
#include "objects/Shapes.h"
#include "services/ErrorReport.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

constexpr int CurveKind = 11;


// Picks the cursor for an object's hit handle. Any handle from 1 up on a kind-CurveKind object
// gives a cross, and handles from 10 up give an arrow. Otherwise 0 is a move cursor, 2–3 and 5–8
// get the matching resize cursors, and 9 a pointing hand. Handle 1, 4 and any other value fall to
// the diagonal resize cursor.
Qt::CursorShape HoverCursor(const TBaseObject& object, int handle) {
    if (object.ObjectKind() == CurveKind && handle >= 1) return Qt::CrossCursor;
    if (handle >= 10) return Qt::ArrowCursor;
    switch (handle) {
        case 0: return Qt::SizeAllCursor;
        case 2:
        case 3: return Qt::SizeBDiagCursor;
        case 5:
        case 6: return Qt::SizeVerCursor;
        case 7:
        case 8: return Qt::SizeHorCursor;
        case 9: return Qt::PointingHandCursor;
        default: return Qt::SizeFDiagCursor;
    }
}

// The system's millisecond counter (since boot, wrapping), so that the first left+right
// click of a run is not taken for a bounce of a click at time 0.
std::uint32_t MonotonicMilliseconds() {
    // The uint32 cast keeps only the low 32 bits, so the value wraps; comparisons must use
    // unsigned differences, as CanvasMouseDown does.
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

}  // namespace

void TMainForm::BindCanvasCommands() {
    TCommandRegistry& c = Commands();
    c.Bind("MouseEditAction", [this] { SetMouseMode(mmEdit); Action("MouseEditAction")->setChecked(true); });
    c.Bind("ZoomAction", [this] { SetMouseMode(mmZoom); Action("ZoomAction")->setChecked(true); });
    c.Bind("MoveCanvasAction", [this] { SetMouseMode(mmMoveCanvas); Action("MoveCanvasAction")->setChecked(true); });
    // Each draw tool passes its own action name, so one handler can build the factory and check
    // the action for that tool.
    for (std::string_view name : {"DrawLineAction", "DrawArrowAction", "DrawConnectorAction", "DrawCurveAction",
                                  "DrawTextAction", "DrawRectangleAction", "DrawEllipseAction"})
        c.Bind(name, [this, name] { DrawObjectCommand(name); });
}

void TMainForm::SetMouseMode(TMouseMode mode) {
    // Returning early keeps a repeated call from unchecking and rechecking the same action.
    if (mode == MouseMode) return;
    auto toolAction = [this](TMouseMode m) -> QAction* {
        switch (m) {
            case mmEdit: return Action("MouseEditAction");
            case mmZoom: return Action("ZoomAction");
            case mmMoveCanvas: return Action("MoveCanvasAction");
            case mmDraw: return DrawAction;
        }
        return nullptr;
    };
    // The draw tool's action is left unchecked here, because DrawObjectCommand checks the one it
    // chose.
    if (QAction* old = toolAction(MouseMode)) old->setChecked(false);
    MouseMode = mode;
    if (mode != mmDraw) toolAction(mode)->setChecked(true);
    switch (mode) {
        case mmEdit: view_->DrawingArea()->setCursor(Qt::ArrowCursor); break;
        case mmZoom: view_->DrawingArea()->setCursor(Qt::CrossCursor); break;
        case mmMoveCanvas: view_->DrawingArea()->setCursor(Qt::OpenHandCursor); break;
        case mmDraw: view_->DrawingArea()->setCursor(Qt::CrossCursor); break;
    }
    // Link points are hidden on entering any other mode. DrawObjectCommand relies on this order:
    // its SetMouseMode(mmDraw) hides them, and only afterwards does it show them again for the
    // connector tool.
    if (mode != mmEdit && view_->ShowLinkPoints()) {
        view_->SetShowLinkPoints(false);
        view_->Invalidate();
    }
}

void TMainForm::DrawObjectCommand(std::string_view name) {
    QAction* command = Action(name);
    // The factories keep a pointer to the document's default style and read it each time they
    // create an object.
    const TBaseObject* style = &doc_->DefaultStyle();
    if (name == "DrawLineAction") DrawClass = [style] { return std::unique_ptr<TBaseObject>(TStraightLineObject::CreateStyled(style)); };
    else if (name == "DrawArrowAction") DrawClass = [style] { return std::unique_ptr<TBaseObject>(TArrowObject::CreateStyled(style)); };
    else if (name == "DrawConnectorAction") DrawClass = [style] { return std::unique_ptr<TBaseObject>(TConnectorObject::CreateStyled(style)); };
    else if (name == "DrawTextAction") DrawClass = [style] { return std::unique_ptr<TBaseObject>(TTextObject::CreateStyled(style)); };
    else if (name == "DrawRectangleAction") DrawClass = [style] { return std::unique_ptr<TBaseObject>(TRectangleObject::CreateStyled(style)); };
    else if (name == "DrawEllipseAction") DrawClass = [style] { return std::unique_ptr<TBaseObject>(TEllipseObject::CreateStyled(style)); };
    else if (name == "DrawCurveAction") DrawClass = [style] { return std::unique_ptr<TBaseObject>(TCurveLineObject::CreateStyled(style)); };
    // Only one draw action holds F5 at a time, so F5 always triggers the draw tool chosen last.
    if (DrawAction && DrawAction != command) {
        DrawAction->setShortcut({});
        DrawAction->setChecked(false);
    }
    DrawAction = command;
    command->setShortcut(QKeySequence(Qt::Key_F5));
    SetMouseMode(mmDraw);
    command->setChecked(true);
    if (name == "DrawConnectorAction") {
        view_->SetShowLinkPoints(true);
        view_->Invalidate();
    }
}

void TMainForm::CanvasMouseEvent(QMouseEvent* event) {
    if (doc_->ActivePage() < 0 || !view_->HitBitmap()) return;
    const QPoint at = event->position().toPoint();
    // Stored so that ZoomStep can refuse keyboard zoom while any button is held.
    heldButtons_ = event->buttons();
    RunReportingExceptions(*this, [&] {
        switch (event->type()) {
            // Qt sends a double-click in place of the second press, so it is also passed on as a
            // press; this keeps press and release paired and lets a drag follow.
            case QEvent::MouseButtonDblClick:
                if (event->button() == Qt::LeftButton) CanvasDoubleClick();
                CanvasMouseDown(event->button(), event->buttons(), event->modifiers(), at);
                break;
            case QEvent::MouseButtonPress:
                CanvasMouseDown(event->button(), event->buttons(), event->modifiers(), at);
                break;
            case QEvent::MouseMove: CanvasMouseMove(event->buttons(), event->modifiers(), at); break;
            case QEvent::MouseButtonRelease:
                CanvasMouseUp(event->button(), event->buttons(), event->modifiers(), at);
                break;
            default: break;
        }
    });
}

void TMainForm::CanvasMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift,
                                QPoint at) {
    // True when the right button goes down while the left is already held: a chord used during a
    // drag, not a request for the context menu.
    const bool leftRight = button == Qt::RightButton && (buttons & Qt::LeftButton);
    suppressMenu_ = leftRight;
    // A chord press does not end the keyboard nudge; any other press does.
    if (!leftRight) doc_->FinishNudge();
    // Pending repaints are flushed first so that the hit bitmap matches what is on screen before
    // it is queried.
    if (view_->IsDirty()) view_->Flush();
    // The middle button pans for as long as it is held; the mode is now mmMoveCanvas, so the
    // switch below stores the press point, and CanvasMouseUp restores SavedMouseMode.
    if (button == Qt::MiddleButton) {
        SavedMouseMode = MouseMode;
        SetMouseMode(mmMoveCanvas);
    }
    const QPoint device = view_->DevicePoint(at);
    TEditorDocument& doc = *doc_;
    // Whether the left button is dragging a handle, before this press sets the drag point.
    const bool dragging = DragPoint.X != NoPoint && DragHandle > 0 && doc.ActiveObject();
    // DragPoint is kept in document coordinates, from which later moves measure their offset.
    view_->SetCurrentPoint(DragPoint = view_->Context().UnmapPoint({device.x(), device.y()}));
    TDiagramLayer& layer = doc.GetActiveLayer();
    switch (MouseMode) {
        case mmZoom:
            suppressMenu_ = true;
            // Left zooms in and right zooms out around the pointer; the menu is suppressed so the
            // right click does not open it.
            if (button == Qt::LeftButton || button == Qt::RightButton) view_->ZoomAt(view_->CurrentPoint(), button == Qt::LeftButton);
            return;
        case mmMoveCanvas: PressPoint = device; return;
        case mmDraw: {
            // Drawing starts with the left button; the right one opens the menu.
            if (button != Qt::LeftButton || !DrawClass) return;
            view_->SetShowLinkPoints(true);
            layer.ClearSelection();
            view_->Invalidate();
            view_->Flush();
            // The new object starts at zero size at the pointer and becomes the active object. The
            // mode returns to editing, so the rest of the gesture is an ordinary handle drag.
            std::unique_ptr<TBaseObject> created = DrawClass();
            TBaseObject* object = created.get();
            object->P1 = object->P2 = view_->CurrentPoint();
            layer.Add(std::move(created));
            doc.SetActiveObject(object);
            SetMouseMode(mmEdit);
            view_->SetShowLinkPoints(true);
            DragHandle = 1;
            view_->DeferFlush();
            DragChanged = false;
            // The synthetic move drags handle 1, so a connector's start can snap to a link point
            // under the pointer before the drag switches to the far handle.
            CanvasMouseMove(Qt::LeftButton, shift, at);
            // Even a click without movement has made an object.
            DragChanged = true;
            const bool box = dynamic_cast<TShapeObject*>(object) || typeid(*object) == typeid(TTextObject);
            // Later moves drag handle 4 for shapes and text objects and handle 2, the end point,
            // for lines.
            DragHandle = box ? 4 : 2;
            return;
        }
        case mmEdit: break;
    }
    if (leftRight) {
        if (!dragging) return;
        const std::uint32_t now = Clock ? Clock() : MonotonicMilliseconds();
        // Chord presses within 99 ms of the last accepted one count as bounces. The unsigned
        // difference survives the counter wrapping: a last time of 4294967290 and a now of 5 give
        // 11, which is ignored.
        if (std::uint32_t(now - LastRightClickTime) <= 99) return;
        LastRightClickTime = now;
        if (auto* curve = dynamic_cast<TCurveLineObject*>(doc.ActiveObject())) {
            // A chord on a curve inserts a point; dragging carries on with the handle InsertPoint
            // returns.
            DragHandle = curve->InsertPoint(DragHandle);
            doc.RecordChange("add point");
            // The step holds the drag so far; the release records only later moves.
            DragChanged = false;
            return;
        }
        auto* line = dynamic_cast<TBaseConnectorObject*>(doc.ActiveObject());
        // Only an end handle of a connector with distinct end points can be detached or branched.
        if (!line || line->P1 == line->P2 || (DragHandle != 1 && DragHandle != 2)) return;
        // A chord on an attached end frees that end and leaves it on the current drag.
        if (line->EndLink(DragHandle).Attached()) {
            line->DetachEnd(DragHandle);
            DragChanged = true;
            view_->Invalidate();
            return;
        }
        // Any movement so far is recorded before the branch, so that it and the new line become
        // separate steps.
        if (DragChanged) doc.RecordChange("move");
        layer.ClearSelection();
        view_->Invalidate();
        view_->Flush();
        // The clone starts at the dragged end, and the original's property for that end is set to
        // 0. The clone's end 1 is attached to the original at link point 0 for handle 1 or 1 for
        // handle 2.
        std::unique_ptr<TBaseObject> copy = line->Clone();
        auto* next = static_cast<TBaseConnectorObject*>(copy.get());
        layer.Add(std::move(copy));
        if (DragHandle == 1) {
            next->P1 = line->P1;
            line->SetProperty(piLineStart, std::int32_t(0));
        } else {
            next->P1 = line->P2;
            line->SetProperty(piLineEnd, std::int32_t(0));
        }
        next->AttachEnd(1, *line, DragHandle == 1 ? 0 : 1);
        // Grid spacing is kept at 1 or more so the division cannot be by zero. With GridX 10 and a
        // pointer at X 47, lround(4.7) is 5 and P2.X becomes 50.
        const std::int32_t gridX = std::max(1, options_.GridX), gridY = std::max(1, options_.GridY);
        next->P2 = {std::int32_t(std::lround(double(view_->CurrentPoint().X) / gridX) * gridX),
                    std::int32_t(std::lround(double(view_->CurrentPoint().Y) / gridY) * gridY)};
        doc.SetActiveObject(next);
        // The drag moves to the clone's free end, and DragChanged makes the release record it.
        DragHandle = 2;
        DragChanged = true;
        view_->Invalidate();
        return;
    }
    const THit hit = view_->HitUnder(at);
    // A press on empty canvas turns off dragging, and with the left button starts a rubber band at
    // the device point.
    if (hit.Empty()) {
        DragPoint.X = NoPoint;
        if (button == Qt::LeftButton) {
            PressPoint = BandCorner = device;
            ExposeBand(*view_->DrawingArea(), PressPoint, BandCorner);
        }
        return;
    }
    DragChanged = false;
    TBaseObject& object = layer.Object(hit.Index);
    // Shift-click changes the object's selection without starting a drag. When an object is
    // deselected, the last still-selected object becomes active.
    if (shift & Qt::ShiftModifier) {
        if (object.Selected) {
            object.Selected = false;
            doc.SetActiveObject(layer.LastSelected());
        } else {
            doc.SetActiveObject(&object);
        }
        view_->Invalidate();
        DragPoint.X = NoPoint;
    } else if (button == Qt::RightButton) {
        DragPoint.X = NoPoint;
        // A right click keeps the current selection if the object is part of it, so the context
        // menu acts on the whole selection.
        if (!object.Selected) layer.ClearSelection();
        doc.SetActiveObject(&object);
        DragHandle = 0;
        view_->Invalidate();
    } else if (button == Qt::LeftButton) {
        DragHandle = hit.Handle;
        // Dragging a handle, or pressing on an unselected object, leaves only this object
        // selected. Pressing the body of a selected object keeps the group so that all of it
        // moves.
        if (DragHandle != 0 || !object.Selected) layer.ClearSelection();
        doc.SetActiveObject(&object);
        view_->Invalidate();
    } else {
        DragPoint.X = NoPoint;
    }
}

// Looks for the nearest link point of another object near the pointer and attaches the dragged
// connector end to it. On success, delta holds the document offset from DragPoint to that point.
bool TMainForm::SnapToLinkPoint(QPoint at, TPoint& delta) {
    TBaseObject* active = doc_->ActiveObject();
    auto* line = dynamic_cast<TBaseConnectorObject*>(active);
    if (!line) return false;
    TDiagramLayer& layer = doc_->GetActiveLayer();
    const QPoint c = view_->DevicePoint(at);
    // Squared device-pixel distance must stay under 32: dx 3, dy 4 gives 25 and is accepted, while
    // dx 4, dy 4 gives 32 and is rejected.
    std::int64_t best = 32;
    TBaseObject* target = nullptr;
    int point = -1;
    THit previous;
    // Scans the hit bitmap 4 pixels each way around the pointer, clamped to the bitmap's edges, to
    // find candidate objects.
    for (int y = std::max(0, c.y() - 4); y <= std::min(view_->HitBitmap()->Height() - 1, c.y() + 4); ++y)
        for (int x = std::max(0, c.x() - 4); x <= std::min(view_->HitBitmap()->Width() - 1, c.x() + 4); ++x) {
            const THit hit = view_->HitBitmap()->HitAt(x, y);
            // Neighbouring pixels usually hit the same object, so a hit equal to the one before it
            // is skipped.
            if (hit == previous) continue;
            previous = hit;
            if (hit.Empty() || hit.Index >= layer.Count()) continue;
            TBaseObject& candidate = layer.Object(hit.Index);
            if (&candidate == active) continue;
            for (std::size_t k = 0; k < candidate.LinkPoints.size(); ++k) {
                const TPoint documentPoint = candidate.LinkPointPosition(k);
                const TPoint p = view_->Context().MapPoint(documentPoint);
                const std::int64_t dx = p.X - c.x(), dy = p.Y - c.y();
                if (dx * dx + dy * dy >= best) continue;
                best = dx * dx + dy * dy;
                target = &candidate;
                point = int(k);
                delta = {documentPoint.X - DragPoint.X, documentPoint.Y - DragPoint.Y};
            }
        }
    if (!target) return false;
    // Dropped on a connector's end that sits on an object: attach to that object instead.
    if (target->IsConnector() && point < 2) {
        const TLinkEnd& end = target->LinkEnds()[size_t(point)];
        if (end.Attached() && !end.Object->IsConnector()) {
            point = end.LinkPoint;
            target = end.Object;
        }
    }
    // DragHandle is 1 or 2 here, so this attaches the start or the end of the line.
    line->AttachEnd(DragHandle, *target, point);
    return true;
}

void TMainForm::CanvasMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint at) {
    if (view_->IsDirty()) view_->Flush();
    const QPoint device = view_->DevicePoint(at);
    view_->SetCurrentPoint(view_->Context().UnmapPoint({device.x(), device.y()}));
    TEditorDocument& doc = *doc_;
    TDiagramLayer& layer = doc.GetActiveLayer();
    // Panning scrolls by the pointer's movement since the last event, then resets the reference,
    // so each move scrolls only by its own step.
    if (MouseMode == mmMoveCanvas && (buttons & (Qt::LeftButton | Qt::MiddleButton)) && PressPoint.x() != NoPoint) {
        view_->ScrollBy(PressPoint.x() - device.x(), PressPoint.y() - device.y());
        PressPoint = device;
    } else if (MouseMode == mmEdit && (buttons & Qt::LeftButton)) {
        if (PressPoint.x() != NoPoint) {
            // The band's old rectangle is exposed before the corner moves and the new one after,
            // so both the area left behind and the area now covered get repainted.
            ExposeBand(*view_->DrawingArea(), PressPoint, BandCorner);
            BandCorner = device;
            ExposeBand(*view_->DrawingArea(), PressPoint, BandCorner);
        } else if (DragPoint.X != NoPoint && doc.ActiveObject()) {
            TPoint delta{};
            // Only what moves is repainted, unless the link points come up or copies are made.
            bool partial = view_->ShowLinkPoints();
            // Built before anything moves; its Area is read after the move, to limit the repaint.
            const TMoveDamage damage(layer, view_->Context(), doc.Document().ObjectShadows);
            const bool snapped = (DragHandle == 1 || DragHandle == 2) && doc.ActiveObject()->IsConnector() &&
                                 SnapToLinkPoint(at, delta);
            if (!snapped) {
                // Only the first move of a body drag with Ctrl copies the selection; later moves
                // drag the copies already made.
                if (!DragChanged && DragHandle == 0 && (shift & Qt::ControlModifier)) {
                    // Ctrl-drag: the copies are dragged, the originals stay.
                    TMemStream stream;
                    layer.SaveSelection(stream);
                    stream.SetPosition(0);
                    layer.ClearSelection();
                    layer.AppendSelection(stream);
                    doc.SetActiveObject(&layer.Object(layer.Count() - 1));
                    DragChanged = true;
                    partial = false;
                }
                // Alt drops the grid to 1×1; Shift asks for symmetric and Ctrl for square
                // snapping.
                const TPoint grid = shift & Qt::AltModifier ? TPoint{1, 1} : TPoint{options_.GridX, options_.GridY};
                const int snap = (shift & Qt::ShiftModifier ? snapSymmetric : 0) |
                                 (shift & Qt::ControlModifier ? snapSquare : 0);
                layer.MoveSelected(view_->CurrentPoint().X - DragPoint.X, view_->CurrentPoint().Y - DragPoint.Y, delta, snap, grid,
                                   DragHandle);
            }
            // MoveSelected reports the move it applied in delta, and DragPoint is advanced by that
            // amount. Later moves are measured from where the objects actually are, and a move
            // that changes nothing repaints nothing.
            if (delta.X != 0 || delta.Y != 0) {
                DragPoint.X += delta.X;
                DragPoint.Y += delta.Y;
                view_->SetShowLinkPoints(true);
                // A snap attaches the end and may change what is drawn at the link points, so it
                // repaints the whole view.
                if (partial && !snapped) view_->InvalidateRect(damage.Area());
                else view_->Invalidate();
                DragChanged = true;
            }
        }
    } else if (MouseMode == mmEdit && !(buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) {
        // With no button held, hovering only updates the cursor, the name shown and the tooltip.
        UpdateHoverTexts(at);
    }
    SetStatusPosition();
    if (TBaseObject* active = doc.ActiveObject(); DragChanged && active) {
        // Where the comma is the decimal point, a semicolon separates the two values so the
        // numbers stay readable.
        const QString separator = QLocale().decimalPoint() == "," ? ";" : ",";
        const QString name = QString::fromStdString(active->Name);
        if (auto* line = dynamic_cast<TStraightLineObject*>(active)) {
            // LineAngle is converted from radians to degrees and shown with one decimal.
            statusPanels_[0]->setText(name + " (L=" + FormatLength(line->LineLength()) + separator + " A=" +
                                      QLocale().toString(line->LineAngle() * 180 / std::numbers::pi, 'f', 1) +
                                      "\u00b0)");
        } else if (dynamic_cast<TRectangleObject*>(active)) {
            statusPanels_[0]->setText(name + " (W=" + FormatLength(std::abs(double(active->Width()))) +
                                      separator + " H=" + FormatLength(std::abs(double(active->Height()))) +
                                      ")");
        }
    }
}

QString TMainForm::FormatLength(double units) const {
    const TDisplayUnit& unit = DisplayUnitOf(options_.DisplayUnits);
    // The number of decimals is the count of characters after '.' in the unit's format: "0.00"
    // gives 2, and a format without '.' gives 0.
    const char* point = std::strchr(unit.NumberFormat, '.');
    const int decimals = point ? int(std::strlen(point + 1)) : 0;
    // Document units are divided by the units per display unit before formatting, and the unit's
    // suffix is appended.
    return QLocale().toString(units / unit.UnitsPerDisplayUnit, 'f', decimals) + unit.Suffix;
}

void TMainForm::SetStatusPosition() {
    statusPanels_[3]->setText("x=" + FormatLength(view_->CurrentPoint().X) + "  y=" + FormatLength(view_->CurrentPoint().Y));
}

void TMainForm::UpdateHoverTexts(QPoint at) {
    const THit hit = view_->HitUnder(at);
    // With Shift held the cursor stays an arrow, showing that a click only changes the selection,
    // but the name and tooltip are still updated.
    if (hit.Empty() || (QApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        view_->DrawingArea()->setCursor(Qt::ArrowCursor);
        if (hit.Empty()) {
            statusPanels_[0]->clear();
            view_->DrawingArea()->setToolTip({});
            return;
        }
    }
    const TBaseObject& object = doc_->GetActiveLayer().Object(hit.Index);
    if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier))
        view_->DrawingArea()->setCursor(HoverCursor(object, hit.Handle));
    statusPanels_[0]->setText(QString::fromStdString(object.Name));
    // The tooltip shows the object's link target, the same text a double-click follows.
    view_->DrawingArea()->setToolTip(QString::fromStdString(object.GetLinkTarget()));
}

void TMainForm::CanvasMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint) {
    // Releasing the middle button ends the temporary pan and restores the mode saved on press.
    if (button == Qt::MiddleButton) {
        PressPoint.setX(NoPoint);
        SetMouseMode(SavedMouseMode);
        return;
    }
    // Releasing the right button of a chord leaves the left-button drag running.
    if (button == Qt::RightButton && (buttons & Qt::LeftButton)) return;
    DragPoint.X = NoPoint;
    TEditorDocument& doc = *doc_;
    TDiagramLayer& layer = doc.GetActiveLayer();
    if (button == Qt::LeftButton && MouseMode == mmEdit) {
        if (PressPoint.x() != NoPoint) {
            if (view_->IsDirty()) view_->Flush();
            // Built before the selection is cleared, so the repaint covers both the old selection
            // and the new one.
            const TSelectionDamage damage(layer);
            if (!(shift & Qt::ShiftModifier)) layer.ClearSelection();
            // The band is normalized so it can be dragged out in any direction.
            const TRect band{std::min(PressPoint.x(), BandCorner.x()), std::min(PressPoint.y(), BandCorner.y()),
                             std::max(PressPoint.x(), BandCorner.x()), std::max(PressPoint.y(), BandCorner.y())};
            TBaseObject* last = layer.SelectInRect(band, *view_->HitBitmap(), view_->Context());
            // With Shift and nothing new in the band, the current active object stays; otherwise
            // the last object selected becomes active, or none.
            doc.SetActiveObject(last || !(shift & Qt::ShiftModifier) ? last : doc.ActiveObject(), false);
            view_->InvalidateRect(damage.Area(view_->Context()));
        } else if (DragChanged) {
            // A finished drag commits any rotation and becomes one undo step.
            layer.CommitRotationSelected();
            DragChanged = false;
            doc.RecordChange("move");
            // A text object just drawn gets its text at once.
            if (auto* text = dynamic_cast<TTextObject*>(doc.ActiveObject()); text && text->TakeIsNew()) objects_->EditSelectedText();
        }
        if (view_->ShowLinkPoints()) {
            view_->SetShowLinkPoints(false);
            view_->Invalidate();
        }
    }
    // Erases the band from the screen whether or not the release selected with it.
    if (PressPoint.x() != NoPoint) {
        ExposeBand(*view_->DrawingArea(), PressPoint, BandCorner);
        PressPoint.setX(NoPoint);
    }
    // Focus returns to the form so that keys reach keyPressEvent after a click.
    setFocus();
}

void TMainForm::PaintBand(QPainter& painter) {
    if (PressPoint.x() == NoPoint || MouseMode != mmEdit) return;
    const double ratio = view_->DevicePixelRatio();
    // Band corners are in device pixels and are divided by the pixel ratio for the painter. Adding
    // 1 to the maxima makes the far corner pixel part of the band.
    const QRectF band(QPointF(std::min(PressPoint.x(), BandCorner.x()), std::min(PressPoint.y(), BandCorner.y())) / ratio,
                      QPointF(std::max(PressPoint.x(), BandCorner.x()) + 1, std::max(PressPoint.y(), BandCorner.y()) + 1) / ratio);
    // Width 0 makes a cosmetic pen, one device pixel wide at any scale.
    QPen pen(Qt::black, 0, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band.adjusted(0, 0, -1 / ratio, -1 / ratio));
}

void TMainForm::CanvasDoubleClick() {
    // Actions are refreshed first so that isEnabled below reflects the current selection.
    if (ActionsDirty) UpdateActions();
    auto* text = dynamic_cast<TTextObject*>(doc_->ActiveObject());
    if (!doc_->ActiveObject()) return;
    // Only text objects can carry a link; any other object opens its properties.
    const std::optional<std::string> target = text ? ActionLinkTarget(text->Text) : std::nullopt;
    if (!target) {
        QAction* command = Action(text ? "EditTextAction" : "PropertiesAction");
        if (command->isEnabled()) command->trigger();
        return;
    }
    FollowLink(QString::fromStdString(*target).trimmed());
}

void TMainForm::FollowLink(const QString& target) {
    if (target.isEmpty()) return;
    bool isNumber = false;
    // A whole number is a 1-based page, clamped to the document: "0" goes to the first page, and
    // "99" in a five-page document to the last.
    const int page = target.toInt(&isNumber);
    if (isNumber) {
        doc_->SetActivePage(std::clamp(page - 1, 0, doc_->Document().Count() - 1));
        return;
    }
    const QString folder = doc_->HasFile() ? QFileInfo(doc_->FileName()).absolutePath() : QString();
    const QUrl url(target);
    // A scheme of more than one character is needed, so a Windows path such as C:\x, whose scheme
    // is "c", is taken as a file.
    const bool web = url.isValid() && url.scheme().size() > 1;
    // Relative paths are resolved against the document's folder, or the current directory when the
    // document has no file.
    const QString path = web ? QString() : QFileInfo(QDir(folder.isEmpty() ? QDir::currentPath() : folder), target).absoluteFilePath();
    // A QYD file already open in this or another instance is brought forward rather than opened
    // again.
    if (!web && QFileInfo(path).suffix().toUpper() == "QYD") {
        if (RaiseIfShowing(path) || TInstanceServer::AskOthersToRaise(path)) return;
    }
    // The system's handler opens it; nothing is run through a shell.
    if (!QDesktopServices::openUrl(web ? url : QUrl::fromLocalFile(path)))
        ShowMessageBox(QString("Cannot open %1").arg(target), TMessageType::Error, Buttons({TMessageButton::OK}));
}

void TMainForm::ZoomStep(bool in) {
    // No keyboard zoom while a mouse button is held, as a drag would still be in progress.
    if (heldButtons_ != Qt::NoButton || doc_->ActivePage() < 0) return;
    view_->ZoomAt(view_->CurrentPoint(), in);
}

void TMainForm::Nudge(int dx, int dy, bool fine) {
    std::int32_t stepX = options_.GridX, stepY = options_.GridY;
    // Fine steps, or a grid of 1 or less, move by the document distance of one screen pixel:
    // ScaleX 0.5 gives Round(2), a step of 2.
    if (fine || stepX <= 1) stepX = Round(1 / view_->Context().ScaleX);
    if (fine || stepY <= 1) stepY = Round(1 / view_->Context().ScaleY);
    doc_->Nudge(dx * stepX, dy * stepY);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    TEditorDocument& doc = *doc_;
    // Without an active page all keys go to the default handling.
    if (doc.ActivePage() < 0) return QMainWindow::keyPressEvent(event);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool fine = event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier);
    bool handled = true;
    RunReportingExceptions(*this, [&] {
        switch (event->key()) {
            case Qt::Key_Escape:
                // Escape first leaves a tool mode; only in edit mode does it clear the selection.
                if (MouseMode != mmEdit) {
                    SetMouseMode(mmEdit);
                } else {
                    doc.ClearSelection();
                }
                break;
            case Qt::Key_Space:
                // Holding Space pans until it is released; auto-repeats are ignored so the saved
                // mode is not overwritten with mmMoveCanvas.
                if (!event->isAutoRepeat() && MouseMode != mmMoveCanvas) {
                    SavedMouseMode = MouseMode;
                    SetMouseMode(mmMoveCanvas);
                }
                break;
            case Qt::Key_PageUp:
                if (doc.ActivePage() > 0) doc.SetActivePage(doc.ActivePage() - 1);
                break;
            case Qt::Key_PageDown:
                if (doc.ActivePage() + 1 < doc.Document().Count()) doc.SetActivePage(doc.ActivePage() + 1);
                break;
            case Qt::Key_Home:
                if (ctrl) doc.SetActivePage(0);
                else handled = false;
                break;
            case Qt::Key_End:
                if (ctrl) doc.SetActivePage(doc.Document().Count() - 1);
                else handled = false;
                break;
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const int dx = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
                const int dy = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
                // Ctrl+arrow nudges the selection; a plain arrow scrolls the view by one
                // scroll-bar step.
                if (ctrl) {
                    Nudge(dx, dy, fine);
                } else {
                    view_->HorzScrollBar()->setValue(view_->HorzScrollBar()->value() + dx * view_->HorzScrollBar()->singleStep());
                    view_->VertScrollBar()->setValue(view_->VertScrollBar()->value() + dy * view_->VertScrollBar()->singleStep());
                }
                break;
            }
            case Qt::Key_Plus:
            case Qt::Key_Equal: ZoomStep(true); break;
            case Qt::Key_Minus: ZoomStep(false); break;
            case Qt::Key_F10:
            case Qt::Key_Menu:
                if (ActionsDirty) UpdateActions();
                OpenCommandSearch(this, Commands(), QChar(), event->modifiers());
                break;
            default:
                // A typed letter or digit starts the command search with it.
                handled = false;
                if (event->text().size() == 1) {
                    if (ActionsDirty) UpdateActions();
                    // The search reports whether it took the character; if it did not, the key
                    // goes on to the default handling.
                    handled = OpenCommandSearch(this, Commands(), event->text().front(), event->modifiers());
                }
        }
    });
    if (!handled) QMainWindow::keyPressEvent(event);
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && MouseMode == mmMoveCanvas) {
        SetMouseMode(SavedMouseMode);
        return;
    }
    // Releasing Ctrl ends the nudge that Ctrl+arrow keys started.
    if (event->key() == Qt::Key_Control) RunReportingExceptions(*this, [this] { doc_->FinishNudge(); });
    QMainWindow::keyReleaseEvent(event);
}

void TMainForm::RouteWheel() {
    // On the application, as the widget under the pointer would take the wheel for itself.
    class TWheelFilter : public QObject {
    public:
        explicit TWheelFilter(TMainForm& form) : form_(form) {}
        // Only wheel events on widgets inside this form are taken; returning true consumes the
        // event so the widget never sees it.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Wheel) return false;
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || widget->window() != &form_) return false;
            auto* wheel = static_cast<QWheelEvent*>(event);
            bool handled = false;
            RunReportingExceptions(form_, [&] {
                // The global position is mapped into form coordinates, which MouseWheel compares
                // with the toolbar and the palette.
                handled = form_.MouseWheel(wheel->modifiers(), wheel->angleDelta().y(),
                                           form_.mapFromGlobal(wheel->globalPosition().toPoint()));
            });
            return handled;
        }

    private:
        TMainForm& form_;
    };
    wheelFilter_ = std::make_unique<TWheelFilter>(*this);
    qApp->installEventFilter(wheelFilter_.get());
}

int TMainForm::WheelNotches(int delta) {
    // Fine-grained wheels add up to whole notches; turning back starts a new sum.
    if ((wheelRest_ > 0 && delta < 0) || (wheelRest_ < 0 && delta > 0)) wheelRest_ = 0;
    wheelRest_ += delta;
    // A notch is 120 units. Integer division truncates toward zero, so the rest keeps the sign:
    // three deltas of 40 give one notch on the third, and -250 gives -2 notches with -10 left
    // over.
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    return notches;
}

bool TMainForm::MouseWheel(Qt::KeyboardModifiers shift, int delta, QPoint windowPoint) {
    if (treePanel_->hasFocus() || doc_->ActivePage() < 0) return false;
    if (delta == 0) return true;  // horizontal wheels do nothing here
    const QToolBar* toolbar = findChild<QToolBar*>("Toolbar");
    // Below the toolbar, or when there is no toolbar, Ctrl zooms and the wheel otherwise scrolls.
    if (!toolbar || windowPoint.y() > toolbar->geometry().bottom()) {
        if (shift & Qt::ControlModifier) {
            const int notches = WheelNotches(delta);
            for (int s = 0; s < std::abs(notches); ++s) ZoomStep(notches > 0);
            return true;
        }
        // Right of the palette box's left edge the palette scrolls; left of it the canvas does.
        QScrollBar* bar = windowPoint.x() >= palette_->PaletteBox()->mapTo(this, QPoint(0, 0)).x()
                              ? palette_->PaletteBox()->verticalScrollBar()
                              : view_->VertScrollBar();
        // Half the delta is scrolled, so one 120-unit notch moves the bar by 60, and turning the
        // wheel up lowers the value.
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    // Over the toolbar the control under the pointer decides.
    QWidget* under = childAt(windowPoint);
    // Hidden or disabled controls swallow the turn, so the wheel is never passed to another
    // widget.
    if (!under || !under->isVisible() || !under->isEnabled()) return true;
    const int notches = WheelNotches(delta);
    if (under == zoomBox_ || zoomBox_->isAncestorOf(under) || under == toolbar->widgetForAction(Action("ZoomAction"))) {
        // The zoom box steps through its items from the item its text names.
        if (zoomBox_->itemText(zoomBox_->currentIndex()) != zoomBox_->currentText())
            if (const int named = zoomBox_->findText(zoomBox_->currentText()); named >= 0) zoomBox_->setCurrentIndex(named);
        zoomBox_->setFocus();
        // Turning up moves to a lower index; the index is clamped to the list, and nothing is
        // applied if it does not change.
        const int index = std::clamp(zoomBox_->currentIndex() - notches, 0, zoomBox_->count() - 1);
        if (notches != 0 && index != zoomBox_->currentIndex()) {
            zoomBox_->setCurrentIndex(index);
            ApplyZoomBox();
        }
        return true;
    }
    const QVariant style = under->property("styleProperty");
    // Only controls tagged with a style property take wheel turns, and text colour is excluded;
    // any other control swallows the turn.
    if (!style.isValid() || style.toInt() == piTextColor) return true;
    // Each notch applies one ±120 step to the style, matching one wheel notch.
    for (int s = 0; s < std::abs(notches); ++s) objects_->ExecuteStyle(style.toInt(), notches > 0 ? 120 : -120);
    return true;
}

}  // namespace quillary
