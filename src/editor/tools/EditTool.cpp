/*
 * Implements the edit tool: selecting by click, Shift-click and rubber band, dragging whole
 * selections or single handles, Ctrl-drag copies, chaining line segments and snapping connector
 * ends onto link points. dragPoint_ holds the document point the drag has reached, with X at
 * NoPoint while nothing drags; dragHandle_ is the grabbed handle, 0 for the whole selection;
 * dragChanged_ marks a move not yet recorded. The band lives in bandPress_ and bandCorner_, device
 * pixels of the hit bitmap, with bandPress_ X at NoPoint while no band is open. TCanvasTools calls
 * Restart before each press, and a left release records the change.
 */
#include "editor/tools/EditTool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include <QApplication>
#include <QLocale>
#include <QPainter>

#include "document/DiagramContainer.h"
#include "editor/CanvasDamage.h"
#include "editor/CanvasView.h"
#include "editor/DrawingArea.h"
#include "editor/EditorDocument.h"
#include "editor/PropertyValues.h"
#include "editor/ToolPointers.h"
#include "editor/tools/CanvasTools.h"
#include "foundation/MemStream.h"
#include "objects/Connectors.h"
#include "objects/CurveLineObject.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"

namespace quillary {
namespace {

constexpr int CurveKind = 11;

QCursor HoverCursor(const TBaseObject& object, int handle, qreal devicePixelRatio) {
    if (object.ObjectKind() == CurveKind && handle >= 1) return ToolPointer(TToolPointer::CurvePoint, devicePixelRatio);
    // Handles from 10 up get the plain arrow; 1, 4 and any other number not listed fall to the
    // diagonal default.
    if (handle >= 10) return Qt::ArrowCursor;
    switch (handle) {
        case 0: return Qt::SizeAllCursor;
        case 2:
        case 3: return Qt::SizeBDiagCursor;
        case 5:
        case 6: return Qt::SizeVerCursor;
        case 7:
        case 8: return Qt::SizeHorCursor;
        case 9: return ToolPointer(TToolPointer::Rotate, devicePixelRatio);
        default: return Qt::SizeFDiagCursor;
    }
}

// The system's millisecond counter (since boot, wrapping), so that the first left+right
// click of a run is not taken for a bounce of a click at time 0.
std::uint32_t MonotonicMilliseconds() {
    // Truncated to 32 bits; differences taken in unsigned arithmetic stay right across the wrap.
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

}  // namespace

QString FormatLength(double units, std::int32_t displayUnits) {
    const TDisplayUnit& unit = DisplayUnitOf(displayUnits);
    const char* point = std::strchr(unit.NumberFormat, '.');
    // The decimals come from the unit's number format: "0.00" gives 2, and a format without a
    // point gives 0.
    const int decimals = point ? int(std::strlen(point + 1)) : 0;
    return QLocale().toString(units / unit.UnitsPerDisplayUnit, 'f', decimals) + unit.Suffix;
}

TEditTool::TEditTool(TEditorDocument& document, TCanvasView& view, const TEditorOptions& options, TCanvasTools& tools)
    : doc_(document), view_(view), options_(options), tools_(tools) {}

void TEditTool::Restart(TPoint point) {
    // Evaluated from the previous press: true when it grabbed a handle other than the body of an
    // active object, which a chaining right click then relies on.
    dragging_ = dragPoint_.X != NoPoint && dragHandle_ > 0 && doc_.ActiveObject();
    dragPoint_ = point;
}

void TEditTool::CancelDrag() {
    dragPoint_.X = NoPoint;
    dragChanged_ = false;
}

void TEditTool::Deactivate() { EndBand(); }

void TEditTool::MousePressed(const TToolEvent& event) {
    // A right press while the left drags chains only if the left press took a handle; the press
    // itself changes no selection.
    if (event.Button == Qt::RightButton && (event.Buttons & Qt::LeftButton)) {
        if (dragging_) ChainOrAddPoint();
        return;
    }
    TDiagramLayer& layer = doc_.GetActiveLayer();
    const THit hit = view_.HitUnder(event.At);
    if (hit.Empty()) {
        dragPoint_.X = NoPoint;
        if (event.Button == Qt::LeftButton) {
            // The band starts at this device pixel, and its area is exposed so that PaintOverlay
            // draws it.
            bandPress_ = bandCorner_ = view_.DevicePoint(event.At);
            ExposeBand(*view_.DrawingArea(), bandPress_, bandCorner_);
        }
        return;
    }
    dragChanged_ = false;
    TBaseObject& object = layer.Object(hit.Index);
    if (event.Modifiers & Qt::ShiftModifier) {
        // Shift toggles: removing the object passes the active role to the last selected one, and
        // no drag starts either way.
        if (object.Selected) {
            object.Selected = false;
            doc_.SetActiveObject(layer.LastSelected());
        } else {
            doc_.SetActiveObject(&object);
        }
        view_.Invalidate();
        dragPoint_.X = NoPoint;
    } else if (event.Button == Qt::RightButton) {
        dragPoint_.X = NoPoint;
        // A right press keeps a multi-selection that contains the object.
        if (!object.Selected) layer.ClearSelection();
        doc_.SetActiveObject(&object);
        dragHandle_ = 0;
        view_.Invalidate();
    } else if (event.Button == Qt::LeftButton) {
        dragHandle_ = hit.Handle;
        // Grabbing the body of a selected object keeps the others selected so they move together;
        // a handle or an unselected object starts a single selection.
        if (dragHandle_ != 0 || !object.Selected) layer.ClearSelection();
        doc_.SetActiveObject(&object);
        view_.Invalidate();
    } else {
        dragPoint_.X = NoPoint;
    }
}

// The right button while the left one drags a handle: a curve gets a point, a free line
// end chains a new segment, an attached end comes free.
void TEditTool::ChainOrAddPoint() {
    const std::uint32_t now = Clock ? Clock() : MonotonicMilliseconds();
    // Presses within 99 ms of the last one are taken as bounces: last at 1000, now at 1050 gives
    // 50, ignored.
    if (std::uint32_t(now - LastRightClickTime) <= 99) return;
    LastRightClickTime = now;
    TDiagramLayer& layer = doc_.GetActiveLayer();
    if (auto* curve = dynamic_cast<TCurveLineObject*>(doc_.ActiveObject())) {
        // The drag goes on with the inserted point's handle.
        dragHandle_ = curve->InsertPoint(dragHandle_);
        doc_.RecordChange("add point");
        // The step holds the drag so far; the release records only later moves.
        dragChanged_ = false;
        return;
    }
    auto* line = dynamic_cast<TBaseConnectorObject*>(doc_.ActiveObject());
    // Chaining needs a connector of nonzero length grabbed by one of its ends, 1 or 2.
    if (!line || line->P1 == line->P2 || (dragHandle_ != 1 && dragHandle_ != 2)) return;
    if (line->EndLink(dragHandle_).Attached()) {
        line->DetachEnd(dragHandle_);
        dragChanged_ = true;
        view_.Invalidate();
        return;
    }
    // A move made before the chain gets its own undo step first.
    if (dragChanged_) doc_.RecordChange("move", false);
    layer.ClearSelection();
    view_.Invalidate();
    view_.Flush();
    std::unique_ptr<TBaseObject> copy = line->Clone();
    auto* next = static_cast<TBaseConnectorObject*>(copy.get());
    layer.Add(std::move(copy));
    if (dragHandle_ == 1) {
        // The new segment starts where the dragged end is, and that end's line-start or line-end
        // property on the old line is set to 0.
        next->P1 = line->P1;
        line->SetProperty(piLineStart, std::int32_t(0));
    } else {
        next->P1 = line->P2;
        line->SetProperty(piLineEnd, std::int32_t(0));
    }
    // End 1 of the new segment is tied to the old line's link point 0 for its start or 1 for its
    // end.
    next->AttachEnd(1, *line, dragHandle_ == 1 ? 0 : 1);
    const std::int32_t gridX = std::max(1, options_.GridX), gridY = std::max(1, options_.GridY);
    const TPoint current = view_.CurrentPoint();
    // Example: X 137 with a 20-unit grid: 137 / 20 = 6.85 rounds to 7, giving 140.
    next->P2 = {std::int32_t(std::lround(double(current.X) / gridX) * gridX),
                std::int32_t(std::lround(double(current.Y) / gridY) * gridY)};
    doc_.SetActiveObject(next);
    doc_.RefreshTree();
    // The left drag goes on with the new segment's free end.
    dragHandle_ = 2;
    dragChanged_ = true;
    view_.Invalidate();
}

void TEditTool::DragDrawnObject(const TToolEvent& event, int handle) {
    dragHandle_ = 1;
    // The new object shows with the next exposure; the drag needs no repaint first.
    view_.DeferFlush();
    dragChanged_ = false;
    // One synthetic left-button move runs the usual drag path on handle 1 from the snapped start
    // and updates the status position; the given handle takes over afterwards.
    tools_.MouseMoved(Qt::LeftButton, event.Modifiers, event.At);
    // Even a click without movement has made an object.
    dragChanged_ = true;
    dragHandle_ = handle;
}

bool TEditTool::SnapToLinkPoint(QPoint at, TPoint& delta) {
    TBaseObject* active = doc_.ActiveObject();
    auto* line = dynamic_cast<TBaseConnectorObject*>(active);
    if (!line) return false;
    TDiagramLayer& layer = doc_.GetActiveLayer();
    const THitBitmap& hits = *view_.HitBitmap();
    const QPoint c = view_.DevicePoint(at);
    // Squared device distance: a link point counts when closer than about 5.66 pixels, the square
    // root of 32.
    std::int64_t best = 32;
    TBaseObject* target = nullptr;
    int point = -1;
    THit previous;
    // Scans a 9 by 9 pixel square around the pointer, clipped to the hit bitmap.
    for (int y = std::max(0, c.y() - 4); y <= std::min(hits.Height() - 1, c.y() + 4); ++y)
        for (int x = std::max(0, c.x() - 4); x <= std::min(hits.Width() - 1, c.x() + 4); ++x) {
            const THit hit = hits.HitAt(x, y);
            // Runs of the same hit along a row are checked once; an object met again later is
            // checked again, which leaves the result unchanged since only a strictly closer point
            // replaces the best.
            if (hit == previous) continue;
            previous = hit;
            if (hit.Empty() || hit.Index >= layer.Count()) continue;
            TBaseObject& candidate = layer.Object(hit.Index);
            if (&candidate == active) continue;
            for (std::size_t k = 0; k < candidate.LinkPoints.size(); ++k) {
                const TPoint documentPoint = candidate.LinkPointPosition(k);
                const TPoint p = view_.Context().MapPoint(documentPoint);
                const std::int64_t dx = p.X - c.x(), dy = p.Y - c.y();
                if (dx * dx + dy * dy >= best) continue;
                best = dx * dx + dy * dy;
                target = &candidate;
                point = int(k);
                // The delta is what the drag point must move to reach the link point;
                // DragSelection adds it to dragPoint_.
                delta = {documentPoint.X - dragPoint_.X, documentPoint.Y - dragPoint_.Y};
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
    line->AttachEnd(dragHandle_, *target, point);
    return true;
}

void TEditTool::MouseMoved(const TToolEvent& event) {
    if (event.Buttons & Qt::LeftButton) {
        if (bandPress_.x() != NoPoint) {
            ExposeBand(*view_.DrawingArea(), bandPress_, bandCorner_);
            bandCorner_ = view_.DevicePoint(event.At);
            ExposeBand(*view_.DrawingArea(), bandPress_, bandCorner_);
        } else if (dragPoint_.X != NoPoint && doc_.ActiveObject()) {
            DragSelection(event);
        }
    } else if (!(event.Buttons & (Qt::RightButton | Qt::MiddleButton))) {
        UpdateHoverTexts(event.At);
    }
}

void TEditTool::DragSelection(const TToolEvent& event) {
    TDiagramLayer& layer = doc_.GetActiveLayer();
    const Qt::KeyboardModifiers shift = event.Modifiers;
    const TPoint current = view_.CurrentPoint();
    TPoint delta{};
    // Only what moves is repainted, unless the link points come up or copies are made.
    bool partial = view_.ShowLinkPoints();
    const TMoveDamage damage(layer, view_.Context(), doc_.Document().ObjectShadows);
    // Only connector ends, handles 1 and 2, snap to link points, and a snap replaces the grid
    // move.
    const bool snapped = (dragHandle_ == 1 || dragHandle_ == 2) && doc_.ActiveObject()->IsConnector() &&
                         SnapToLinkPoint(event.At, delta);
    if (!snapped) {
        // Only at the first move of a body drag: later moves drag the copies already made.
        if (!dragChanged_ && dragHandle_ == 0 && (shift & Qt::ControlModifier)) {
            // Ctrl-drag: the copies are dragged, the originals stay.
            TMemStream stream;
            layer.SaveSelection(stream);
            stream.SetPosition(0);
            layer.ClearSelection();
            layer.AppendSelection(stream);
            // The copies are appended last, so the last object becomes active.
            doc_.SetActiveObject(&layer.Object(layer.Count() - 1));
            dragChanged_ = true;
            partial = false;
            doc_.RefreshTree();
        }
        const TPoint grid = shift & Qt::AltModifier ? TPoint{1, 1} : TPoint{options_.GridX, options_.GridY};
        const int snap = (shift & Qt::ShiftModifier ? snapSymmetric : 0) | (shift & Qt::ControlModifier ? snapSquare : 0);
        // MoveSelected gets the offset from the drag point and reports in delta the move it made.
        layer.MoveSelected(current.X - dragPoint_.X, current.Y - dragPoint_.Y, delta, snap, grid, dragHandle_);
    }
    if (delta.X != 0 || delta.Y != 0) {
        // The drag point advances only by what was moved, so a move held back by the grid is
        // measured again from the same point.
        dragPoint_.X += delta.X;
        dragPoint_.Y += delta.Y;
        view_.SetShowLinkPoints(true);
        if (partial && !snapped) view_.InvalidateRect(damage.Area());
        else view_.Invalidate();
        dragChanged_ = true;
    }
}

void TEditTool::ShowDragMeasure() {
    const TBaseObject* active = doc_.ActiveObject();
    if (!dragChanged_ || !active) return;
    // A semicolon separates the values where the decimal point is a comma.
    const QString separator = QLocale().decimalPoint() == "," ? ";" : ",";
    const QString name = QString::fromStdString(active->Name);
    const std::int32_t units = options_.DisplayUnits;
    if (auto* line = dynamic_cast<const TStraightLineObject*>(active)) {
        tools_.ShowHint(name + " (L=" + FormatLength(line->LineLength(), units) + separator + " A=" +
                        QLocale().toString(line->LineAngle() * 180 / std::numbers::pi, 'f', 1) + "\u00b0)");
    } else if (dynamic_cast<const TRectangleObject*>(active)) {
        tools_.ShowHint(name + " (W=" + FormatLength(std::abs(double(active->Width())), units) + separator +
                        " H=" + FormatLength(std::abs(double(active->Height())), units) + ")");
    }
}

void TEditTool::UpdateHoverTexts(QPoint at) {
    TDrawingArea& area = *view_.DrawingArea();
    const THit hit = view_.HitUnder(at);
    // Shift-click toggles selection rather than grabbing handles, so with Shift the plain arrow
    // shows over objects too.
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (hit.Empty() || shift) {
        area.setCursor(Qt::ArrowCursor);
        if (hit.Empty()) {
            tools_.ShowHint({});
            area.setToolTip({});
            return;
        }
    }
    const TBaseObject& object = doc_.GetActiveLayer().Object(hit.Index);
    if (!shift) area.setCursor(HoverCursor(object, hit.Handle, area.devicePixelRatioF()));
    tools_.ShowHint(QString::fromStdString(object.Name));
    area.setToolTip(QString::fromStdString(object.GetLinkTarget()));
}

void TEditTool::MouseReleased(const TToolEvent& event) {
    if (event.Button == Qt::LeftButton) {
        TDiagramLayer& layer = doc_.GetActiveLayer();
        const Qt::KeyboardModifiers shift = event.Modifiers;
        if (bandPress_.x() != NoPoint) {
            if (view_.IsDirty()) view_.Flush();
            const TSelectionDamage damage(layer);
            if (!(shift & Qt::ShiftModifier)) layer.ClearSelection();
            const TRect band{std::min(bandPress_.x(), bandCorner_.x()), std::min(bandPress_.y(), bandCorner_.y()),
                             std::max(bandPress_.x(), bandCorner_.x()), std::max(bandPress_.y(), bandCorner_.y())};
            TBaseObject* last = layer.SelectInRect(band, *view_.HitBitmap(), view_.Context());
            // A Shift band that selected nothing keeps the active object; without Shift, the
            // active object is whatever the band selected last, or none.
            doc_.SetActiveObject(last || !(shift & Qt::ShiftModifier) ? last : doc_.ActiveObject(), false);
            view_.InvalidateRect(damage.Area(view_.Context()));
        } else if (dragChanged_) {
            // A finished drag commits any rotation and records one undo step; a freshly drawn text
            // object then asks for its text.
            layer.CommitRotationSelected();
            dragChanged_ = false;
            doc_.RecordChange("move", false);
            if (auto* text = dynamic_cast<TTextObject*>(doc_.ActiveObject()); text && text->TakeIsNew())
                emit tools_.TextDrawn();
        }
        if (view_.ShowLinkPoints()) {
            view_.SetShowLinkPoints(false);
            view_.Invalidate();
        }
    }
    // The release of any button closes a band still open.
    EndBand();
}

void TEditTool::EndBand() {
    if (bandPress_.x() == NoPoint) return;
    // Exposed once more so that the next paint, with no band, wipes it.
    ExposeBand(*view_.DrawingArea(), bandPress_, bandCorner_);
    bandPress_.setX(NoPoint);
}

bool TEditTool::KeyPressed(int key) {
    if (key != Qt::Key_Escape) return false;
    doc_.ClearSelection();
    return true;
}

void TEditTool::PaintOverlay(QPainter& painter) const {
    if (bandPress_.x() == NoPoint) return;
    const double ratio = view_.DevicePixelRatio();
    // Device pixels to logical: with ratio 2, a band from 10 to 20 covers 5 to 10.5, the +1 taking
    // in the last pixel.
    const QRectF band(QPointF(std::min(bandPress_.x(), bandCorner_.x()), std::min(bandPress_.y(), bandCorner_.y())) / ratio,
                      QPointF(std::max(bandPress_.x(), bandCorner_.x()) + 1, std::max(bandPress_.y(), bandCorner_.y()) + 1) /
                          ratio);
    QPen pen(Qt::black, 0, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The width-0 pen is cosmetic and one pixel wide; shrinking by one device pixel keeps the
    // right and bottom lines inside the band.
    painter.drawRect(band.adjusted(0, 0, -1 / ratio, -1 / ratio));
}

}  // namespace quillary
