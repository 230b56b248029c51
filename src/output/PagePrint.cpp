/*
 * Prints a document's pages on a QPrinter. PrintOrder picks and orders the page indices, with
 * PrintLoopReversed deciding whether the loop runs backwards. PrintPages builds one draw context
 * that maps document units to printer pixels from the paper's corner, then draws each page with
 * shadows and reports progress. PDF output goes through TPdfTarget, which sends the printer to a
 * temporary file and writes the target only when the job ends without cancellation or error.
 * PrinterGeometry and PrintableArea turn the printer's margins into document units.
 */
#include "output/PagePrint.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"
#include "foundation/SafeSave.h"
#include "output/PageRender.h"
#include "render/QImageCanvas.h"

#include <QFile>
#include <QPageLayout>
#include <QPrinter>

#include <cstdio>
#include <optional>

namespace quillary {

namespace {

// Document units per inch: printer dpi divided by this gives device pixels per unit.
constexpr double UnitsPerInch = 64008;

// A PDF job is printed into a private temporary file; Commit saves it over the target as
// every save does (`SaveFileSafely`), anything else removes it. The printer's output name is
// restored in every case.
class TPdfTarget {
public:
    explicit TPdfTarget(QPrinter& printer) : printer_(printer), target_(printer.outputFileName()) {
        // Without PDF output or an output name, temp_ stays empty, so Commit does nothing and the
        // destructor only restores the name.
        if (printer.outputFormat() != QPrinter::PdfFormat || target_.isEmpty()) return;
        temp_ = CreateTemporaryFile("pdf");
        printer.setOutputFileName(QFile::decodeName(temp_->c_str()));
    }
    ~TPdfTarget() {
        // The temporary file is removed in every case, including after Commit, which writes a copy
        // of its bytes to the target.
        printer_.setOutputFileName(target_);
        if (temp_) std::remove(temp_->c_str());
    }
    void Commit() {
        if (!temp_) return;
        // PrintPages calls this only after the drawing scope has closed and no printer error is
        // reported.
        printer_.setOutputFileName(target_);
        QFile printed(QFile::decodeName(temp_->c_str()));
        if (!printed.open(QIODevice::ReadOnly)) throw EInOutError("Error reading \"" + *temp_ + "\"");
        const QByteArray bytes = printed.readAll();
        SaveFileSafely(QFile::encodeName(target_).toStdString(), [&](TBaseStream& stream) {
            const auto count = int32_t(bytes.size());
            if (stream.Write(bytes.constData(), count) != count) throw EInOutError("Error writing file: disk full");
        });
    }
    TPdfTarget(const TPdfTarget&) = delete;
    TPdfTarget& operator=(const TPdfTarget&) = delete;

private:
    QPrinter& printer_;
    QString target_;
    std::optional<std::string> temp_;
};

}  // namespace

// Only the pair 0 and 0 means every page; otherwise the 1-based page must lie in [fromPage,
// toPage]. Example: 5 pages, reverse, 2 to 4 gives indices 3, 2, 1; fromPage above toPage gives an
// empty list.
std::vector<int32_t> PrintOrder(int32_t pageCount, bool reverse, int32_t fromPage, int32_t toPage) {
    const bool all = fromPage == 0 && toPage == 0;
    std::vector<int32_t> order;
    for (int32_t i = 0; i < pageCount; ++i) {
        const int32_t index = reverse ? pageCount - 1 - i : i;
        if (!all && (index + 1 < fromPage || index + 1 > toPage)) continue;
        order.push_back(index);
    }
    return order;
}

// Example: option off, dialog asks last page first: a native printer gives false (the spooler
// reverses) and PDF gives true. Option on, dialog not asking: true.
bool PrintLoopReversed(const QPrinter& printer, bool reversePrint) {
    const bool asked = printer.pageOrder() == QPrinter::LastPageFirst;
    const bool spoolerReverses = asked && printer.outputFormat() == QPrinter::NativeFormat;
    return (reversePrint || asked) && !spoolerReverses;
}

TPoint PrintPaperOffset(const QPrinter& printer) {
    // With fullPage the painter's origin is already the paper's corner.
    if (printer.fullPage()) return {0, 0};
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    return {Round(printable.left() - paper.left()), Round(printable.top() - paper.top())};
}

TPrinterGeometry PrinterGeometry(const QPrinter& printer) {
    // The printable area whatever fullPage says: the page layout's margins.
    QPageLayout layout = printer.pageLayout();
    // The copy is switched to StandardMode so that paintRect keeps the margins even when the
    // printer is in full-page mode.
    layout.setMode(QPageLayout::StandardMode);
    const QRect paper = layout.fullRectPixels(printer.resolution());
    const QRect printable = layout.paintRectPixels(printer.resolution());
    // QRect right and bottom are inclusive; adding 1 gives TRect's exclusive edges.
    return {printer.logicalDpiX(), printer.logicalDpiY(),
            {paper.left(), paper.top(), paper.right() + 1, paper.bottom() + 1},
            {printable.left(), printable.top(), printable.right() + 1, printable.bottom() + 1}};
}

TRect PrintableArea(const TPrinterGeometry& printer, double scaling) {
    const TRect& p = printer.Printable;
    // The negated test also rejects a NaN scaling.
    if (printer.DpiX <= 0 || printer.DpiY <= 0 || p.Left >= p.Right || p.Top >= p.Bottom || !(scaling > 0))
        return {};
    // Example at 600 dpi, scaling 1: printable left 50 px from the paper's edge gives 50 / 600 *
    // 64008 = 5334; a width of 4800 px (8 in) puts the right edge at 5334 + 512064 = 517398.
    const double left = double(p.Left - printer.Paper.Left) / printer.DpiX * UnitsPerInch / scaling;
    const double top = double(p.Top - printer.Paper.Top) / printer.DpiY * UnitsPerInch / scaling;
    return {Round(left), Round(top), Round(left + double(p.Width()) / printer.DpiX * UnitsPerInch / scaling),
            Round(top + double(p.Height()) / printer.DpiY * UnitsPerInch / scaling)};
}

std::string PrintJobTitle(const std::string& fileName) {
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
    // "dir/a.b.txt" gives "a.b".
    std::string name = fileName.substr(fileName.rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

TPrintResult PrintPages(TDiagramContainer& document, QPrinter& printer, const TPrintRequest& request) {
    const std::vector<int32_t> order =
        PrintOrder(document.Count(), PrintLoopReversed(printer, request.ReversePrint), request.FromPage,
                   request.ToPage);
    TPrintResult result;
    // An empty selection returns before the printer or any temporary file is touched.
    if (order.empty()) return result;
    // Created before the canvas so it outlives the drawing scope; an exception anywhere below
    // restores the output name and removes the temporary file.
    TPdfTarget pdf(printer);
    TDrawContext context;
    const TPoint offset = PrintPaperOffset(printer);
    // Subtracting the printable area's offset makes drawing coordinates start at the paper's
    // top-left corner.
    context.OffsetX = -offset.X;
    context.OffsetY = -offset.Y;
    // Printer pixels per document unit, times the request's scaling.
    context.ScaleX = printer.logicalDpiX() / UnitsPerInch * request.Scaling;
    context.ScaleY = printer.logicalDpiY() / UnitsPerInch * request.Scaling;
    context.DefaultFont = request.DefaultFont;
    context.Container = &document;
    {
        TQImageCanvas canvas(TVectorDevice{printer});
        if (printer.printerState() != QPrinter::Active) throw Exception("The printer could not start the job");
        for (const int32_t index : order) {
            // Every page after the first needs a new sheet first.
            if (result.PagesPrinted > 0 && !printer.newPage()) throw Exception("The printer could not start a new page");
            context.PageIndex = index;
            DrawPageWithShadows(document.Page(index), canvas, context);
            ++result.PagesPrinted;
            // The callback hears progress after each page; false aborts the job, and the early
            // return below skips Commit, so no PDF target is written.
            if (request.Progress && !request.Progress(result.PagesPrinted, int32_t(order.size()))) {
                printer.abort();
                result.Cancelled = true;
                break;
            }
        }
    }
    if (result.Cancelled) return result;
    // Checked after the canvas scope has closed, before the PDF is saved over its target.
    if (printer.printerState() == QPrinter::Error) throw Exception("The printer reported an error");
    pdf.Commit();
    return result;
}

}  // namespace quillary
