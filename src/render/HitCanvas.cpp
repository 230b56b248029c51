/*
 * Keeps the hit picture as a white-filled 32-bit QImage with a canvas in exact-colour mode; Reset
 * rebuilds both together on construction and on every resize. Clear paints HitNothing through the
 * canvas, while HitAt and Row read pixel words straight from the image for decoding.
 */
#include "render/HitCanvas.h"

#include "render/QImageCanvas.h"

#include <QImage>

namespace quillary {

struct THitBitmap::TImpl {
    QImage Image;
    std::unique_ptr<TQImageCanvas> Canvas;

    // The old canvas is dropped before the image is replaced, then a new one is made over the new
    // image; negative sizes become 0.
    void Reset(int32_t width, int32_t height) {
        Canvas.reset();
        Image = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
        Image.fill(QColor(Qt::white).rgb());
        Canvas = std::make_unique<TQImageCanvas>(Image, TCanvasColors::Exact);
    }
};

THitBitmap::THitBitmap(int32_t width, int32_t height) : m_impl(std::make_unique<TImpl>()) {
    m_impl->Reset(width, height);
}

THitBitmap::~THitBitmap() = default;

int32_t THitBitmap::Width() const { return m_impl->Image.width(); }

int32_t THitBitmap::Height() const { return m_impl->Image.height(); }

void THitBitmap::SetSize(int32_t width, int32_t height) { m_impl->Reset(width, height); }

void THitBitmap::Clear() { Clear(m_impl->Canvas->Bounds()); }

void THitBitmap::Clear(const TRect& area) {
    TCanvas& canvas = *m_impl->Canvas;
    // The saver puts clip, transform and brush back afterwards, so a caller's drawing settings
    // survive a clear.
    TCanvasStateSaver saved(canvas);
    canvas.ResetClip();
    canvas.ResetWorldTransform();
    canvas.Brush.Style = TBrushStyle::Solid;
    canvas.Brush.Color = HitNothing;
    canvas.FillRect(area);
}

TCanvas& THitBitmap::Canvas() { return *m_impl->Canvas; }

THit THitBitmap::HitAt(int32_t x, int32_t y) const {
    const QImage& image = m_impl->Image;
    // Outside the image the answer is an empty THit, so callers may pass any mouse position.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return {};
    return DecodeHitPixel(Row(y)[x]);
}

// No bounds check: y must lie inside the bitmap.
const uint32_t* THitBitmap::Row(int32_t y) const {
    return reinterpret_cast<const uint32_t*>(m_impl->Image.constScanLine(y));
}

}  // namespace quillary
