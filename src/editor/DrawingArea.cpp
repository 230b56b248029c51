/*
 * Keeps a back buffer in device pixels that is rebuilt lazily: Invalidate and InvalidateRect only
 * mark it, and paintEvent flushes the marked part through Render, then copies the buffer to the
 * screen and draws Overlay on top. Mouse and drag events go straight to the owner's callbacks.
 */
#include "editor/DrawingArea.h"

#include <cmath>

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "services/ErrorReport.h"

namespace quillary {

TDrawingArea::TDrawingArea(QWidget* parent) : QWidget(parent) {
    // The buffer covers the whole widget on every paint, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

QSize TDrawingArea::DeviceSize() const {
    const double ratio = devicePixelRatioF();
    // Each side is rounded to the nearest device pixel: 101 logical pixels at ratio 1.5 give
    // 151.5, rounded to 152.
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

void TDrawingArea::Invalidate() {
    dirty_ = true;
    damage_ = {};
    update();
}

QRect TDrawingArea::LogicalRect(const QRect& deviceArea) const {
    const double ratio = devicePixelRatioF();
    const QRectF logical(deviceArea.x() / ratio, deviceArea.y() / ratio, deviceArea.width() / ratio,
                         deviceArea.height() / ratio);
    // Rounds outwards so every logical pixel touched is repainted: device (3,0,3,3) at ratio 2 is
    // (1.5,0,1.5,1.5), aligned to (1,0,2,2).
    return logical.toAlignedRect();
}

void TDrawingArea::InvalidateRect(const QRect& deviceArea) {
    if (dirty_) return;
    const QRect area = deviceArea.intersected(buffer_.rect());
    if (area.isEmpty()) return;
    // The damage is a single bounding rectangle, so two small distant areas rebuild everything
    // between them.
    damage_ |= area;
    update(LogicalRect(area));
}

void TDrawingArea::Expose(const QRect& deviceArea) { update(LogicalRect(deviceArea)); }

void TDrawingArea::Flush() {
    // At least 1×1, so a zero-sized widget still has a valid image.
    const QSize wanted = DeviceSize().expandedTo({1, 1});
    if (buffer_.size() != wanted) {
        buffer_ = QImage(wanted, QImage::Format_RGB32);
        // A new image has undefined contents, so all of it must be rendered.
        dirty_ = true;
    }
    if (!dirty_ && damage_.isEmpty()) return;
    const QRect area = dirty_ ? buffer_.rect() : damage_;
    dirty_ = false;
    damage_ = {};
    if (Render) Render(buffer_, area);
}

void TDrawingArea::paintEvent(QPaintEvent*) {
    // Errors from rendering are reported and the buffer is shown as it stands.
    RunReportingExceptions(*this, [this] { Flush(); });
    QImage view = buffer_;
    // The ratio goes on a copy so Render keeps getting the buffer at ratio 1, while the painter
    // draws it at logical size.
    view.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), view);
    if (Overlay) Overlay(painter);
}

void TDrawingArea::mousePressEvent(QMouseEvent* event) {
    if (Mouse) Mouse(event);
}

void TDrawingArea::mouseMoveEvent(QMouseEvent* event) {
    if (Mouse) Mouse(event);
}

void TDrawingArea::mouseReleaseEvent(QMouseEvent* event) {
    if (Mouse) Mouse(event);
}

void TDrawingArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (Mouse) Mouse(event);
}

void TDrawingArea::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TDrawingArea::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDrop && AcceptsDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TDrawingArea::dropEvent(QDropEvent* event) {
    if (!AcceptsDrop || !Drop || !AcceptsDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Drop(*event->mimeData(), event->position().toPoint());
}

}  // namespace quillary
