#pragma once

#include <cstdint>
#include <memory>

#include <QColor>
#include <QWidget>

#include "document/DrawContext.h"
#include "render/Geometry.h"
#include "render/HitCanvas.h"

class QScrollBar;

namespace quillary {

class TDrawingArea;
class TEditorDocument;
struct TEditorOptions;

// The drawing area with its scroll bars: shows the editing document's active page at the
// zoom and scroll position it keeps, rebuilding the back buffer and the hit bitmap only
// where something changed. It reads the document and never changes it.
class TCanvasView : public QWidget {
    Q_OBJECT
public:
    TCanvasView(TEditorDocument& document, const TEditorOptions& options, QWidget* parent);
    ~TCanvasView() override;

    // Takes up painting at the screen's scale, once the window is shown.
    void Start(const QColor& canvasColor);

    TDrawingArea* DrawingArea() const { return area_; }
    QScrollBar* HorzScrollBar() const { return horzScrollBar_; }
    QScrollBar* VertScrollBar() const { return vertScrollBar_; }
    // The mapping of the last paint; the hit bitmap of the edited layer (none before Start).
    const TDrawContext& Context() const { return context_; }
    const THitBitmap* HitBitmap() const { return hitBitmap_.get(); }
    double PixelsPerUnit() const { return pixelsPerUnit_; }
    double Zoom() const { return zoom_; }
    double DevicePixelRatio() const;
    QSize AreaDeviceSize() const;

    // Where the pointer last was over the page (document units): paste, drops and the zoom
    // keys act there.
    TPoint CurrentPoint() const { return currentPoint_; }
    void SetCurrentPoint(TPoint point) { currentPoint_ = point; }

    // A logical position of the drawing area in device pixels and in document units.
    QPoint DevicePoint(QPoint at) const;
    TPoint DocumentPoint(QPoint at) const;
    // The part of the page in view, document units.
    TRect VisibleRect() const;
    // The object and handle under a logical position, after any pending repaint.
    THit HitUnder(QPoint at);

    void Invalidate();
    // Only this part of the drawing area (device pixels) has changed.
    void InvalidateRect(const QRect& deviceArea);
    bool IsDirty() const { return dirty_; }
    // Runs a pending repaint now.
    void Flush();
    // A pending repaint waits for the next exposure instead of the next event.
    void DeferFlush() { dirty_ = false; }

    bool ShowLinkPoints() const { return showLinkPoints_; }
    void SetShowLinkPoints(bool show) { showLinkPoints_ = show; }
    // Pages as they print.
    void SetPreview(bool preview);

    void SetZoom(double zoom);
    // One zoom step in or out that keeps `documentPoint` in the middle of the area.
    void ZoomAt(TPoint documentPoint, bool in);
    // Scrolls by device pixels.
    void ScrollBy(int dx, int dy);
    void UpdateScrollRanges();

signals:
    void ZoomStepped(double zoom);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Rebuilds `part` (device pixels) of the back buffer and of the hit bitmap.
    void PaintCanvas(QImage& backBuffer, const QRect& part);
    void Layout();

    TEditorDocument& doc_;
    const TEditorOptions& options_;
    TDrawingArea* area_;
    QScrollBar* horzScrollBar_;
    QScrollBar* vertScrollBar_;
    TDrawContext context_;
    std::unique_ptr<THitBitmap> hitBitmap_;
    QColor canvasColor_;
    double pixelsPerUnit_ = 96.0 / 64008;
    double zoom_ = 1.0;
    TPoint currentPoint_{};
    bool dirty_ = true;
    bool showLinkPoints_ = false;
    bool preview_ = false;
};

}  // namespace quillary
