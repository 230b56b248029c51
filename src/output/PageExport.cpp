/*
 * Writes one page of a document to a picture file. ExportPage checks the resolution and takes the
 * format from the file name. WritePage checks the page and the picture size, then picks a path.
 * SVG and PDF are drawn into memory and saved. EMF and WMF are recorded as metafiles. Other
 * extensions go through the registry's codec, band by band. Every path writes through
 * SaveFileSafely and reports progress from 0 to 1.
 */
#include "output/PageExport.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "foundation/BitmapLoaders.h"
#include "foundation/Rounding.h"
#include "foundation/SafeSave.h"
#include "output/PageRender.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace quillary {

namespace {

// 2520 units per millimetre times 25.4 millimetres per inch gives these 64008.
constexpr double UnitsPerInch = 64008;
constexpr double UnitsPerMillimetre = 2520;
// Wider or taller pictures are refused before anything is allocated.
constexpr int32_t MaxExportSide = 1 << 18;
// Raster pictures of more pixels are refused too: their cost grows with the area, and a
// few bytes of page size could otherwise keep an export running for hours.
constexpr int64_t MaxExportPixels = int64_t{1} << 28;

TDrawContext ExportContext(TDiagramContainer& document, const TExportOptions& options, double dpi) {
    TDrawContext context;
    // Example: 96 dpi gives 96/64008 pixels per unit.
    context.ScaleX = context.ScaleY = dpi / UnitsPerInch;
    context.Mode = dmFinal;
    context.DefaultFont = options.DefaultFont;
    context.PageIndex = options.PageIndex;
    context.Container = &document;
    return context;
}

void Report(const TExportOptions& options, double done) {
    if (options.Progress) options.Progress(done);
}

void WriteBytes(TBaseStream& stream, const QByteArray& bytes) {
    // Bytes are written in pieces of at most 2^30, because a Write count is int32. A short write
    // raises EInOutError.
    for (qsizetype done = 0; done < bytes.size();) {
        const auto piece = int32_t(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        if (stream.Write(bytes.constData() + done, piece) != piece)
            throw EInOutError("Error writing file: disk full");
        done += piece;
    }
}

// A raster picture through the codec the registry finds for Ext (plug-ins first): row by
// row as the bands are rendered when the codec can take rows (our PNG writer), else from
// the whole picture.
void ExportRaster(const TDiagramPage& page, TSize size, const TDrawContext& context,
                  const TExportOptions& options, const std::string& fileName, const std::string& ext) {
    TBitmapLoader& codec = BitmapLoaders().FindSaver(ext);
    // The codec belongs to the shared registry, so its SaveDpi is reset to 0 when this function
    // leaves, even by an exception.
    struct TResetDpi {
        TBitmapLoader& Codec;
        ~TResetDpi() { Codec.SaveDpi = 0; }
    } reset{codec};
    codec.SaveDpi = options.Dpi;
    SaveFileSafely(fileName, [&](TBaseStream& stream) {
        // A codec that gives a row writer takes the bands straight through, and progress is the
        // share of rows written.
        if (const std::unique_ptr<TBitmapRowWriter> writer = codec.CreateRowWriter(stream, ext, size.cx, size.cy)) {
            RenderPageInBands(page, size.cx, size.cy, context, clWhite, options.Antialias,
                              [&](const TRenderedRows& rows) {
                                  for (int32_t i = 0; i < rows.Count; ++i)
                                      writer->WriteRow(rows.Band.Row(rows.BandRow + i));
                                  Report(options, double(rows.PageRow + rows.Count) / size.cy);
                              });
            writer->Finish();
            return;
        }
        TLinearBitmap image;
        image.New(size.cx, size.cy, TPixelFormat::Rgb24);
        // The fallback keeps three of each four bytes of a band pixel in a 24-bit bitmap. Progress
        // stops at 0.9, leaving the codec's save to finish the rest.
        RenderPageInBands(page, size.cx, size.cy, context, clWhite, options.Antialias,
                          [&](const TRenderedRows& rows) {
                              for (int32_t i = 0; i < rows.Count; ++i) {
                                  const uint8_t* in = rows.Band.Row(rows.BandRow + i);
                                  uint8_t* out = image.ScanLine(rows.PageRow + i);
                                  for (int32_t x = 0; x < size.cx; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
                              }
                              Report(options, 0.9 * (rows.PageRow + rows.Count) / size.cy);
                          });
        codec.SaveToStream(stream, ext, image);
    });
}

void DrawVector(QPaintDevice& device, const TDiagramPage& page, const TDrawContext& context) {
    TQImageCanvas canvas(TVectorDevice{device});
    DrawPageWithShadows(page, canvas, context);
}

QByteArray ExportVector(TDiagramContainer& document, const TDiagramPage& page,
                        const TExportOptions& options, TSize size, const std::string& ext) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Vector devices take whole dots per inch.
    const int dpi = int(std::lround(options.Dpi));
    // The context is built from the rounded dpi, so the drawing's scale matches the device's
    // resolution.
    const TDrawContext context = ExportContext(document, options, dpi);
    const QString title = QString::fromStdString(page.GetTitle(options.PageIndex));
    if (ext == "SVG") {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(size.cx, size.cy));
        svg.setViewBox(QRect(0, 0, size.cx, size.cy));
        svg.setResolution(dpi);
        svg.setTitle(title);
        DrawVector(svg, page, context);
    } else {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(dpi);
        // The PDF page takes the page's real size: 529200 units divided by 2520 gives 210 mm.
        pdf.setPageSize(QPageSize(QSizeF(page.Width / UnitsPerMillimetre, page.Height / UnitsPerMillimetre),
                                  QPageSize::Millimeter, title, QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(title);
        pdf.setCreator("Quillary");
        DrawVector(pdf, page, context);
    }
    return bytes;
}

// The page recorded as a metafile of the picture's pixel size; text is measured by Qt as
// it is drawn elsewhere.
std::vector<uint8_t> ExportMetafile(TDiagramContainer& document, const TDiagramPage& page,
                                    const TExportOptions& options, TSize size, TMetafileFormat format) {
    QImage measureImage(1, 1, QImage::Format_RGB32);
    TQImageCanvas measure(measureImage);
    // Metafiles get the unrounded dpi, unlike SVG and PDF.
    TMetafileRecorder recorder(size.cx, size.cy, options.Dpi, &measure, format);
    DrawPageWithShadows(page, recorder, ExportContext(document, options, options.Dpi));
    return recorder.Finish();
}

}  // namespace

std::string ExportExtension(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // A dot followed by a slash belongs to a folder name. So "dir.v2/file" gives an empty
    // extension, and "a.png" gives "PNG".
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return {};
    std::string ext = fileName.substr(dot + 1);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

TSize ExportSize(const TDiagramPage& page, double dpi) {
    const double scale = dpi / UnitsPerInch;
    // Example: a page 544068 units wide (8.5 inches) at 96 dpi is 816 pixels.
    return {Round(page.Width * scale), Round(page.Height * scale)};
}

namespace {

void WritePage(TDiagramContainer& document, const std::string& fileName,
               const TExportOptions& options, const std::string& ext) {
    // The message numbers pages from 1.
    if (options.PageIndex < 0 || options.PageIndex >= document.Count())
        throw EExportError("No page " + std::to_string(options.PageIndex + 1) + " to export");
    const TDiagramPage& page = document.Page(options.PageIndex);
    const TSize size = ExportSize(page, options.Dpi);
    const bool vector = ext == "SVG" || ext == "PDF" || ext == "EMF" || ext == "WMF";
    // Each side must be 1..262144 pixels. Raster formats are also limited to 2^28 pixels (16384 x
    // 16384); vector formats are not.
    if (size.cx < 1 || size.cy < 1 || size.cx > MaxExportSide || size.cy > MaxExportSide ||
        (!vector && int64_t{size.cx} * size.cy > MaxExportPixels))
        throw EExportError("The page is too large or too small to export at this resolution");
    Report(options, 0);
    if (ext == "SVG" || ext == "PDF") {
        const QByteArray bytes = ExportVector(document, page, options, size, ext);
        SaveFileSafely(fileName, [&](TBaseStream& stream) { WriteBytes(stream, bytes); });
    } else if (ext == "EMF" || ext == "WMF") {
        const std::vector<uint8_t> bytes = ExportMetafile(
            document, page, options, size, ext == "EMF" ? TMetafileFormat::Enhanced : TMetafileFormat::Windows);
        SaveFileSafely(fileName, [&](TBaseStream& stream) {
            WriteBytes(stream, QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                       qsizetype(bytes.size())));
        });
    } else {
        ExportRaster(page, size, ExportContext(document, options, options.Dpi), options, fileName, ext);
    }
    Report(options, 1);
}

}  // namespace

void ExportPage(TDiagramContainer& document, const std::string& fileName,
                const TExportOptions& options) {
    // Written as a negated range test, so that NaN, which fails both comparisons, is refused too.
    if (!(options.Dpi >= MinExportDpi && options.Dpi <= MaxExportDpi))
        throw EExportError("The resolution must be between 64 and 2400 dots per inch");
    WritePage(document, fileName, options, ExportExtension(fileName));
}

void ExportPagePng(TDiagramContainer& document, const std::string& fileName,
                   const TExportOptions& options) {
    // Skips the resolution check; only the page and size limits in WritePage apply.
    WritePage(document, fileName, options, "PNG");
}

}  // namespace quillary
