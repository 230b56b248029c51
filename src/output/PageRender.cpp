#include "output/PageRender.h"

#include "document/DiagramContainer.h"
#include "document/DiagramPage.h"
#include "document/DrawContext.h"
#include "render/Smoothing.h"

#include <algorithm>
#include <cstring>

namespace quillary {

namespace {

// Bytes a band takes per pixel: the base pass, and for smoothing the reference, the double
// pass and the mask.
constexpr int64_t BytesPerPlainPixel = 4;
constexpr int64_t BytesPerSmoothPixel = 4 + 4 + 16 + 1;
// Small enough that the bands' memory stays warm in the caches from one band to the next.
constexpr int64_t BandBudget = int64_t{24} << 20;
// Overlap of the bands: the merge looks one pixel further; a multiple of 8 keeps the
// brush patterns, which are anchored at the bitmap's top, in step.
constexpr int32_t BandOverlap = 8;

bool CastsShadows(const TDrawContext& context) {
    return context.Container && context.Container->ObjectShadows;
}

// Each marked pixel of Source becomes a 2 x 2 block of Target: the merge reads no other
// blocks, and drawing never reads a pixel to change another.
void StretchDouble(const TFastBitmap& source, const TSmoothingMask& mask, TFastBitmap& target) {
    for (int32_t r = 0; r < source.Height(); ++r) {
        if (!mask.Rows[size_t(r)]) continue;
        const auto* in = reinterpret_cast<const uint32_t*>(source.Row(r));
        auto* upper = reinterpret_cast<uint32_t*>(target.Row(2 * r));
        auto* lower = reinterpret_cast<uint32_t*>(target.Row(2 * r + 1));
        for (int32_t c = 0; c < source.Width(); ++c) {
            if (!mask.Marked(c, r)) continue;
            upper[2 * c] = upper[2 * c + 1] = lower[2 * c] = lower[2 * c + 1] = in[c];
        }
    }
}

// The bitmaps of the smoothing passes, kept from one band to the next: fresh memory costs
// more to map than to draw into.
struct TPassBitmaps {
    std::unique_ptr<TFastBitmap> Reference, Double, OnBlack, OnWhite;

    static TFastBitmap& Sized(std::unique_ptr<TFastBitmap>& slot, int32_t w, int32_t h) {
        if (!slot || slot->Width() != w || slot->Height() != h) {
            slot.reset();
            slot = TFastBitmap::CreateForOverwrite(w, h, 32);
        }
        return *slot;
    }
};

void FillPixels(TFastBitmap& bitmap, const TRect& r, uint32_t pixel) {
    for (int32_t y = r.Top; y < r.Bottom; ++y) std::fill_n(reinterpret_cast<uint32_t*>(bitmap.Row(y)) + r.Left, r.Right - r.Left, pixel);
}

// The base-pass pixels of one object, stretched over the marked blocks of the double pass:
// the object is drawn on black and on white, and the pixels alike in both are its own.
void StampBasePixels(const TBaseObject& object, int index, const TDrawContext& base, const TSmoothingMask& mask,
                     const TRect& marked, TPassBitmaps& passes, TFastBitmap& dbl) {
    TRect r = DeviceReach(object, base);
    r = {std::max(r.Left, marked.Left), std::max(r.Top, marked.Top), std::min(r.Right, marked.Right),
         std::min(r.Bottom, marked.Bottom)};
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    TFastBitmap& onBlack = TPassBitmaps::Sized(passes.OnBlack, mask.Width, mask.Height);
    TFastBitmap& onWhite = TPassBitmaps::Sized(passes.OnWhite, mask.Width, mask.Height);
    FillPixels(onBlack, r, 0xFF000000u);
    FillPixels(onWhite, r, 0xFFFFFFFFu);
    object.Draw(onBlack.Canvas(), base, index);
    object.Draw(onWhite.Canvas(), base, index);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        if (!mask.Rows[size_t(y)]) continue;
        const auto* black = reinterpret_cast<const uint32_t*>(onBlack.Row(y));
        const auto* white = reinterpret_cast<const uint32_t*>(onWhite.Row(y));
        auto* upper = reinterpret_cast<uint32_t*>(dbl.Row(2 * y));
        auto* lower = reinterpret_cast<uint32_t*>(dbl.Row(2 * y + 1));
        for (int32_t x = r.Left; x < r.Right; ++x) {
            if (!mask.Marked(x, y) || ((black[x] ^ white[x]) & 0xFFFFFF) != 0) continue;
            upper[2 * x] = upper[2 * x + 1] = lower[2 * x] = lower[2 * x + 1] = black[x];
        }
    }
}

void RenderPage(const TDiagramPage& page, TFastBitmap& target, const TDrawContext& context,
                TColor background, bool antialias, TSubpixelWeights weights, TPassBitmaps& passes) {
    if (!antialias || target.BitsPerPixel() != 32) {
        const TRect area{0, 0, target.Width(), target.Height()};
        DrawPageWithShadows(page, target.Canvas(), context, &area);
        return;
    }
    const int32_t w = target.Width(), h = target.Height();
    TFastBitmap& reference = TPassBitmaps::Sized(passes.Reference, w, h);
    if (background < 0) {
        for (int32_t r = 0; r < h; ++r) std::memcpy(reference.Row(r), target.Row(r), size_t(w) * 4);
    } else {
        reference.Fill(background);
    }
    // Objects that cannot reach the bitmap (a band of the page) are not drawn at all.
    const TRect area{0, 0, w, h};
    DrawPageWithShadows(page, reference.Canvas(), context, &area);

    TDrawContext base = context;
    base.Mode = dmReference;
    page.DrawLayers(target.Canvas(), base, &area);

    const TSmoothingMask mask = FindSmoothedPixels(reference, target);
    TFastBitmap& dbl = TPassBitmaps::Sized(passes.Double, 2 * w, 2 * h);
    StretchDouble(target, mask, dbl);
    TDrawContext high = context;
    high.ScaleX *= 2;
    high.ScaleY *= 2;
    high.OffsetX = 2 * context.OffsetX + 1;
    high.OffsetY = 2 * context.OffsetY + 1;
    const TRect highArea{0, 0, 2 * w, 2 * h};
    if (CastsShadows(high)) {
        high.Mode = dmShadow;
        page.DrawShadows(dbl.Canvas(), high, &highArea);
    }
    high.Mode = dmFinal;
    // An object above parts redrawn here covers them as it does in the reference: its
    // base-pass pixels, then its own redrawn parts.
    int32_t firstRow = 0, lastRow = h;
    while (firstRow < h && !mask.Rows[size_t(firstRow)]) ++firstRow;
    while (lastRow > firstRow && !mask.Rows[size_t(lastRow - 1)]) --lastRow;
    const TRect marked{0, firstRow, w, lastRow};
    const TUpperObjectDraw upper = [&](const TBaseObject& object, int index) {
        StampBasePixels(object, index, base, mask, marked, passes, dbl);
        object.DrawHighRes(dbl.Canvas(), high);
    };
    page.DrawLayersHighRes(dbl.Canvas(), high, &highArea, &upper);

    MergeSmoothed(mask, dbl, target, weights);
}

}  // namespace

void DrawPageWithShadows(const TDiagramPage& page, TCanvas& canvas, const TDrawContext& context,
                         const TRect* area) {
    TDrawContext c = context;
    if (CastsShadows(c)) {
        c.Mode = dmShadow;
        page.DrawShadows(canvas, c, area);
    }
    c.Mode = dmFinal;
    page.DrawLayers(canvas, c, area);
}

void RenderPage(const TDiagramPage& page, TFastBitmap& target, const TDrawContext& context,
                TColor background, bool antialias, TSubpixelWeights weights) {
    TPassBitmaps passes;
    RenderPage(page, target, context, background, antialias, weights, passes);
}

void RenderLayer(TDiagramLayer& layer, TFastBitmap& target, const TDrawContext& context,
                 TColor background, bool antialias, TSubpixelWeights weights) {
    TOpenDiagramPage page;
    page.AddForeignLayer(layer);
    RenderPage(page, target, context, background, antialias, weights);
}

void RenderPageInBands(const TDiagramPage& page, int32_t width, int32_t height,
                       const TDrawContext& context, TColor background, bool antialias,
                       const std::function<void(const TRenderedRows&)>& sink, int32_t bandRows) {
    if (width <= 0 || height <= 0) throw EInvalidBitmapSize("Invalid bitmap size");
    if (bandRows <= 0) {
        const int64_t fit = BandBudget / ((antialias ? BytesPerSmoothPixel : BytesPerPlainPixel) * width);
        bandRows = int32_t(std::clamp<int64_t>(fit - 2 * BandOverlap, 8, height));
    }
    bandRows = std::max(8, bandRows / 8 * 8);
    TPassBitmaps passes;
    std::unique_ptr<TFastBitmap> bandBitmap;
    for (int32_t top = 0; top < height; top += bandRows) {
        const int32_t count = std::min(bandRows, height - top);
        const int32_t first = std::max(0, top - BandOverlap);
        const int32_t last = std::min(height, top + count + BandOverlap);
        TFastBitmap& band = TPassBitmaps::Sized(bandBitmap, width, last - first);
        band.Fill(background);
        TDrawContext shifted = context;
        shifted.OffsetY = context.OffsetY - first;
        RenderPage(page, band, shifted, background, antialias, TSubpixelWeights::Equal, passes);
        sink({band, top - first, top, count});
    }
}

}  // namespace quillary
