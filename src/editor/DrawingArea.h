#pragma once

#include <functional>

#include <QImage>
#include <QWidget>

class QDropEvent;
class QMimeData;
class QPainter;
class QMouseEvent;

namespace quillary {

// The drawing area: shows a back buffer in device pixels, rebuilt by the owner's render
// function only when it was invalidated; exposures show the buffer as it is.
class TDrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit TDrawingArea(QWidget* parent);

    // Called with the back buffer (device size, device pixel ratio 1) to rebuild it.
    std::function<void(QImage&)> Render;
    // Mouse wheel over the area (device pixels are the owner's business).
    std::function<void(QWheelEvent*)> Wheel;
    // Presses, moves, releases and double-clicks over the area.
    std::function<void(QMouseEvent*)> Mouse;
    // Painted over the buffer on every exposure (the rubber band), logical pixels.
    std::function<void(QPainter&)> Overlay;
    // Drags over the area that it takes (others pass on to the window); the area accepts
    // drops only once both are set. Positions in logical pixels of the area.
    std::function<bool(const QMimeData&)> AcceptsDrop;
    std::function<void(const QMimeData&, QPoint)> Drop;

    void Invalidate();
    bool IsDirty() const { return dirty_; }
    // Rebuilds the buffer now when it is invalid.
    void Flush();
    QSize DeviceSize() const;
    const QImage& BackBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QImage buffer_;
    bool dirty_ = true;
};

}  // namespace quillary
