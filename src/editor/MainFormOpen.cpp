// The command line and dropped files, routed to the units that open them.
#include <QFileInfo>

#include "document/DiagramContainer.h"
#include "editor/ClipboardCommands.h"
#include "editor/FileCommands.h"
#include "editor/MainForm.h"
#include "editor/PaletteController.h"
#include "editor/StartupArguments.h"
#include "services/ErrorReport.h"
#include "services/FormatAssociateForm.h"

namespace quillary {

void TMainForm::ProcessCommandLine() {
    // The callback lets PlanStartup ask whether a path exists. Plain and association starts get an
    // empty document and the recovery offer; a first run gets an empty document and the format
    // association dialog, with no recovery offer.
    const TStartupPlan plan = PlanStartup(arguments_, [](const QString& path) { return QFileInfo::exists(path); });
    switch (plan.Kind) {
    case TStartupPlan::NewDocument:
    case TStartupPlan::Associate:
        files_->NewDocument(false);
        files_->OfferRecovery();
        break;
    case TStartupPlan::FirstRun:
        files_->NewDocument(false);
        ShowFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, true, true);
        break;
    case TStartupPlan::Palette:
        files_->NewDocument(false);
        palette_->PalettePath = QFileInfo(plan.PalettePath).absolutePath();
        palette_->OpenPaletteFile(plan.PalettePath);
        break;
    case TStartupPlan::Document:
        doc_->SetFileName(plan.DocumentPath);
        try {
            // A failed load leaves a new document, reports the error, and through the break skips
            // the palette named beside the document.
            files_->LoadDocumentOrFail(plan.DocumentPath);
        } catch (...) {
            // The window shows a new document before the failure is reported.
            files_->NewDocument(false);
            ReportException(std::current_exception());
            break;
        }
        if (!plan.PalettePath.isEmpty()) palette_->OpenPaletteFile(plan.PalettePath);
        break;
    }
}

void TMainForm::OpenDroppedFile(const QString& path) {
    // A dropped .qyd replaces the document only after CloseQuery agrees; a .qyt opens as a
    // palette; any other file is inserted as a picture.
    if (HasExtension(path, "qyd")) {
        if (files_->CloseQuery()) files_->LoadDocument(path);
    } else if (HasExtension(path, "qyt")) {
        palette_->OpenPaletteFile(path);
    } else {
        clipboard_->InsertPicture(false, path);
    }
}

}  // namespace quillary
