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
// function only where it was invalidated; exposures show the buffer as it is.
class TDrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit TDrawingArea(QWidget* parent);

    // Called with the back buffer (device size, device pixel ratio 1) to rebuild the part
    // `area` of it (device pixels, inside the buffer); pixels outside must stay as they are.
    std::function<void(QImage&, const QRect& area)> Render;
    // Presses, moves, releases and double-clicks over the area.
    std::function<void(QMouseEvent*)> Mouse;
    // Painted over the buffer on every exposure (the rubber band), logical pixels.
    std::function<void(QPainter&)> Overlay;
    // Drags over the area that it takes (others pass on to the window); the area accepts
    // drops only once both are set. Positions in logical pixels of the area.
    std::function<bool(const QMimeData&)> AcceptsDrop;
    std::function<void(const QMimeData&, QPoint)> Drop;

    // The whole buffer is rebuilt at the next flush.
    void Invalidate();
    // Only this part (device pixels) is rebuilt, together with any other invalid part.
    void InvalidateRect(const QRect& deviceArea);
    bool IsDirty() const { return dirty_ || !damage_.isEmpty(); }
    // Rebuilds the invalid part of the buffer now.
    void Flush();
    // Shows the buffer again over this part (device pixels) without rebuilding it: for
    // overlays that moved.
    void Expose(const QRect& deviceArea);
    QSize DeviceSize() const;
    const QImage& BackBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect LogicalRect(const QRect& deviceArea) const;

    QImage buffer_;
    bool dirty_ = true;
    QRect damage_;  // device pixels; meaningful while dirty_ is false
};

}  // namespace quillary
