// The drawing area: painting, layout, scroll ranges, zoom and printer margins.
#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>

#include "document/DiagramContainer.h"
#include "editor/CanvasDamage.h"
#include "editor/DrawingArea.h"
#include "editor/MainForm.h"
#include "editor/ViewGeometry.h"
#include "render/HitCanvas.h"
#include "render/QImageCanvas.h"

namespace quillary {
namespace {

QRgb ToQRgb(const QColor& color) { return color.rgb(); }

// Grid dots straight into the back buffer inside `area`, never into the hit bitmap.
void DrawGridDots(QImage& image, const TRect& area, const TDrawContext& context, std::int32_t gridX,
                  std::int32_t gridY) {
    // The whole image mapped back to document coordinates, so the dots are laid out over the
    // visible part of the page rather than just the repainted area.
    const TRect visible = context.UnmapRect({0, 0, image.width(), image.height()});
    const std::int64_t columns = (std::int64_t(visible.Right) - GridStart(visible.Left, gridX)) / gridX + 1;
    const std::int64_t rows = (std::int64_t(visible.Bottom) - GridStart(visible.Top, gridY)) / gridY + 1;
    // Dots at least 6 pixels apart cannot outnumber the pixels; this only guards the loop.
    if (columns * rows > std::int64_t(image.width()) * image.height()) return;
    for (std::int64_t y = GridStart(visible.Top, gridY); y < visible.Bottom; y += gridY) {
        const TPoint row = context.MapFloatPoint(0, double(y));
        if (row.Y < area.Top || row.Y >= area.Bottom) continue;
        // row.Y already lies inside the area, so the scan line is one the image has.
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
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TBaseObject& object = list.Object(i);
        if (object.Selected && MayShow(object, context, area)) object.DrawSelection(canvas, context, i);
    }
}

// Clips a canvas to the repainted area for one paint, whatever happens.
class TClipScope {
public:
    // Save comes before the clip, so the destructor's Restore also drops the clip.
    TClipScope(TCanvas& canvas, const TRect& area) : canvas_(canvas) {
        canvas_.Save();
        canvas_.SetClipRect(area);
    }
    // Restoring in the destructor undoes the clip on every way out of the painting scope, early
    // return included.
    ~TClipScope() { canvas_.Restore(); }
    TClipScope(const TClipScope&) = delete;
    TClipScope& operator=(const TClipScope&) = delete;

private:
    TCanvas& canvas_;
};

void DrawVisible(const TBaseObjectList& list, TCanvas& canvas, const TDrawContext& context, const TRect& area) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TBaseObject& object = list.Object(i);
        if (MayShow(object, context, area)) object.Draw(canvas, context, i);
    }
}

void DrawVisibleShadows(const TDiagramPage& page, const TDiagramContainer& document, TCanvas& canvas,
                        const TDrawContext& context, const TRect& area) {
    // Shadows are drawn with a shifted copy of the context, so the shift never reaches the context
    // used for the objects themselves.
    const TDrawContext shifted = ShadowContext(context);
    auto draw = [&](const TBaseObjectList& list) {
        for (std::int32_t i = 0; i < list.Count(); ++i)
            if (MayShow(list.Object(i), shifted, area)) list.Object(i).DrawShadow(canvas, shifted);
    };
    draw(document.Stencil());
    for (std::int32_t i = 0; i < page.Count(); ++i) draw(page.Layer(i));
}

}  // namespace

double TMainForm::DevicePixelRatio() const { return drawingArea_->devicePixelRatioF(); }

QSize TMainForm::AreaDeviceSize() const { return drawingArea_->DeviceSize(); }

void TMainForm::PaintCanvas(QImage& backBuffer, const QRect& part) {
    // The flag is cleared first, so a change made while painting marks the canvas dirty again.
    CanvasDirty = false;
    const TEditorDocument& doc = *doc_;
    TDiagramContainer& document = doc.Document();
    const std::int32_t activeLayer = doc.ActiveLayer();
    // Without a hit bitmap or a valid active page, the whole buffer gets the canvas colour, or the
    // palette's dark colour when none is set, and nothing else is drawn.
    if (!HitBitmap || doc.ActivePage() < 0 || doc.ActivePage() >= document.Count()) {
        backBuffer.fill(canvasColor_.isValid() ? canvasColor_ : palette().color(QPalette::Dark));
        return;
    }
    QRect repainted = part.intersected(backBuffer.rect());
    // A resized hit bitmap has lost its contents, so the whole buffer is repainted to refill it.
    if (HitBitmap->Width() != backBuffer.width() || HitBitmap->Height() != backBuffer.height()) {
        HitBitmap->SetSize(backBuffer.width(), backBuffer.height());
        repainted = backBuffer.rect();
    }
    if (repainted != backBuffer.rect() && NeedsFullRepaint(document, doc.GetActivePage())) repainted = backBuffer.rect();
    if (repainted.isEmpty()) return;
    // QRect's right and bottom are inclusive, while TRect's are exclusive, as the fill loop below
    // relies on: QRect(0,0,100,50) gives right() 99 and a TRect right of 100.
    const TRect area{repainted.left(), repainted.top(), repainted.right() + 1, repainted.bottom() + 1};
    HitBitmap->Clear(area);
    TDrawContext& context = CanvasContext;
    // The scroll position, negated, moves the page so that the scrolled-to point lands at the left
    // and top of the area.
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
    TCanvas& hitCanvas = HitBitmap->Canvas();
    const TClipScope clip(canvas, area), hitClip(hitCanvas, area);
    const TDiagramPage& page = doc.GetActivePage();
    const TRect& margins = doc.PrinterMargins();
    // In print preview every layer is drawn in view mode. Only the active layer, or the stencil
    // when the active layer is -1, also paints into the hit bitmap.
    const bool preview = Action("PrintPreviewAction")->isChecked();
    if (preview) {
        context.Mode = dmView;
        context.HitCanvas = nullptr;
        page.DrawBackground(canvas, context);
        if (document.ObjectShadows) {
            context.Mode = dmShadow;
            DrawVisibleShadows(page, document, canvas, context, area);
            context.Mode = dmView;
        }
        context.HitCanvas = activeLayer == -1 ? &hitCanvas : nullptr;
        DrawVisible(document.Stencil(), canvas, context, area);
        for (std::int32_t i = 0; i < page.Count(); ++i) {
            context.HitCanvas = i == activeLayer ? &hitCanvas : nullptr;
            DrawVisible(page.Layer(i), canvas, context, area);
        }
        context.HitCanvas = &hitCanvas;
    } else {
        context.Mode = dmEdit;
        context.HitCanvas = nullptr;
        page.DrawBackground(canvas, context);
        // Margins show only when the stored left margin lies left of the right one.
        if (options_.ShowMargins && margins.Left < margins.Right) page.DrawMargins(canvas, context, margins);
        // Grid dots need both spacings to be at least 6 device pixels; the dot-count guard in
        // DrawGridDots relies on this.
        if (options_.ShowGrid && options_.GridX * context.ScaleX >= 6 && options_.GridY * context.ScaleY >= 6)
            DrawGridDots(backBuffer, area, context, options_.GridX, options_.GridY);
        if (document.ObjectShadows) {
            context.Mode = dmShadow;
            DrawVisibleShadows(page, document, canvas, context, area);
            context.Mode = dmEdit;
        }
        if (activeLayer == -1) {
            context.HitCanvas = &hitCanvas;
            DrawVisible(document.Stencil(), canvas, context, area);
        } else {
            // Layers below the active one and the stencil are drawn in view mode with no hit
            // canvas, so clicks reach only the active layer. Layers above the active one are not
            // drawn in edit mode.
            context.Mode = dmView;
            DrawVisible(document.Stencil(), canvas, context, area);
            for (std::int32_t i = 0; i <= activeLayer && i < page.Count(); ++i) {
                if (i == activeLayer) {
                    context.HitCanvas = &hitCanvas;
                    context.Mode = ShowLinkPoints ? dmEditLinkPoints : dmEdit;
                }
                DrawVisible(page.Layer(i), canvas, context, area);
            }
        }
    }
    // Selection handles of the active layer come last, on top of everything, and go into whichever
    // hit canvas was set last.
    DrawVisibleSelections(doc.GetActiveLayer(), canvas, context, area);
    // The context outlives the paint, so it must not keep pointing at the hit canvas.
    context.HitCanvas = nullptr;
}

void TMainForm::LayoutDrawingArea() {
    const QSize client = drawingPanel_->contentsRect().size();
    const int barWidth = vertScrollBar_->sizeHint().width();
    const int barHeight = horzScrollBar_->sizeHint().height();
    // The area takes the panel minus one scroll bar on the right and one at the bottom, never
    // below zero: a 800×600 panel with 17-pixel bars leaves 783×583.
    const int width = std::max(0, client.width() - barWidth);
    const int height = std::max(0, client.height() - barHeight);
    drawingArea_->setGeometry(0, 0, width, height);
    horzScrollBar_->setGeometry(0, height, width, barHeight);
    vertScrollBar_->setGeometry(width, 0, barWidth, height);
    if (!HitBitmap) return;
    const QSize device = AreaDeviceSize();
    // The hit bitmap follows the area's device size, and is at least 1×1.
    HitBitmap->SetSize(std::max(1, device.width()), std::max(1, device.height()));
    // Scroll ranges need an active page, so they are skipped for an empty document.
    if (doc_->Document().Count() > 0 && doc_->ActivePage() >= 0) UpdateScrollRanges();
}

void TMainForm::UpdateScrollRanges() {
    const TDiagramPage& page = doc_->GetActivePage();
    const QSize device = AreaDeviceSize();
    const TScrollRanges ranges =
        ComputeScrollRanges(page.Width, page.Height, CanvasContext.ScaleX, device.width(), device.height());
    horzScrollBar_->setRange(ranges.MinX, ranges.MaxX);
    vertScrollBar_->setRange(ranges.MinY, ranges.MaxY);
    InvalidateCanvas();
}

void TMainForm::ApplyZoomBox() {
    const QString text = ZoomBox()->currentText();
    const double zoom = ParseZoomText(text);
    Zoom = zoom;
    // The scale is device pixels per document unit: zoom 1.5 on a display with a ratio of 2 gives
    // 3 × PixelsPerUnit.
    CanvasContext.ScaleX = CanvasContext.ScaleY = Zoom * PixelsPerUnit * DevicePixelRatio();
    ZoomBox()->setEditText(NormalizedZoomText(text));
    ZoomBox()->lineEdit()->deselect();
    UpdateScrollRanges();
}

void TMainForm::ZoomAt(TPoint documentPoint, bool in) {
    Zoom = StepZoom(Zoom, in);
    CanvasContext.ScaleX = CanvasContext.ScaleY = PixelsPerUnit * DevicePixelRatio() * Zoom;
    ZoomBox()->setEditText(ZoomPercentText(Zoom));
    // The ranges must follow the new scale before the bars are set below, because QScrollBar
    // clamps each value to its range.
    UpdateScrollRanges();
    TDrawContext origin = CanvasContext;
    origin.OffsetX = origin.OffsetY = 0;
    // Mapping with zero offsets gives the point's device position on the whole page at the new
    // zoom.
    const TPoint p = origin.MapPoint(documentPoint);
    const QSize device = AreaDeviceSize();
    // The point is brought to the centre: at a device x of 2000 in an 800-pixel-wide area, the bar
    // goes to 1600.
    horzScrollBar_->setValue(p.X - device.width() / 2);
    vertScrollBar_->setValue(p.Y - device.height() / 2);
}

}  // namespace quillary
