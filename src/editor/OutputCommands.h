#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "output/PagePrint.h"

class QPrinter;
class QWidget;

namespace quillary {

class TEditorDocument;
struct TEditorOptions;
struct TPrinterQueryOwner;

// The Export page dialog's file types: every format the codec registry writes, then PDF
// and SVG, which the export draws itself.
QString ExportPageFilter();

// Print and Export page of the editing document, and the printer margins it shows: from
// the printer of the last job, else from the default printer asked once in the background.
// Dialogs and progress windows belong to the window given.
class TOutputCommands : public QObject {
    Q_OBJECT
public:
    TOutputCommands(TEditorDocument& document, const TEditorOptions& options, QWidget* window);
    // Answers of a printer query still running are dropped from here on.
    ~TOutputCommands() override;

    void PrintDocument();
    void ExportActivePage();
    // The printer of the print command, kept for the run with the user's choices.
    QPrinter& Printer();
    // Sets the document's printer margins, asking the default printer when no job told them.
    void UpdatePrinterMargins();

    // Set once a job failed to set the orientation or the user chose another one.
    bool PrinterOrientationLocked = false;

private:
    TEditorDocument& doc_;
    const TEditorOptions& options_;
    QWidget* window_;
    std::unique_ptr<QPrinter> printer_;
    std::optional<TPrinterGeometry> printerGeometry_;
    std::shared_ptr<TPrinterQueryOwner> printerQueryOwner_;
    bool printerQueryRunning_ = false;
    // The last export's choices, proposed again for the rest of the run.
    QString exportExtension_ = QStringLiteral("emf");
    std::optional<long double> exportDpi_;
};

}  // namespace quillary
