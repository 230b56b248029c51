/*
 * Makes the pictures that a copy offers other programs: SVG, enhanced metafile and PNG.
 * ClipboardPictureOf fixes the scale, offset and size of the copied layer once. ClipboardMetafile,
 * ClipboardSvg and ClipboardPng then draw the layer through a page that holds only it. The
 * *OfDrawing functions put any drawing callback onto a metafile recorder, an SVG generator or a
 * white image. PictureMimeData calls the callback once for each of the three formats, so the
 * callback must draw the same thing each time.
 */
#include "output/ClipboardPicture.h"

#include "document/DiagramContainer.h"
#include "document/DiagramPage.h"
#include "foundation/MemStream.h"
#include "foundation/PngCodec.h"
#include "foundation/Rounding.h"
#include "output/PageRender.h"
#include "render/FastBitmap.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"

#include <QBuffer>
#include <QImage>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillary {

namespace {

constexpr double UnitsPerInch = 64008;

// A page that shows only the copied objects.
class TClipboardPage : public TOpenDiagramPage {
public:
    explicit TClipboardPage(TDiagramLayer& layer) {
        ShowsStencil = false;
        AddForeignLayer(layer);
    }
};

// Adds a pixel of border at each side, matching the offset of 1. Example: 6400.8 units (a tenth of
// an inch) at 96/64008 pixels per unit is 9.6, which rounds to 10 and gives a side of 12. The
// clamp keeps the result between 1 and half of int32 max.
std::int32_t PictureSide(double units, double scale) {
    const double pixels = std::nearbyint(units * scale) + 2;
    return std::int32_t(std::clamp(pixels, 1.0, double(std::numeric_limits<std::int32_t>::max() / 2)));
}

}  // namespace

bool TClipboardPicture::FitsBitmap() const {
    // 8192 x 8192 is exactly 2^26 pixels and fits; 8193 x 8192 does not.
    return Size.cx > 0 && Size.cy > 0 && std::int64_t(Size.cx) * Size.cy <= MaxClipboardBitmapPixels;
}

TClipboardPicture ClipboardPictureOf(const TDiagramLayer& layer, TDiagramContainer& document,
                                     std::int32_t pageIndex, const TFont* defaultFont,
                                     double pixelsPerUnit, std::int32_t clipboardScale) {
    TClipboardPicture picture;
    const TRect r = layer.GetExtent();
    // The clipboard scale is held to 1..16, so 0 acts as 1 and 20 acts as 16.
    const double scale = std::clamp(clipboardScale, 1, 16) * pixelsPerUnit;
    TDrawContext& c = picture.Context;
    c.ScaleX = c.ScaleY = scale;
    c.DefaultFont = defaultFont;
    // Moves the extent's top-left corner to pixel (1,1). The addition saturates instead of
    // overflowing.
    c.OffsetX = AddSaturated(Round(-double(r.Left) * scale), 1);
    c.OffsetY = AddSaturated(Round(-double(r.Top) * scale), 1);
    c.Mode = dmFinal;
    c.Container = &document;
    c.PageIndex = pageIndex;
    // Shadows fall below and to the right, so the picture grows by the shadow offset only on those
    // sides.
    const double margin = document.ObjectShadows ? ShadowOffset : 0;
    picture.Size = {PictureSide(double(r.Right) - r.Left + margin, scale),
                    PictureSide(double(r.Bottom) - r.Top + margin, scale)};
    // Example: pixels per unit 96/64008 at clipboard scale 2 gives 192 dpi.
    picture.Dpi = scale * UnitsPerInch;
    return picture;
}

std::vector<std::uint8_t> MetafileOfDrawing(TSize size, double dpi, const TPictureDrawing& draw) {
    // Text is measured on a 1x1 image while the recorder keeps the drawing calls.
    QImage measureImage(1, 1, QImage::Format_RGB32);
    TQImageCanvas measure(measureImage);
    TMetafileRecorder recorder(size.cx, size.cy, dpi, &measure);
    draw(recorder);
    return recorder.Finish();
}

QByteArray SvgOfDrawing(TSize size, double dpi, const QString& title, const TPictureDrawing& draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(size.cx, size.cy));
    svg.setViewBox(QRect(0, 0, size.cx, size.cy));
    // Very small resolutions would round to 0, so at least 1 is passed.
    svg.setResolution(std::max(1, int(std::lround(dpi))));
    svg.setTitle(title);
    {
        TQImageCanvas canvas(TVectorDevice{svg});
        draw(canvas);
    }
    return bytes;
}

QByteArray PngOfDrawing(TSize size, double dpi, const TPictureDrawing& draw) {
    // The same limit as FitsBitmap, checked before the image is allocated.
    if (size.cx <= 0 || size.cy <= 0 || std::int64_t(size.cx) * size.cy > MaxClipboardBitmapPixels)
        throw EInvalidBitmapSize("Invalid bitmap size");
    QImage image(size.cx, size.cy, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TQImageCanvas canvas(image);
        draw(canvas);
    }
    TByteArrayStream stream;
    TPngRowWriter writer(stream, size.cx, size.cy, dpi);
    // Rows go to the PNG writer one scan line at a time, top to bottom.
    for (int y = 0; y < size.cy; ++y) writer.WriteRow(image.constScanLine(y));
    writer.Finish();
    const auto bytes = stream.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

std::unique_ptr<QMimeData> PictureMimeData(TSize size, double dpi, const QString& title,
                                           const TPictureDrawing& draw) {
    auto data = std::make_unique<QMimeData>();
    data->setData(SvgMimeType, SvgOfDrawing(size, dpi, title, draw));
    // The same metafile bytes are offered under the plain and the office type.
    const std::vector<std::uint8_t> emf = MetafileOfDrawing(size, dpi, draw);
    const QByteArray emfBytes(reinterpret_cast<const char*>(emf.data()), qsizetype(emf.size()));
    data->setData(EmfMimeType, emfBytes);
    data->setData(OfficeEmfMimeType, emfBytes);
    data->setData(PngMimeType, PngOfDrawing(size, dpi, draw));
    return data;
}

std::vector<std::uint8_t> ClipboardMetafile(TDiagramLayer& layer, const TClipboardPicture& picture) {
    return MetafileOfDrawing(picture.Size, picture.Dpi,
                             [&](TCanvas& canvas) { DrawPageWithShadows(TClipboardPage(layer), canvas, picture.Context); });
}

QByteArray ClipboardSvg(TDiagramLayer& layer, const TClipboardPicture& picture, const QString& title) {
    return SvgOfDrawing(picture.Size, picture.Dpi, title,
                        [&](TCanvas& canvas) { DrawPageWithShadows(TClipboardPage(layer), canvas, picture.Context); });
}

QByteArray ClipboardPng(TDiagramLayer& layer, const TClipboardPicture& picture, bool antialias) {
    if (!picture.FitsBitmap()) throw EInvalidBitmapSize("Invalid bitmap size");
    TByteArrayStream stream;
    TPngRowWriter writer(stream, picture.Size.cx, picture.Size.cy);
    // Rows are handed to the writer as each band is rendered, so only one band is held at a time
    // instead of the whole bitmap.
    RenderPageInBands(TClipboardPage(layer), picture.Size.cx, picture.Size.cy, picture.Context, clWhite, antialias,
                      [&](const TRenderedRows& rows) {
                          for (std::int32_t i = 0; i < rows.Count; ++i) writer.WriteRow(rows.Band.Row(rows.BandRow + i));
                      });
    writer.Finish();
    const auto bytes = stream.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace quillary
