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

std::int32_t PictureSide(double units, double scale) {
    const double pixels = std::nearbyint(units * scale) + 2;
    return std::int32_t(std::clamp(pixels, 1.0, double(std::numeric_limits<std::int32_t>::max() / 2)));
}

}  // namespace

bool TClipboardPicture::FitsBitmap() const {
    return Size.cx > 0 && Size.cy > 0 && std::int64_t(Size.cx) * Size.cy <= MaxClipboardBitmapPixels;
}

TClipboardPicture ClipboardPictureOf(const TDiagramLayer& layer, TDiagramContainer& document,
                                     std::int32_t pageIndex, const TFont* defaultFont,
                                     double pixelsPerUnit, std::int32_t clipboardScale) {
    TClipboardPicture picture;
    const TRect r = layer.GetExtent();
    const double scale = std::clamp(clipboardScale, 1, 16) * pixelsPerUnit;
    TDrawContext& c = picture.Context;
    c.ScaleX = c.ScaleY = scale;
    c.DefaultFont = defaultFont;
    c.OffsetX = AddSaturated(Round(-double(r.Left) * scale), 1);
    c.OffsetY = AddSaturated(Round(-double(r.Top) * scale), 1);
    c.Mode = dmFinal;
    c.Container = &document;
    c.PageIndex = pageIndex;
    const double margin = document.ObjectShadows ? ShadowOffset : 0;
    picture.Size = {PictureSide(double(r.Right) - r.Left + margin, scale),
                    PictureSide(double(r.Bottom) - r.Top + margin, scale)};
    picture.Dpi = scale * UnitsPerInch;
    return picture;
}

std::vector<std::uint8_t> ClipboardMetafile(TDiagramLayer& layer, const TClipboardPicture& picture) {
    QImage measureImage(1, 1, QImage::Format_RGB32);
    TQImageCanvas measure(measureImage);
    TMetafileRecorder recorder(picture.Size.cx, picture.Size.cy, picture.Dpi, &measure);
    DrawPageWithShadows(TClipboardPage(layer), recorder, picture.Context);
    return recorder.Finish();
}

QByteArray ClipboardSvg(TDiagramLayer& layer, const TClipboardPicture& picture, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(picture.Size.cx, picture.Size.cy));
    svg.setViewBox(QRect(0, 0, picture.Size.cx, picture.Size.cy));
    svg.setResolution(std::max(1, int(std::lround(picture.Dpi))));
    svg.setTitle(title);
    {
        TQImageCanvas canvas(TVectorDevice{svg});
        DrawPageWithShadows(TClipboardPage(layer), canvas, picture.Context);
    }
    return bytes;
}

QByteArray ClipboardPng(TDiagramLayer& layer, const TClipboardPicture& picture, bool antialias) {
    if (!picture.FitsBitmap()) throw EInvalidBitmapSize("Invalid bitmap size");
    TByteArrayStream stream;
    TPngRowWriter writer(stream, picture.Size.cx, picture.Size.cy);
    RenderPageInBands(TClipboardPage(layer), picture.Size.cx, picture.Size.cy, picture.Context, clWhite, antialias,
                      [&](const TRenderedRows& rows) {
                          for (std::int32_t i = 0; i < rows.Count; ++i) writer.WriteRow(rows.Band.Row(rows.BandRow + i));
                      });
    writer.Finish();
    const auto bytes = stream.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace quillary
