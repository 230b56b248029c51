#include "editor/DrawingArea.h"

#include <cmath>

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "services/ErrorReport.h"

namespace quillary {

TDrawingArea::TDrawingArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

QSize TDrawingArea::DeviceSize() const {
    const double ratio = devicePixelRatioF();
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

void TDrawingArea::Invalidate() {
    dirty_ = true;
    update();
}

void TDrawingArea::Flush() {
    if (!dirty_) return;
    dirty_ = false;
    const QSize size = DeviceSize();
    if (buffer_.size() != size) buffer_ = QImage(size.expandedTo({1, 1}), QImage::Format_RGB32);
    if (Render) Render(buffer_);
}

void TDrawingArea::paintEvent(QPaintEvent*) {
    RunReportingExceptions(*this, [this] { Flush(); });
    QImage view = buffer_;
    view.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), view);
    if (Overlay) Overlay(painter);
}

void TDrawingArea::wheelEvent(QWheelEvent* event) {
    if (Wheel) Wheel(event);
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
