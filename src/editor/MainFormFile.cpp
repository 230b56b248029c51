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
#include "editor/Autosave.h"
#include "editor/BusyCursor.h"
#include "services/DataFolder.h"
#include "editor/InstanceServer.h"
#include "editor/MainForm.h"
#include "editor/StartupArguments.h"
#include "foundation/Exception.h"
#include "render/TextCodecQt.h"
#include "services/ErrorReport.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

const QString DiagramFilter = QStringLiteral("Diagram (*.qyd)|*.qyd");
const char* const MakerSite = "https://www.oxvane.com";

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

void TMainForm::ProcessCommandLine() {
    const TStartupPlan plan = PlanStartup(arguments_, [](const QString& path) { return QFileInfo::exists(path); });
    switch (plan.Kind) {
    case TStartupPlan::NewDocument:
    case TStartupPlan::FirstRun:
    case TStartupPlan::Associate:
        NewDocument(false);
        OfferRecovery();
        break;
    case TStartupPlan::Palette:
        NewDocument(false);
        PalettePath = QFileInfo(plan.PalettePath).absolutePath();
        OpenPaletteFile(plan.PalettePath);
        break;
    case TStartupPlan::Document:
        SetFileName(plan.DocumentPath);
        try {
            LoadDocumentOrFail(plan.DocumentPath);
        } catch (...) {
            // The window shows a new document before the failure is reported.
            NewDocument(false);
            ReportException(std::current_exception());
            break;
        }
        if (!plan.PalettePath.isEmpty()) OpenPaletteFile(plan.PalettePath);
        break;
    }
}

void TMainForm::OfferRecovery() {
    const auto orphans = TAutosave::Orphans();
    if (orphans.empty()) return;
    const TAutosave::TOrphan& newest = orphans.front();
    const QString name = newest.DocumentName.isEmpty() ? QString("a new diagram")
                                                       : "\"" + QFileInfo(newest.DocumentName).fileName() + "\"";
    const int answer = ShowMessageBox(
        QString("Quillary ended before changes to %1 were saved. Recover them?").arg(name), TMessageType::Confirm,
        Buttons({TMessageButton::Yes, TMessageButton::No}));
    if (answer == mrYes) {
        try {
            TBusyCursor busy;
            Document->LoadFromFile(LocalPath(newest.FilePath));
            ApplyDocumentFont();
            SetFileName(newest.DocumentName);
            HasFile = !newest.DocumentName.isEmpty();
            ResetView();
            ModifiedCount = 1;
        } catch (...) {
            ReportException(std::current_exception());
            return;
        }
    }
    for (const auto& orphan : orphans) TAutosave::RemoveOrphan(orphan);
}

void TMainForm::NewDocument(bool fromMenu) {
    if (fromMenu && !CloseQuery()) return;
    SetActiveObject(nullptr);
    UndoList.Clear();
    Document->New();
    ApplyDocumentFont();
    HasFile = false;
    SetFileName({});
    ResetView();
    if (autosave_) autosave_->Discard();
}

void TMainForm::ApplyDocumentFont() {
    drawingFont_ = TFont{};
    drawingFont_.Name = Document->FontName.empty() ? "Arial" : Document->FontName;
    drawingFont_.SetSize(Document->FontName.empty() || Document->FontSize <= 0 ? 10 : Document->FontSize);
    CanvasContext.DefaultFont = &drawingFont_;
    PaletteContext.DefaultFont = &drawingFont_;
    Action("ObjectShadowsAction")->setChecked(Document->ObjectShadows);
}

bool TMainForm::LoadDocument(const QString& path) {
    try {
        LoadDocumentOrFail(path);
        return true;
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
}

void TMainForm::LoadDocumentOrFail(const QString& path) {
    const QString previousName = FileName;
    const bool previousHasFile = HasFile;
    TBusyCursor busy;
    MarkActionsDirty();
    SetFileName({});
    SetActiveObject(nullptr);
    InvalidateCanvas();
    try {
        // The document changes only when all of the file was read.
        Document->LoadFromFile(LocalPath(path));
    } catch (...) {
        // The document is the one shown before, so it keeps its name.
        SetFileName(previousName);
        HasFile = previousHasFile;
        throw;
    }
    ApplyDocumentFont();
    SetFileName(path);
    AddRecentFile(path);
    HasFile = true;
    ResetView();
    if (autosave_) autosave_->Discard();
}

void TMainForm::OpenDocument() {
    if (!CloseQuery()) return;
    QString name = FileName;
    if (!ExecuteOpenDialog(name, DiagramFilter, TFileDialogOption::FileMustExist)) return;
    if (TInstanceServer::AskOthersToRaise(QFileInfo(name).absoluteFilePath())) return;
    LoadDocument(QFileInfo(name).absoluteFilePath());
}

void TMainForm::OpenInNewWindow() {
    QString name = FileName;
    if (!ExecuteOpenDialog(name, DiagramFilter, TFileDialogOption::FileMustExist)) return;
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {QFileInfo(name).absoluteFilePath()}))
        throw Exception("The program could not be started again");
}

void TMainForm::ReloadDocument() {
    if (ModifiedCount != 0 &&
        ShowMessageBox("Reload and lose changes?", TMessageType::Confirm,
                       Buttons({TMessageButton::Yes, TMessageButton::No})) != mrYes)
        return;
    LoadDocument(FileName);
}

void TMainForm::SaveToFile() {
    FinishNudge();
    TBusyCursor busy;
    Document->SaveToFile(LocalPath(FileName));
    ModifiedCount = 0;
    MarkActionsDirty();
    if (autosave_) autosave_->Discard();
}

void TMainForm::SaveDocument() {
    if (!HasFile || FileName.isEmpty()) {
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
    QString name = FileName;
    if (!ExecuteSaveDialog(name, DiagramFilter, TFileDialogOption::OverwritePrompt)) return;
    name = QFileInfo(name).absoluteFilePath();
    SetFileName(name);
    HasFile = true;
    try {
        SaveToFile();
    } catch (...) {
        HasFile = false;
        MarkActionsDirty();
        throw;
    }
    AddRecentFile(name);
    MarkActionsDirty();
}

bool TMainForm::CloseQuery() {
    FinishNudge();
    if (ModifiedCount == 0) return true;
    const int answer = ShowMessageBox("Diagram modified, save before closing?", TMessageType::Confirm,
                                      Buttons({TMessageButton::Yes, TMessageButton::No, TMessageButton::Cancel}));
    setFocus();
    if (answer == mrNo) return true;
    if (answer != mrYes) return false;
    try {
        SaveDocument();
    } catch (...) {
        ReportException(std::current_exception());
    }
    return ModifiedCount == 0;
}

void TMainForm::AddRecentFile(const QString& path) {
    RecentFiles.Add(path);
    RebuildRecentMenu();
}

void TMainForm::RebuildRecentMenu() {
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
    recentMenu_->setEnabled(!paths.isEmpty());
}

void TMainForm::OpenRecentFile(const QString& path) {
    if (path == FileName) {
        ReloadDocument();
        return;
    }
    if (!CloseQuery()) return;
    if (TInstanceServer::AskOthersToRaise(path)) return;
    LoadDocument(path);
}

void TMainForm::OpenDroppedFile(const QString& path) {
    if (HasExtension(path, "qyd")) {
        if (CloseQuery()) LoadDocument(path);
    } else if (HasExtension(path, "qyt")) {
        OpenPaletteFile(path);
    } else {
        InsertPicture(false, path);
    }
}

void TMainForm::ChooseDocumentFont() {
    constexpr int MinSize = 5, MaxSize = 255;
    QFont current(QString::fromStdString(drawingFont_.Name));
    current.setPointSize(std::clamp(drawingFont_.Size(), MinSize, MaxSize));
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, current, this, "Default font");
    if (!accepted) return;
    Document->FontName = QStringToCp1252(chosen.family());
    Document->FontSize = std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : 10, MinSize, MaxSize);
    ApplyDocumentFont();
    ClearUndo();
    ModifiedCount = 1;
    PushUndoSnapshot();
    InvalidateCanvas();
}

void TMainForm::ShowHelp() {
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
