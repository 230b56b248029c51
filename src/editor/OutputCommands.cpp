/*
 * Runs Print and Export page for the editing document and keeps the printer margins the document
 * shows. PrintDocument fills a print request from the options and the print dialog and hands it to
 * PrintPages. It then stores the printer's geometry, from which UpdatePrinterMargins derives the
 * margins. Until a job has run, UpdatePrinterMargins asks the default printer on a pool thread and
 * posts the answer back through TPrinterQueryOwner; the destructor clears that owner's guarded
 * pointer, so a late answer finds no commands. ExportActivePage asks for a file and a DPI and
 * passes both to ExportPage.
 */
#include "editor/OutputCommands.h"

#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QThreadPool>
#include <QWidget>

#include "document/DiagramContainer.h"
#include "editor/CanvasView.h"
#include "editor/BusyCursor.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/JobProgress.h"
#include "expr/InputValue.h"
#include "foundation/BitmapLoaders.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"
#include "output/PageExport.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"

namespace quillary {

// The commands a background printer query reports to; cleared when they go.
struct TPrinterQueryOwner {
    // Guards Commands between the pool thread that reads it and the destructor that clears it.
    std::mutex Mutex;
    TOutputCommands* Commands = nullptr;
};

namespace {

// Vector formats written beside the codec registry's.
constexpr const char* VectorExportFilter = "Portable Document Format (*.pdf)|*.pdf|Scalable Vector Graphics (*.svg)|*.svg";

}  // namespace

QString ExportPageFilter() {
    // The registry's pairs end without a separator.
    const QString codecs = QString::fromStdString(BitmapLoaders().GetSaveFilter());
    // With no codec pairs the filter is the vector formats alone; otherwise a single '|' joins the
    // two lists.
    return codecs.isEmpty() ? QString(VectorExportFilter) : codecs + u'|' + VectorExportFilter;
}

TOutputCommands::TOutputCommands(TEditorDocument& document, const TEditorOptions& options, QWidget* window)
    : doc_(document), options_(options), window_(window), printerQueryOwner_(std::make_shared<TPrinterQueryOwner>()) {
    // The shared owner outlives these commands while a query is still running, and it is the
    // query's only route back to them.
    printerQueryOwner_->Commands = this;
}

TOutputCommands::~TOutputCommands() {
    // Clearing under the lock means a query either posts its answer before this point or finds
    // null afterwards.
    std::lock_guard lock(printerQueryOwner_->Mutex);
    printerQueryOwner_->Commands = nullptr;
}

QPrinter& TOutputCommands::Printer() {
    // Created on first use and kept, so the settings left by one print dialog are offered again at
    // the next job.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TOutputCommands::PrintDocument() {
    // Any scaling other than 100% asks first: 1.25 shows "Print scaling set to 125%", and any
    // answer but OK cancels the print.
    if (options_.PrintScaling != 1) {
        const QString warning = QString::asprintf("Print scaling set to %d%%", Round(options_.PrintScaling * 100));
        if (ShowMessageBox(warning, TMessageType::Warning, Buttons({TMessageButton::OK, TMessageButton::Cancel})) !=
            mrOk)
            return;
    }
    QPrinter& printer = Printer();
    QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    if (!PrinterOrientationLocked) {
        const TDiagramPage& page = doc_.GetActivePage();
        // A taller page asks for portrait and a wider one for landscape; a square page keeps the
        // printer's current orientation.
        if (page.Width < page.Height)
            orientation = QPageLayout::Portrait;
        else if (page.Height < page.Width)
            orientation = QPageLayout::Landscape;
        // A printer that refuses the orientation is not asked again for the rest of the run.
        if (!printer.setPageOrientation(orientation)) PrinterOrientationLocked = true;
    }
    // Set before the dialog, which also names a PDF file after it.
    printer.setDocName(QString::fromStdString(PrintJobTitle(doc_.HasFile() ? QFile::encodeName(doc_.FileName()).toStdString() : "")));
    QPrintDialog dialog(&printer, window_);
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, doc_.Document().Count());
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted) return;

    const TBusyCursor wait;
    TPrintRequest request;
    // Only a page range the user picked sets FromPage and ToPage; otherwise the request keeps its
    // own values.
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        request.FromPage = printer.fromPage();
        request.ToPage = printer.toPage();
    }
    request.ReversePrint = options_.ReversePrint;
    request.Scaling = options_.PrintScaling;
    request.DefaultFont = &doc_.DrawingFont();
    TJobProgress progress(window_, QStringLiteral("Printing..."));
    // Reports the fraction done, so 3 of 12 pages gives 0.25, and returns the step's result to
    // PrintPages.
    request.Progress = [&](int32_t done, int32_t total) { return progress.Step(double(done) / total); };
    std::exception_ptr failure;
    // A failure is held back until the orientation, geometry, margins and focus below have been
    // updated, then rethrown.
    try {
        PrintPages(doc_.Document(), printer, request);
    } catch (...) {
        failure = std::current_exception();
    }
    // An orientation that differs after the dialog and job was the user's choice, so later jobs
    // leave it alone.
    if (!PrinterOrientationLocked && printer.pageLayout().orientation() != orientation) PrinterOrientationLocked = true;
    // The printer of this job now fixes the margins, so no background query is needed again.
    printerGeometry_ = PrinterGeometry(printer);
    UpdatePrinterMargins();
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
    if (failure) std::rethrow_exception(failure);
}

void TOutputCommands::UpdatePrinterMargins() {
    if (printerGeometry_) {
        doc_.SetPrinterMargins(PrintableArea(*printerGeometry_, options_.PrintScaling));
        return;
    }
    doc_.SetPrinterMargins({});
    if (printerQueryRunning_) return;
    // Asking the print system can take long (a slow CUPS server): it is asked once, away
    // from the window, and the answer kept for the run.
    printerQueryRunning_ = true;
    // The task captures the owner, never this. It holds the lock while posting, so the destructor
    // cannot clear the pointer between the check and the post.
    QThreadPool::globalInstance()->start([owner = printerQueryOwner_] {
        TPrinterGeometry geometry;
        // With no default printer, geometry stays default-constructed, yet it is still stored, so
        // the query is not repeated.
        if (const QPrinterInfo info = QPrinterInfo::defaultPrinter(); !info.isNull()) {
            const QPrinter printer(info, QPrinter::HighResolution);
            geometry = PrinterGeometry(printer);
        }
        std::lock_guard lock(owner->Mutex);
        if (TOutputCommands* commands = owner->Commands)
            QMetaObject::invokeMethod(commands, [commands, geometry] {
                // Runs on the commands' own thread. With printerGeometry_ now set, the nested call
                // takes the first branch and sets the margins.
                commands->printerQueryRunning_ = false;
                commands->printerGeometry_ = geometry;
                commands->UpdatePrinterMargins();
            }, Qt::QueuedConnection);
    });
}

void TOutputCommands::ExportActivePage() {
    // The proposed name is the document's folder, or nothing, then a dot and the remembered
    // extension, e.g. ".emf" for an unsaved document's first export.
    QString name = (doc_.HasFile() ? QFileInfo(doc_.FileName()).absolutePath() + '/' : QString()) + u'.' + exportExtension_;
    const QString filter = ExportPageFilter();
    // Below, the '|' appended to the filter lets the last entry, *.svg, match and stops "*.sv"
    // from matching it. A name picture.SVG matches case-insensitively, so SVG is proposed next
    // time, while picture.tmp leaves the extension unchanged.
    if (!ExecuteSaveDialog(name, filter, TFileDialogOption::OverwritePrompt)) return;
    // Only an extension of the list can preselect its entry next time.
    if (const QString extension = QFileInfo(name).suffix();
        !extension.isEmpty() && (filter + u'|').contains(QStringLiteral("*.") + extension + u'|', Qt::CaseInsensitive))
        exportExtension_ = extension;
    // The proposed DPI is the last export's, else the logical DPI of the window's screen, else 96.
    long double dpi = exportDpi_ ? *exportDpi_ : window_->screen() ? window_->screen()->logicalDotsPerInch() : 96;
    if (!InputFloat(QStringLiteral("Export page"), QStringLiteral("Export file DPI:"), dpi, MinExportDpi, MaxExportDpi,
                    120, 0))
        return;
    // Kept only once accepted, within the MinExportDpi to MaxExportDpi range passed to InputFloat.
    exportDpi_ = dpi;
    const TBusyCursor wait;
    TExportOptions options;
    options.PageIndex = doc_.ActivePage();
    options.Dpi = double(dpi);
    options.Antialias = options_.Antialiasing;
    options.DefaultFont = &doc_.DrawingFont();
    TJobProgress progress(window_, QStringLiteral("Exporting page..."));
    // Once the file is complete a late Cancel no longer throws it away.
    options.Progress = [&](double done) {
        // A cancel at 0.5 throws EAbort out of ExportPage; at 1 the result of Step is ignored.
        if (!progress.Step(done) && done < 1) throw EAbort();
    };
    try {
        ExportPage(doc_.Document(), QFile::encodeName(name).toStdString(), options);
    } catch (const EAbort&) {
        // Cancelled: the export wrote nothing.
    }
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
}

}  // namespace quillary
