#include "editor/FileCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include "editor/Autosave.h"
#include "editor/BusyCursor.h"
#include "editor/EditorDocument.h"
#include "editor/InstanceServer.h"
#include "editor/StartupArguments.h"
#include "foundation/Exception.h"
#include "services/ErrorReport.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

const QString DiagramFilter = QStringLiteral("Diagram (*.qyd)|*.qyd");
constexpr int AutosaveIntervalMs = 2 * 60 * 1000;

}  // namespace

TFileCommands::TFileCommands(TEditorDocument& document, QWidget* window) : doc_(document), window_(window) {
    recentMenu_ = new QMenu("Recent files", window_);
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* item : recentMenu_->actions()) item->setEnabled(TRecentFiles::EntryEnabled(item->data().toString()));
    });
}

TFileCommands::~TFileCommands() = default;

void TFileCommands::OfferRecovery() {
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
            doc_.LoadRecovered(newest.FilePath, newest.DocumentName);
            emit DocumentOpened();
        } catch (...) {
            ReportException(std::current_exception());
            return;
        }
    }
    for (const auto& orphan : orphans) TAutosave::RemoveOrphan(orphan);
}

void TFileCommands::NewDocument(bool fromMenu) {
    if (fromMenu && !CloseQuery()) return;
    doc_.New();
    emit DocumentOpened();
    if (autosave_) autosave_->Discard();
}

bool TFileCommands::LoadDocument(const QString& path) {
    try {
        LoadDocumentOrFail(path);
        return true;
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
}

void TFileCommands::LoadDocumentOrFail(const QString& path) {
    TBusyCursor busy;
    doc_.LoadFromFile(path);
    AddRecentFile(path);
    emit DocumentOpened();
    if (autosave_) autosave_->Discard();
}

void TFileCommands::OpenDocument() {
    if (!CloseQuery()) return;
    QString name = doc_.FileName();
    if (!ExecuteOpenDialog(name, DiagramFilter, TFileDialogOption::FileMustExist)) return;
    if (TInstanceServer::AskOthersToRaise(QFileInfo(name).absoluteFilePath())) return;
    LoadDocument(QFileInfo(name).absoluteFilePath());
}

void TFileCommands::OpenInNewWindow() {
    QString name = doc_.FileName();
    if (!ExecuteOpenDialog(name, DiagramFilter, TFileDialogOption::FileMustExist)) return;
    // A window of its own also for a document this or another copy shows already.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                 NewWindowArguments(QFileInfo(name).absoluteFilePath())))
        throw Exception("The program could not be started again");
}

void TFileCommands::ReloadDocument() {
    if (doc_.ModifiedCount() != 0 &&
        ShowMessageBox("Reload and lose changes?", TMessageType::Confirm,
                       Buttons({TMessageButton::Yes, TMessageButton::No})) != mrYes)
        return;
    LoadDocument(doc_.FileName());
}

void TFileCommands::SaveToFile() {
    TBusyCursor busy;
    doc_.SaveToFile();
    if (autosave_) autosave_->Discard();
}

void TFileCommands::SaveDocument() {
    if (!doc_.HasFile() || doc_.FileName().isEmpty()) {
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

void TFileCommands::SaveDocumentAs() {
    QString name = doc_.FileName();
    if (!ExecuteSaveDialog(name, DiagramFilter, TFileDialogOption::OverwritePrompt)) return;
    name = QFileInfo(name).absoluteFilePath();
    doc_.SetFileName(name);
    doc_.SetHasFile(true);
    try {
        SaveToFile();
    } catch (...) {
        doc_.SetHasFile(false);
        emit CommandsChanged();
        throw;
    }
    AddRecentFile(name);
    emit CommandsChanged();
}

bool TFileCommands::CloseQuery() {
    doc_.FinishNudge();
    if (doc_.ModifiedCount() == 0) return true;
    const int answer = ShowMessageBox("Diagram modified, save before closing?", TMessageType::Confirm,
                                      Buttons({TMessageButton::Yes, TMessageButton::No, TMessageButton::Cancel}));
    window_->setFocus();
    if (answer == mrNo) return true;
    if (answer != mrYes) return false;
    try {
        SaveDocument();
    } catch (...) {
        ReportException(std::current_exception());
    }
    return doc_.ModifiedCount() == 0;
}

void TFileCommands::AddRecentFile(const QString& path) {
    recentFiles_.Add(path);
    RebuildRecentMenu();
}

void TFileCommands::RebuildRecentMenu() {
    recentMenu_->clear();
    const QStringList& paths = recentFiles_.Paths();
    for (int i = 0; i < paths.size(); ++i) {
        QAction* item = recentMenu_->addAction(recentFiles_.Caption(i));
        item->setData(paths[i]);
        item->setStatusTip("Open " + paths[i]);
        item->setToolTip(paths[i]);
        // Failures are reported as the window's, like those of its other commands.
        connect(item, &QAction::triggered, this,
                [this, path = paths[i]] { RunReportingExceptions(*window_, [&] { OpenRecentFile(path); }); });
    }
    recentMenu_->setEnabled(!paths.isEmpty());
}

void TFileCommands::OpenRecentFile(const QString& path) {
    if (path == doc_.FileName()) {
        ReloadDocument();
        return;
    }
    if (!CloseQuery()) return;
    if (TInstanceServer::AskOthersToRaise(path)) return;
    LoadDocument(path);
}

void TFileCommands::StartAutosave() {
    autosave_ = std::make_unique<TAutosave>();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TFileCommands::AutosaveNow);
    timer->start(AutosaveIntervalMs);
}

void TFileCommands::AutosaveNow() {
    if (!autosave_) return;
    if (doc_.ModifiedCount() != 0) autosave_->Save(doc_.Document(), doc_.HasFile() ? doc_.FileName() : QString());
    else autosave_->Discard();
}

void TFileCommands::DiscardAutosave() {
    if (autosave_) autosave_->Discard();
}

}  // namespace quillary
