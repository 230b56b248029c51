/*
 * Hosts a drawing area and two scroll bars, and paints the editor document's active page into the
 * area's back buffer through PaintCanvas, which the area calls through its Render callback. One
 * TDrawContext member carries the scale, the scroll offsets and the draw mode. Start, SetZoom and
 * ZoomAt set its scale, and each paint reads its offsets from the scroll bars. Alongside the
 * visible pixels, the edited layer, or the stencil when no layer is active, is drawn into a hit
 * bitmap of the same device size, which HitUnder reads after flushing any pending repaint. Until
 * Start creates that bitmap, a paint only fills the buffer. Document changes and scroll moves call
 * Invalidate, and page changes recompute the scroll ranges.
 */
#include "editor/CanvasView.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include "document/DiagramContainer.h"
#include "editor/CanvasDamage.h"
#include "editor/DrawingArea.h"
#include "editor/EditorDocument.h"
#include "editor/ViewGeometry.h"
#include "render/QImageCanvas.h"
#include "services/ErrorReport.h"

namespace quillary {
namespace {

// Document units per inch. pixelsPerUnit_ is the screen dpi divided by this, so at 96 dpi one
// pixel spans 666.75 units.
constexpr double UnitsPerInch = 64008;

// QColor::rgb gives the colour with an opaque alpha, which is the form the 32-bit scan lines below
// are filled with.
QRgb ToQRgb(const QColor& color) { return color.rgb(); }

// Grid dots straight into the back buffer inside `area`, never into the hit bitmap.
void DrawGridDots(QImage& image, const TRect& area, const TDrawContext& context, std::int32_t gridX,
                  std::int32_t gridY) {
    // The whole buffer is mapped back to document units, and the dots are stepped over that range
    // and then filtered to `area`, so every partial repaint puts dots on the same grid positions.
    const TRect visible = context.UnmapRect({0, 0, image.width(), image.height()});
    // The counts are kept in 64 bits so that their product in the guard below cannot overflow.
    const std::int64_t columns = (std::int64_t(visible.Right) - GridStart(visible.Left, gridX)) / gridX + 1;
    const std::int64_t rows = (std::int64_t(visible.Bottom) - GridStart(visible.Top, gridY)) / gridY + 1;
    // Dots at least 6 pixels apart cannot outnumber the pixels; this only guards the loop.
    if (columns * rows > std::int64_t(image.width()) * image.height()) return;
    for (std::int64_t y = GridStart(visible.Top, gridY); y < visible.Bottom; y += gridY) {
        const TPoint row = context.MapFloatPoint(0, double(y));
        // Rows that fall outside the repainted band are skipped before their scan line is touched.
        if (row.Y < area.Top || row.Y >= area.Bottom) continue;
        // Pixels are written directly as 32-bit values; 0xFF000000 is opaque black.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row.Y));
        for (std::int64_t x = GridStart(visible.Left, gridX); x < visible.Right; x += gridX) {
            const TPoint p = context.MapFloatPoint(double(x), 0);
            if (p.X >= area.Left && p.X < area.Right) line[p.X] = 0xFF000000;
        }
    }
}

// The selection handles of the objects that may show inside the area.
void DrawVisibleSelections(const TBaseObjectList& list, TCanvas& canvas, const TDrawContext& context,
                           const TRect& area) {
    // Only selected objects that MayShow accepts are drawn. Each one gets its list index, as in
    // DrawVisible.
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TBaseObject& object = list.Object(i);
        if (object.Selected && MayShow(object, context, area)) object.DrawSelection(canvas, context, i);
    }
}

// Clips a canvas to the repainted area for one paint, whatever happens.
class TClipScope {
public:
    // The state is saved before clipping, so Restore in the destructor removes the clip even if a
    // draw call throws. Copying is deleted so that Restore runs exactly once for each Save.
    TClipScope(TCanvas& canvas, const TRect& area) : canvas_(canvas) {
        canvas_.Save();
        canvas_.SetClipRect(area);
    }
    ~TClipScope() { canvas_.Restore(); }
    TClipScope(const TClipScope&) = delete;
    TClipScope& operator=(const TClipScope&) = delete;

private:
    TCanvas& canvas_;
};

// Objects are drawn in list order, so later ones cover earlier ones. Whether they also reach the
// hit bitmap depends on the context.HitCanvas that the caller has set.
void DrawVisible(const TBaseObjectList& list, TCanvas& canvas, const TDrawContext& context, const TRect& area) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TBaseObject& object = list.Object(i);
        if (MayShow(object, context, area)) object.Draw(canvas, context, i);
    }
}

// The shadows of the stencil and of the page's layers up to `lastLayer` (-1: none), which
// are the ones drawn.
void DrawVisibleShadows(const TDiagramPage& page, const TDiagramContainer& document, TCanvas& canvas,
                        const TDrawContext& context, const TRect& area, std::int32_t lastLayer) {
    // Shadows use the copy made by ShadowContext, which leaves the caller's mapping untouched.
    const TDrawContext shifted = ShadowContext(context);
    auto draw = [&](const TBaseObjectList& list) {
        for (std::int32_t i = 0; i < list.Count(); ++i)
            if (MayShow(list.Object(i), shifted, area)) list.Object(i).DrawShadow(canvas, shifted);
    };
    // The stencil's shadows come first, then layers 0 to lastLayer, clamped to the page's count. A
    // lastLayer of -1 draws only the stencil's shadows.
    draw(document.Stencil());
    for (std::int32_t i = 0; i <= lastLayer && i < page.Count(); ++i) draw(page.Layer(i));
}

}  // namespace

TCanvasView::TCanvasView(TEditorDocument& document, const TEditorOptions& options, QWidget* parent)
    : QWidget(parent), doc_(document), options_(options) {
    setObjectName("DrawingPanel");
    // Without a primary screen, or with a non-positive dpi, 96 dpi is used.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 0;
    pixelsPerUnit_ = (dpi > 0 ? dpi : 96) / UnitsPerInch;
    // The scale stays at 1 until Start sets the real one.
    context_.ScaleX = context_.ScaleY = 1.0;
    area_ = new TDrawingArea(this);
    area_->Render = [this](QImage& buffer, const QRect& part) { PaintCanvas(buffer, part); };
    horzScrollBar_ = new QScrollBar(Qt::Horizontal, this);
    vertScrollBar_ = new QScrollBar(Qt::Vertical, this);
    // Any scroll move invalidates the whole area, because the paint reads its offsets from the bar
    // values.
    for (QScrollBar* bar : {horzScrollBar_, vertScrollBar_}) {
        bar->setSingleStep(16);
        bar->setPageStep(128);
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::valueChanged, this, &TCanvasView::Invalidate);
    }
    connect(&doc_, &TEditorDocument::Changed, this, &TCanvasView::Invalidate);
    connect(&doc_, &TEditorDocument::ActivePageChanged, this, &TCanvasView::UpdateScrollRanges);
    connect(&doc_, &TEditorDocument::PageSizeChanged, this, &TCanvasView::UpdateScrollRanges);
}

TCanvasView::~TCanvasView() = default;

void TCanvasView::Start(const QColor& canvasColor) {
    canvasColor_ = canvasColor;
    // The scale set here leaves out zoom_, so it corresponds to a zoom of 1.
    context_.ScaleX = context_.ScaleY = pixelsPerUnit_ * DevicePixelRatio();
    context_.Mode = dmEdit;
    context_.DefaultFont = &doc_.DrawingFont();
    // Only the existence of this bitmap matters here; Layout and PaintCanvas resize it to the
    // area's device size.
    hitBitmap_ = std::make_unique<THitBitmap>(1, 1);
    Layout();
}

double TCanvasView::DevicePixelRatio() const { return area_->devicePixelRatioF(); }

QSize TCanvasView::AreaDeviceSize() const { return area_->DeviceSize(); }

QPoint TCanvasView::DevicePoint(QPoint at) const {
    const double ratio = DevicePixelRatio();
    // Logical pixels are rounded to device pixels. For example, (10, 7) at ratio 1.5 gives (15,
    // 11), since lround(10.5) is 11.
    return {int(std::lround(at.x() * ratio)), int(std::lround(at.y() * ratio))};
}

TPoint TCanvasView::DocumentPoint(QPoint at) const {
    const QPoint device = DevicePoint(at);
    return context_.UnmapPoint({device.x(), device.y()});
}

TRect TCanvasView::VisibleRect() const {
    const QSize area = AreaDeviceSize();
    return context_.UnmapRect({0, 0, area.width(), area.height()});
}

THit TCanvasView::HitUnder(QPoint at) {
    // Flushing first makes the hit bitmap match what is on screen.
    if (dirty_) Flush();
    const QPoint p = DevicePoint(at);
    const THit hit = hitBitmap_->HitAt(p.x(), p.y());
    // An index at or beyond the active layer's object count counts as no hit.
    if (hit.Empty() || hit.Index >= doc_.GetActiveLayer().Count()) return {};
    return hit;
}

void TCanvasView::Invalidate() {
    dirty_ = true;
    area_->Invalidate();
}

// dirty_ is set only if the area reports itself dirty after taking the rectangle.
void TCanvasView::InvalidateRect(const QRect& deviceArea) {
    area_->InvalidateRect(deviceArea);
    if (area_->IsDirty()) dirty_ = true;
}

void TCanvasView::Flush() { area_->Flush(); }

void TCanvasView::SetPreview(bool preview) {
    preview_ = preview;
    Invalidate();
}

void TCanvasView::PaintCanvas(QImage& backBuffer, const QRect& part) {
    // dirty_ is cleared first, so a paint that returns early still counts as done.
    dirty_ = false;
    const TEditorDocument& doc = doc_;
    TDiagramContainer& document = doc.Document();
    const std::int32_t activeLayer = doc.ActiveLayer();
    // Before Start, or when there is no valid active page, the whole buffer gets the canvas
    // colour, or the palette's Dark colour if that colour is invalid.
    if (!hitBitmap_ || doc.ActivePage() < 0 || doc.ActivePage() >= document.Count()) {
        backBuffer.fill(canvasColor_.isValid() ? canvasColor_ : palette().color(QPalette::Dark));
        return;
    }
    QRect repainted = part.intersected(backBuffer.rect());
    // A change of buffer size resizes the hit bitmap and forces a full repaint, which keeps the
    // two pixel-aligned.
    if (hitBitmap_->Width() != backBuffer.width() || hitBitmap_->Height() != backBuffer.height()) {
        hitBitmap_->SetSize(backBuffer.width(), backBuffer.height());
        repainted = backBuffer.rect();
    }
    // Pages for which NeedsFullRepaint holds are always repainted whole.
    if (repainted != backBuffer.rect() && NeedsFullRepaint(document, doc.GetActivePage())) repainted = backBuffer.rect();
    if (repainted.isEmpty()) return;
    // QRect's right and bottom edges are inclusive, TRect's are exclusive. For example, a 10×5
    // QRect at the origin becomes {0, 0, 10, 5}.
    const TRect area{repainted.left(), repainted.top(), repainted.right() + 1, repainted.bottom() + 1};
    // Only the repainted part is cleared; the rest of the hit bitmap keeps the hits from earlier
    // paints.
    hitBitmap_->Clear(area);
    TDrawContext& context = context_;
    // The scroll values are device pixels, so the offsets are their negation.
    context.OffsetX = -horzScrollBar_->value();
    context.OffsetY = -vertScrollBar_->value();
    context.PageIndex = doc.ActivePage();
    context.Container = &document;
    const QRgb background = ToQRgb(canvasColor_);
    for (int y = area.Top; y < area.Bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(backBuffer.scanLine(y));
        std::fill(line + area.Left, line + area.Right, background);
    }
    TQImageCanvas canvas(backBuffer);
    TCanvas& hitCanvas = hitBitmap_->Canvas();
    // Both canvases stay clipped to the area until the scopes end on return.
    const TClipScope clip(canvas, area), hitClip(hitCanvas, area);
    const TDiagramPage& page = doc.GetActivePage();
    const TRect& margins = doc.PrinterMargins();
    // Preview draws every layer in view mode, with the shadows of all layers. Only the active
    // layer, or the stencil when none is active, is drawn into the hit bitmap.
    if (preview_) {
        context.Mode = dmView;
        context.HitCanvas = nullptr;
        page.DrawBackground(canvas, context);
        if (document.ObjectShadows) {
            context.Mode = dmShadow;
            DrawVisibleShadows(page, document, canvas, context, area, page.Count() - 1);
            context.Mode = dmView;
        }
        context.HitCanvas = activeLayer == -1 ? &hitCanvas : nullptr;
        DrawVisible(document.Stencil(), canvas, context, area);
        for (std::int32_t i = 0; i < page.Count(); ++i) {
            context.HitCanvas = i == activeLayer ? &hitCanvas : nullptr;
            DrawVisible(page.Layer(i), canvas, context, area);
        }
        // HitCanvas is left set for the selection handles drawn below.
        context.HitCanvas = &hitCanvas;
    } else {
        // Edit mode draws the layers only up to the active one; the layers above it are not drawn.
        context.Mode = dmEdit;
        context.HitCanvas = nullptr;
        page.DrawBackground(canvas, context);
        // Margins are drawn only when their rectangle has a positive width.
        if (options_.ShowMargins && margins.Left < margins.Right) page.DrawMargins(canvas, context, margins);
        // The grid is drawn only when its dots would be at least 6 device pixels apart. For
        // example, a GridX of 4000 at scale 0.0015 gives exactly 6.
        if (options_.ShowGrid && options_.GridX * context.ScaleX >= 6 && options_.GridY * context.ScaleY >= 6)
            DrawGridDots(backBuffer, area, context, options_.GridX, options_.GridY);
        if (document.ObjectShadows) {
            context.Mode = dmShadow;
            DrawVisibleShadows(page, document, canvas, context, area, activeLayer);
            context.Mode = dmEdit;
        }
        // With no active layer, the stencil is the thing being edited and it feeds the hit bitmap.
        if (activeLayer == -1) {
            context.HitCanvas = &hitCanvas;
            DrawVisible(document.Stencil(), canvas, context, area);
        } else {
            // The stencil and the lower layers are drawn in view mode with no hit canvas. At the
            // active layer, the mode switches to edit (or to link points) and drawing goes into
            // the hit canvas.
            context.Mode = dmView;
            DrawVisible(document.Stencil(), canvas, context, area);
            for (std::int32_t i = 0; i <= activeLayer && i < page.Count(); ++i) {
                if (i == activeLayer) {
                    context.HitCanvas = &hitCanvas;
                    context.Mode = showLinkPoints_ ? dmEditLinkPoints : dmEdit;
                }
                DrawVisible(page.Layer(i), canvas, context, area);
            }
        }
    }
    // The active layer's selection handles are drawn last, over everything else, using whichever
    // HitCanvas the branch above left set.
    DrawVisibleSelections(doc.GetActiveLayer(), canvas, context, area);
    // HitCanvas is reset so that no later use of the exposed context_ draws into the hit bitmap.
    context.HitCanvas = nullptr;
}

void TCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// The scroll bars take their hinted sizes along the right and bottom edges, and the area gets the
// rest, clamped so it never goes below zero.
void TCanvasView::Layout() {
    const QSize client = contentsRect().size();
    const int barWidth = vertScrollBar_->sizeHint().width();
    const int barHeight = horzScrollBar_->sizeHint().height();
    const int width = std::max(0, client.width() - barWidth);
    const int height = std::max(0, client.height() - barHeight);
    area_->setGeometry(0, 0, width, height);
    horzScrollBar_->setGeometry(0, height, width, barHeight);
    vertScrollBar_->setGeometry(width, 0, barWidth, height);
    // Before Start, only the geometry is set.
    if (!hitBitmap_) return;
    const QSize device = AreaDeviceSize();
    // The bitmap is kept at least 1×1, even when the area has collapsed.
    hitBitmap_->SetSize(std::max(1, device.width()), std::max(1, device.height()));
    if (doc_.Document().Count() > 0 && doc_.ActivePage() >= 0) UpdateScrollRanges();
}

void TCanvasView::UpdateScrollRanges() {
    const TDiagramPage& page = doc_.GetActivePage();
    const QSize device = AreaDeviceSize();
    // Both ranges are derived from ScaleX, which this class always sets equal to ScaleY. Setting
    // them is followed by a full repaint.
    const TScrollRanges ranges =
        ComputeScrollRanges(page.Width, page.Height, context_.ScaleX, device.width(), device.height());
    horzScrollBar_->setRange(ranges.MinX, ranges.MaxX);
    vertScrollBar_->setRange(ranges.MinY, ranges.MaxY);
    Invalidate();
}

void TCanvasView::SetZoom(double zoom) {
    zoom_ = zoom;
    context_.ScaleX = context_.ScaleY = zoom_ * pixelsPerUnit_ * DevicePixelRatio();
    UpdateScrollRanges();
}

void TCanvasView::ZoomAt(TPoint documentPoint, bool in) {
    zoom_ = StepZoom(zoom_, in);
    context_.ScaleX = context_.ScaleY = pixelsPerUnit_ * DevicePixelRatio() * zoom_;
    emit ZoomStepped(zoom_);
    UpdateScrollRanges();
    // The point is mapped with zero offsets to get its absolute device position, and the bars are
    // then set to bring it to the centre. For example, a point at x 2000 in an 800-pixel-wide area
    // gives a scroll value of 1600, which setValue clamps to the range just computed.
    TDrawContext origin = context_;
    origin.OffsetX = origin.OffsetY = 0;
    const TPoint p = origin.MapPoint(documentPoint);
    const QSize device = AreaDeviceSize();
    horzScrollBar_->setValue(p.X - device.width() / 2);
    vertScrollBar_->setValue(p.Y - device.height() / 2);
}

void TCanvasView::ScrollBy(int dx, int dy) {
    // The bars clamp each value, and every change repaints through valueChanged.
    horzScrollBar_->setValue(horzScrollBar_->value() + dx);
    vertScrollBar_->setValue(vertScrollBar_->value() + dy);
}

}  // namespace quillary
