#include "editor/DrawingArea.h"

#include <cmath>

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

}  // namespace quillary
