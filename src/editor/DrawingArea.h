#pragma once

#include <functional>

#include <QImage>
#include <QWidget>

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

    void Invalidate();
    bool IsDirty() const { return dirty_; }
    // Rebuilds the buffer now when it is invalid.
    void Flush();
    QSize DeviceSize() const;
    const QImage& BackBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage buffer_;
    bool dirty_ = true;
};

}  // namespace quillary
