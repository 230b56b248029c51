#pragma once

// Pictures for other programs, as copies put them on the clipboard: an SVG drawing, an
// enhanced metafile and a 24-bit PNG. Copied objects come at their extent (plus the
// shadow margin) at the clipboard scale; any other drawing at the size it asks for.

#include "document/DrawContext.h"
#include "render/Geometry.h"

#include "render/Canvas.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillary {

inline constexpr char SvgMimeType[] = "image/svg+xml";
inline constexpr char EmfMimeType[] = "image/emf";
// The office suite offers its metafiles under types of its own and reads vector pictures
// only in these.
inline constexpr char OfficeEmfMimeType[] = "application/x-openoffice-emf;windows_formatname=\"Image EMF\"";
inline constexpr char OfficeWmfMimeType[] = "application/x-openoffice-wmf;windows_formatname=\"Image WMF\"";
inline constexpr char PngMimeType[] = "image/png";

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

// A picture drawn on whichever canvas its format needs (a metafile recorder, a vector
// device, an image): pixels of the picture's size, y down.
using TPictureDrawing = std::function<void(TCanvas&)>;

std::vector<std::uint8_t> MetafileOfDrawing(TSize size, double dpi, const TPictureDrawing& draw);
QByteArray SvgOfDrawing(TSize size, double dpi, const QString& title, const TPictureDrawing& draw);
// On white; EInvalidBitmapSize when the picture is empty or larger than the clipboard takes.
QByteArray PngOfDrawing(TSize size, double dpi, const TPictureDrawing& draw);

// The three pictures of a drawing, made at once, as the mime data of a copy.
std::unique_ptr<QMimeData> PictureMimeData(TSize size, double dpi, const QString& title,
                                           const TPictureDrawing& draw);

}  // namespace quillary
