// Printing, Preview mode and Export page.
#include <cmath>
#include <mutex>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QThreadPool>

#include "document/DiagramContainer.h"
#include "editor/CanvasView.h"
#include "editor/BusyCursor.h"
#include "editor/CommandRegistry.h"
#include "editor/JobProgress.h"
#include "editor/MainForm.h"
#include "expr/InputValue.h"
#include "foundation/BitmapLoaders.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"
#include "output/PageExport.h"
#include "output/PagePrint.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"

namespace quillary {

// The window a background printer query reports to; cleared when the window goes.
struct TPrinterQueryOwner {
    // The query holds the lock while it reads Form and posts to it, and ForgetPrinterQueries holds
    // it while clearing Form, so no post can reach a form already forgotten.
    std::mutex Mutex;
    // Null once the window has gone; a query finishing after that drops its answer.
    TMainForm* Form = nullptr;
};

namespace {

// Vector formats written beside the codec registry's.
constexpr const char* VectorExportFilter = "Portable Document Format (*.pdf)|*.pdf|Scalable Vector Graphics (*.svg)|*.svg|";

}  // namespace

void TMainForm::BindOutputCommands() {
    TCommandRegistry& c = *commands_;
    c.Bind("PrintAction", [this] { PrintDocument(); });
    c.Bind("PrintPreviewAction", [this] { view_->SetPreview(Action("PrintPreviewAction")->isChecked()); });
    c.Bind("ExportAction", [this] { ExportActivePage(); });
    // Each background query keeps its own copy of this shared owner, so the owner outlives the
    // window while a query is still running.
    printerQueryOwner_ = std::make_shared<TPrinterQueryOwner>();
    printerQueryOwner_->Form = this;
}

void TMainForm::ForgetPrinterQueries() {
    // Form is cleared under the lock, so a query that finishes after this never posts to the
    // window.
    if (!printerQueryOwner_) return;
    std::lock_guard lock(printerQueryOwner_->Mutex);
    printerQueryOwner_->Form = nullptr;
}

QPrinter& TMainForm::Printer() {
    // Made on first use and kept, so settings chosen in the print dialog carry over to later
    // prints.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TMainForm::PrintDocument() {
    // Any scaling other than 1 is confirmed first, e.g. 0.75 shows as 75%.
    if (options_.PrintScaling != 1) {
        const QString warning = QString::asprintf("Print scaling set to %d%%", Round(options_.PrintScaling * 100));
        if (ShowMessageBox(warning, TMessageType::Warning, Buttons({TMessageButton::OK, TMessageButton::Cancel})) !=
            mrOk)
            return;
    }
    QPrinter& printer = Printer();
    QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    // Orientation follows the active page's shape, and a square page keeps the printer's. Once the
    // printer refuses an orientation, or the dialog changes it, the lock stops this for the rest
    // of the run.
    if (!PrinterOrientationLocked) {
        const TDiagramPage& page = doc_->GetActivePage();
        if (page.Width < page.Height)
            orientation = QPageLayout::Portrait;
        else if (page.Height < page.Width)
            orientation = QPageLayout::Landscape;
        if (!printer.setPageOrientation(orientation)) PrinterOrientationLocked = true;
    }
    // Set before the dialog, which also names a PDF file after it.
    printer.setDocName(QString::fromStdString(PrintJobTitle(doc_->HasFile() ? QFile::encodeName(doc_->FileName()).toStdString() : "")));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize);
    // Pages run from 1 to the page count. From and to are copied only for a page range; otherwise
    // the request keeps its own defaults.
    dialog.setMinMax(1, doc_->Document().Count());
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted) return;

    const TBusyCursor wait;
    TPrintRequest request;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        request.FromPage = printer.fromPage();
        request.ToPage = printer.toPage();
    }
    request.ReversePrint = options_.ReversePrint;
    request.Scaling = options_.PrintScaling;
    request.DefaultFont = &doc_->DrawingFont();
    TJobProgress progress(this, QStringLiteral("Printing..."));
    // Progress gets the share done, e.g. 3 of 4 pages is 0.75, and its result goes back to the
    // printing code.
    request.Progress = [&](int32_t done, int32_t total) { return progress.Step(double(done) / total); };
    std::exception_ptr failure;
    // A failure is held so that the orientation lock, the printer geometry and the margins are
    // still updated from the printer before it is rethrown.
    try {
        PrintPages(doc_->Document(), printer, request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!PrinterOrientationLocked && printer.pageLayout().orientation() != orientation) PrinterOrientationLocked = true;
    printerGeometry_ = PrinterGeometry(printer);
    UpdatePrinterMargins();
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    if (failure) std::rethrow_exception(failure);
}

void TMainForm::UpdatePrinterMargins() {
    // With the geometry known, the margins follow from it and the print scaling; otherwise they
    // are cleared, and one query starts unless one is already running.
    if (printerGeometry_) {
        doc_->SetPrinterMargins(PrintableArea(*printerGeometry_, options_.PrintScaling));
        return;
    }
    doc_->SetPrinterMargins({});
    if (printerQueryRunning_) return;
    // Asking the print system can take long (a slow CUPS server): it is asked once, away
    // from the window, and the answer kept for the run.
    printerQueryRunning_ = true;
    QThreadPool::globalInstance()->start([owner = printerQueryOwner_] {
        // Runs on a pool thread. With no default printer a default-constructed geometry is kept,
        // so the query is not started again in this run.
        TPrinterGeometry geometry;
        if (const QPrinterInfo info = QPrinterInfo::defaultPrinter(); !info.isNull()) {
            const QPrinter printer(info, QPrinter::HighResolution);
            geometry = PrinterGeometry(printer);
        }
        std::lock_guard lock(owner->Mutex);
        if (TMainForm* form = owner->Form)
            QMetaObject::invokeMethod(form, [form, geometry] {
                form->printerQueryRunning_ = false;
                form->printerGeometry_ = geometry;
                form->UpdatePrinterMargins();
            }, Qt::QueuedConnection);
    });
}

void TMainForm::ExportActivePage() {
    // The suggested name starts in the document's folder, or has no folder for an unsaved
    // document. The filter lists the registered bitmap formats, then PDF and SVG.
    QString name = (doc_->HasFile() ? QFileInfo(doc_->FileName()).absolutePath() + '/' : QString()) + QStringLiteral(".emf");
    const QString filter = QString::fromStdString(BitmapLoaders().GetSaveFilter()) + VectorExportFilter;
    if (!ExecuteSaveDialog(name, filter, TFileDialogOption::OverwritePrompt)) return;
    // The DPI prompt starts at the screen's logical DPI, or at 96 without a screen, and accepts
    // MinExportDpi..MaxExportDpi.
    long double dpi = screen() ? screen()->logicalDotsPerInch() : 96;
    if (!InputFloat(QStringLiteral("Export page"), QStringLiteral("Export file DPI:"), dpi, MinExportDpi, MaxExportDpi,
                    120, 0))
        return;
    const TBusyCursor wait;
    TExportOptions options;
    options.PageIndex = doc_->ActivePage();
    options.Dpi = double(dpi);
    options.Antialias = options_.Antialiasing;
    options.DefaultFont = &doc_->DrawingFont();
    TJobProgress progress(this, QStringLiteral("Exporting page..."));
    // Once the file is complete a late Cancel no longer throws it away.
    options.Progress = [&](double done) {
        if (!progress.Step(done) && done < 1) throw EAbort();
    };
    try {
        // Only a cancel is swallowed; any other failure goes on to the caller.
        ExportPage(doc_->Document(), QFile::encodeName(name).toStdString(), options);
    } catch (const EAbort&) {
        // Cancelled: the export wrote nothing.
    }
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

}  // namespace quillary
