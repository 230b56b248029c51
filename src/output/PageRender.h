#pragma once

// Pages and layers rendered into bitmaps for export and the slide show, with smooth edges
// when asked: an exact pass, a base pass that leaves out slanted and curved edges, those
// edges again at double resolution, blended where the passes differ.

#include "render/FastBitmap.h"
#include "render/Geometry.h"
#include "render/Smoothing.h"

#include <cstdint>
#include <functional>

namespace quillary {

class TDiagramLayer;
class TDiagramPage;
struct TDrawContext;

// As Background: the target already holds a picture to draw over.
inline constexpr TColor DrawOverTarget = -1;

// The page in full with its shadows (when the document casts them), as without
// antialiasing; Context's Mode is set here. With Area, only objects that may paint inside it.
void DrawPageWithShadows(const TDiagramPage& page, TCanvas& canvas, const TDrawContext& context,
                         const TRect* area = nullptr);

// Draws Page into Target through Context (its Mode is set here). Background is the colour
// the caller filled Target with, or DrawOverTarget. Antialiasing needs a 32-bit target;
// otherwise, or without it, the page is drawn once: shadows, then the layers in full.
// Smoothed edges are blended with Weights: pictures for files and the clipboard weigh
// subpixels alike; only what this screen shows may take its stripes into account.
// A bitmap that cannot be allocated raises EInvalidBitmapSize.
void RenderPage(const TDiagramPage& page, TFastBitmap& target, const TDrawContext& context,
                TColor background, bool antialias, TSubpixelWeights weights = TSubpixelWeights::Equal);
void RenderLayer(TDiagramLayer& layer, TFastBitmap& target, const TDrawContext& context,
                 TColor background, bool antialias, TSubpixelWeights weights = TSubpixelWeights::Equal);

// Rows of a rendered band: Count rows starting at BandRow of Band are rows PageRow on of
// the whole picture.
struct TRenderedRows {
    const TFastBitmap& Band;
    int32_t BandRow;
    int32_t PageRow;
    int32_t Count;
};

// Renders a Width x Height picture of Page on Background (a colour) top to bottom in
// 32-bit bands of about BandRows rows (0: as many as fit in a fixed memory budget) and
// hands each band's rows to Sink in order, subpixels weighed alike. Bands overlap their neighbours so that the
// pixels equal those of one whole-picture RenderPage.
void RenderPageInBands(const TDiagramPage& page, int32_t width, int32_t height,
                       const TDrawContext& context, TColor background, bool antialias,
                       const std::function<void(const TRenderedRows&)>& sink,
                       int32_t bandRows = 0);

}  // namespace quillary
