#pragma once

// Copied objects as pictures for other programs: an SVG drawing, an enhanced metafile and
// a 24-bit PNG, all of the objects' extent (plus the shadow margin) at the clipboard scale.

#include "document/DrawContext.h"
#include "render/Geometry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace quillary {

class TDiagramContainer;
class TDiagramLayer;
struct TFont;

// Bitmaps of more pixels are not offered: a large selection at a large scale would need
// gigabytes.
inline constexpr std::int64_t MaxClipboardBitmapPixels = std::int64_t{1} << 26;

struct TClipboardPicture {
    TDrawContext Context;  // maps the objects into the picture
    TSize Size;            // pixels, a pixel of border on each side included
    double Dpi = 96;       // the picture's resolution: the screen's times the scale

    bool FitsBitmap() const;
};

// The picture of every object of Layer: scale = ClipboardScale x PixelsPerUnit, the
// extent moved to pixel (1, 1), grown by the shadow offset when the document casts
// shadows. Document serves as the drawing's container (shadows, views of other pages),
// PageIndex as the page drawn (page numbers, the pages views show relative to it).
TClipboardPicture ClipboardPictureOf(const TDiagramLayer& layer, TDiagramContainer& document,
                                     std::int32_t pageIndex, const TFont* defaultFont,
                                     double pixelsPerUnit, std::int32_t clipboardScale);

// The drawings: shadows (when cast), then the objects in full quality; the document's
// stencil is left out.
std::vector<std::uint8_t> ClipboardMetafile(TDiagramLayer& layer, const TClipboardPicture& picture);
QByteArray ClipboardSvg(TDiagramLayer& layer, const TClipboardPicture& picture, const QString& title);
// On white, smoothed when Antialias; EInvalidBitmapSize when the picture does not fit.
QByteArray ClipboardPng(TDiagramLayer& layer, const TClipboardPicture& picture, bool antialias);

}  // namespace quillary
