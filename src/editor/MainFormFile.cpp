// File commands, the command line, recent files, dropped files and the help commands.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include "document/DiagramContainer.h"
#include "editor/CanvasView.h"
#include "editor/ClipboardCommands.h"
#include "editor/Autosave.h"
#include "editor/BusyCursor.h"
#include "services/DataFolder.h"
#include "editor/InstanceServer.h"
#include "editor/MainForm.h"
#include "editor/PaletteController.h"
#include "editor/StartupArguments.h"
#include "foundation/Exception.h"
#include "render/TextCodecQt.h"
#include "services/ErrorReport.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

// Filter for the open and save dialogs in this file, offering only .qyd files.
const QString DiagramFilter = QStringLiteral("Diagram (*.qyd)|*.qyd");
const char* const MakerSite = "https://www.oxvane.com";

}  // namespace

void TMainForm::ProcessCommandLine() {
    // The callback lets PlanStartup ask whether a path from the arguments exists.
    const TStartupPlan plan = PlanStartup(arguments_, [](const QString& path) { return QFileInfo::exists(path); });
    switch (plan.Kind) {
    case TStartupPlan::NewDocument:
    case TStartupPlan::FirstRun:
    case TStartupPlan::Associate:
        // Plain starts, first runs and association starts all begin with an empty document, then
        // offer any autosaved work that was left behind.
        NewDocument(false);
        OfferRecovery();
        break;
    case TStartupPlan::Palette:
        NewDocument(false);
        // PalettePath keeps the folder of the palette file, not the file itself.
        palette_->PalettePath = QFileInfo(plan.PalettePath).absolutePath();
        palette_->OpenPaletteFile(plan.PalettePath);
        break;
    case TStartupPlan::Document:
        doc_->SetFileName(plan.DocumentPath);
        try {
            // If loading throws, the break also skips the palette named with the document, so that
            // palette opens only beside a document that loaded.
            LoadDocumentOrFail(plan.DocumentPath);
        } catch (...) {
            // The window shows a new document before the failure is reported.
            NewDocument(false);
            ReportException(std::current_exception());
            break;
        }
        if (!plan.PalettePath.isEmpty()) palette_->OpenPaletteFile(plan.PalettePath);
        break;
    }
}

void TMainForm::OfferRecovery() {
    // Only the first orphan returned is offered. Whatever the answer, every orphan is then
    // removed, unless the recovery throws; in that case the return keeps them all for a later
    // start.
    const auto orphans = TAutosave::Orphans();
    if (orphans.empty()) return;
    const TAutosave::TOrphan& newest = orphans.front();
    // An orphan with no document name belongs to a document never saved, so the question says "a
    // new diagram" instead of a quoted file name.
    const QString name = newest.DocumentName.isEmpty() ? QString("a new diagram")
                                                       : "\"" + QFileInfo(newest.DocumentName).fileName() + "\"";
    const int answer = ShowMessageBox(
        QString("Quillary ended before changes to %1 were saved. Recover them?").arg(name), TMessageType::Confirm,
        Buttons({TMessageButton::Yes, TMessageButton::No}));
    if (answer == mrYes) {
        try {
            TBusyCursor busy;
            doc_->LoadRecovered(newest.FilePath, newest.DocumentName);
            ResetView();
        } catch (...) {
            ReportException(std::current_exception());
            return;
        }
    }
    for (const auto& orphan : orphans) TAutosave::RemoveOrphan(orphan);
}

void TMainForm::NewDocument(bool fromMenu) {
    // Only the menu command asks about unsaved changes; the startup calls pass false and do not
    // ask.
    if (fromMenu && !CloseQuery()) return;
    doc_->New();
    ResetView();
    // Whatever the autosave held for the replaced document is dropped.
    if (autosave_) autosave_->Discard();
}

// Reporting wrapper around LoadDocumentOrFail: the error is shown here, and the caller only sees
// false.
bool TMainForm::LoadDocument(const QString& path) {
    try {
        LoadDocumentOrFail(path);
        return true;
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
}

// The steps stop at the first throw, so a file that fails to load never enters the recent list,
// and the view reset and autosave discard are skipped.
void TMainForm::LoadDocumentOrFail(const QString& path) {
    TBusyCursor busy;
    doc_->LoadFromFile(path);
    AddRecentFile(path);
    ResetView();
    if (autosave_) autosave_->Discard();
}

void TMainForm::OpenDocument() {
    // Unsaved changes are settled before the dialog, which starts from the current document's
    // name.
    if (!CloseQuery()) return;
    QString name = doc_->FileName();
    if (!ExecuteOpenDialog(name, DiagramFilter, TFileDialogOption::FileMustExist)) return;
    // When another running instance already shows this file, it is raised there and nothing loads
    // here; the same absolute path is used for the query and for the load.
    if (TInstanceServer::AskOthersToRaise(QFileInfo(name).absoluteFilePath())) return;
    LoadDocument(QFileInfo(name).absoluteFilePath());
}

// Starts a second copy of the program with the chosen file as its only argument, so this window
// keeps its document and no save question is needed.
void TMainForm::OpenInNewWindow() {
    QString name = doc_->FileName();
    if (!ExecuteOpenDialog(name, DiagramFilter, TFileDialogOption::FileMustExist)) return;
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {QFileInfo(name).absoluteFilePath()}))
        throw Exception("The program could not be started again");
}

void TMainForm::ReloadDocument() {
    // Only a modified document asks first; any answer but Yes keeps the changes and skips the
    // reload.
    if (doc_->ModifiedCount() != 0 &&
        ShowMessageBox("Reload and lose changes?", TMessageType::Confirm,
                       Buttons({TMessageButton::Yes, TMessageButton::No})) != mrYes)
        return;
    // LoadDocument reports its own failures, so a failed reload ends in a message, not an
    // exception.
    LoadDocument(doc_->FileName());
}

// Failures reach the caller; the autosave is dropped only after the save returned normally.
void TMainForm::SaveToFile() {
    TBusyCursor busy;
    doc_->SaveToFile();
    if (autosave_) autosave_->Discard();
}

void TMainForm::SaveDocument() {
    // A document without a file, or with an empty name, goes straight to Save As.
    if (!doc_->HasFile() || doc_->FileName().isEmpty()) {
        SaveDocumentAs();
        return;
    }
    try {
        SaveToFile();
    } catch (...) {
        ReportException(std::current_exception());
        SaveDocumentAs();
    }
}

void TMainForm::SaveDocumentAs() {
    QString name = doc_->FileName();
    // Cancelling changes nothing. The name, made absolute, and the has-file flag are set before
    // saving, because SaveToFile takes no name and writes to the document's own.
    if (!ExecuteSaveDialog(name, DiagramFilter, TFileDialogOption::OverwritePrompt)) return;
    name = QFileInfo(name).absoluteFilePath();
    doc_->SetFileName(name);
    doc_->SetHasFile(true);
    try {
        SaveToFile();
    } catch (...) {
        // On failure the flag is cleared again so the next Save opens Save As; the new name stays,
        // and the exception goes on to the caller.
        doc_->SetHasFile(false);
        MarkActionsDirty();
        throw;
    }
    AddRecentFile(name);
    MarkActionsDirty();
}

bool TMainForm::CloseQuery() {
    // A nudge still under way is finished before the modified count is read.
    doc_->FinishNudge();
    if (doc_->ModifiedCount() == 0) return true;
    const int answer = ShowMessageBox("Diagram modified, save before closing?", TMessageType::Confirm,
                                      Buttons({TMessageButton::Yes, TMessageButton::No, TMessageButton::Cancel}));
    // Focus returns to the window after the message box.
    setFocus();
    // No discards the changes; Cancel, or any answer other than Yes, keeps the window open.
    if (answer == mrNo) return true;
    if (answer != mrYes) return false;
    try {
        SaveDocument();
    } catch (...) {
        ReportException(std::current_exception());
    }
    // Yes closes only when the save really brought the count to zero; a failed or cancelled Save
    // As leaves it above zero and the close is refused.
    return doc_->ModifiedCount() == 0;
}

void TMainForm::AddRecentFile(const QString& path) {
    RecentFiles.Add(path);
    RebuildRecentMenu();
}

void TMainForm::RebuildRecentMenu() {
    // The menu is rebuilt from scratch. Each item's lambda holds its own copy of the path, and
    // failures while opening are reported instead of leaving the signal.
    recentMenu_->clear();
    const QStringList& paths = RecentFiles.Paths();
    for (int i = 0; i < paths.size(); ++i) {
        QAction* item = recentMenu_->addAction(RecentFiles.Caption(i));
        item->setData(paths[i]);
        item->setStatusTip("Open " + paths[i]);
        item->setToolTip(paths[i]);
        connect(item, &QAction::triggered, this,
                [this, path = paths[i]] { RunReportingExceptions(*this, [&] { OpenRecentFile(path); }); });
    }
    // An empty list leaves the submenu disabled.
    recentMenu_->setEnabled(!paths.isEmpty());
}

void TMainForm::OpenRecentFile(const QString& path) {
    // Picking the file already open acts as Reload, which asks only if there are changes, instead
    // of asking to close it.
    if (path == doc_->FileName()) {
        ReloadDocument();
        return;
    }
    if (!CloseQuery()) return;
    if (TInstanceServer::AskOthersToRaise(path)) return;
    LoadDocument(path);
}

void TMainForm::OpenDroppedFile(const QString& path) {
    // Dispatch by extension: a diagram replaces the document after CloseQuery agrees, a palette
    // file opens in the palette, and any other file goes to InsertPicture.
    if (HasExtension(path, "qyd")) {
        if (CloseQuery()) LoadDocument(path);
    } else if (HasExtension(path, "qyt")) {
        palette_->OpenPaletteFile(path);
    } else {
        clipboard_->InsertPicture(false, path);
    }
}

void TMainForm::ChooseDocumentFont() {
    // The dialog starts from the document font, with its size held to 5..255 points.
    constexpr int MinSize = 5, MaxSize = 255;
    const TFont& font = doc_->DrawingFont();
    QFont current(QString::fromStdString(font.Name));
    current.setPointSize(std::clamp(font.Size(), MinSize, MaxSize));
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, current, this, "Default font");
    if (!accepted) return;
    // QFont reports -1 points for a font sized in pixels, so 10 is used then. The result is
    // clamped to the same range, e.g. 300 becomes 255.
    doc_->SetDocumentFont(QStringToCp1252(chosen.family()),
                          std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : 10, MinSize, MaxSize));
}

void TMainForm::ShowHelp() {
    // The help is a local HTML file under the data folder, opened by the desktop's default
    // handler; a failure throws so the caller reports it.
    const QString help = DataFolder() + "/help/index.html";
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        throw Exception(QString("The help file \"%1\" could not be opened").arg(help).toStdString());
}

void TMainForm::ShowAbout() {
    QMessageBox::about(this, "About " + AppTitle,
                       QString("<h3>%1</h3><p>Version %2</p><p>A diagram editor.</p>")
                           .arg(AppTitle, QCoreApplication::applicationVersion()));
}

void TMainForm::CheckForUpdates() {
    const QStringList parts = QCoreApplication::applicationVersion().split('.');
    auto part = [&](int i) { return QString("%1").arg(parts.value(i).toInt(), 3, 10, QChar('0')); };
    // Major, minor and the fourth part of the file version.
    const QString version = part(0) + part(1) + part(3);
    QDesktopServices::openUrl(QUrl(QString(MakerSite) + "/Quillary/CheckForUpdates.php?Version=" + version));
}

}  // namespace quillary
