/*
 * Carries out the file commands for one TEditorDocument. Each new, load or save goes through the
 * document first; after that, the recent files, the autosave and the window are brought into step,
 * the window through the DocumentOpened and CommandsChanged signals. CloseQuery runs before Open,
 * a recent file or New from the menu replaces the document, and it finishes a running nudge before
 * it reads the modified count. StartAutosave makes the autosave and a one-second timer: NoteChange
 * tracks the modified count, and AutosaveTick saves after ten quiet seconds or every two minutes
 * of editing. Autosaves left by copies that ended are offered for recovery.
 */
#include "editor/FileCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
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
// A change is autosaved after this much quiet, and at least this often while edits go on.
constexpr std::int64_t AutosaveIdleMs = 10 * 1000;
constexpr std::int64_t AutosaveIntervalMs = 2 * 60 * 1000;
// The timer only checks the limits, so a save comes on the first tick past either one, up to a
// second late.
constexpr int AutosaveTickMs = 1000;

}  // namespace

TFileCommands::TFileCommands(TEditorDocument& document, QWidget* window) : doc_(document), window_(window) {
    recentMenu_ = new QMenu("Recent files", window_);
    // Each time the menu opens, every entry is enabled anew by TRecentFiles::EntryEnabled on the
    // path kept in its data.
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* item : recentMenu_->actions()) item->setEnabled(TRecentFiles::EntryEnabled(item->data().toString()));
    });
}

TFileCommands::~TFileCommands() = default;

void TFileCommands::OfferRecovery() {
    // Stops at the first recovered orphan. A declined orphan is removed in OfferOrphan, and one
    // whose load failed is kept while the loop goes on to the next.
    for (const TAutosave::TOrphan& orphan : TAutosave::Orphans())
        if (OfferOrphan(orphan)) return;
}

void TFileCommands::OfferRecoveryOf(const QString& path) {
    for (const TAutosave::TOrphan& orphan : TAutosave::Orphans())
        if (!orphan.DocumentName.isEmpty() && QFileInfo(orphan.DocumentName) == QFileInfo(path) && OfferOrphan(orphan))
            return;
}

bool TFileCommands::OfferOrphan(const TAutosave::TOrphan& orphan) {
    const QLocale locale;
    QString question;
    if (orphan.DocumentName.isEmpty()) {
        question = QString("Quillary ended before changes to a new diagram were saved. They were autosaved on %1.")
                       .arg(locale.toString(orphan.Saved, QLocale::ShortFormat));
    } else {
        const QFileInfo file(orphan.DocumentName);
        question = QString("Quillary ended before changes to \"%1\" were saved. They were autosaved on %2")
                       .arg(file.fileName(), locale.toString(orphan.Saved, QLocale::ShortFormat));
        question += file.exists() ? QString("; the file was saved on %1.").arg(locale.toString(file.lastModified(), QLocale::ShortFormat))
                                  : QString("; the file no longer exists.");
    }
    const int answer = ShowMessageBox(question + " Recover them?", TMessageType::Confirm,
                                      Buttons({TMessageButton::Yes, TMessageButton::No}));
    // Any answer but Yes, including closing the box, drops the orphan through RemoveOrphan.
    if (answer != mrYes) {
        TAutosave::RemoveOrphan(orphan);
        return false;
    }
    // A failed load is reported and the orphan is kept; returning false lets the caller offer the
    // next one.
    try {
        TBusyCursor busy;
        doc_.LoadRecovered(orphan.FilePath, orphan.DocumentName);
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
    // The orphan stays until the recovered document is saved or autosaved anew.
    if (autosave_) autosave_->Adopt(orphan);
    emit DocumentOpened();
    emit CommandsChanged();
    return true;
}

bool TFileCommands::NewDocument(bool fromMenu) {
    // With fromMenu false, the current changes are replaced without asking.
    if (fromMenu && !CloseQuery()) return false;
    doc_.New();
    emit DocumentOpened();
    if (autosave_) autosave_->Discard();
    return true;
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

// A failed load throws before the recent list, the signals or the autosave are touched, so they
// stay as they were. The old autosave is discarded only once the new document is in; then any
// autosaves left of this path are offered.
void TFileCommands::LoadDocumentOrFail(const QString& path) {
    TBusyCursor busy;
    doc_.LoadFromFile(path);
    AddRecentFile(path);
    emit DocumentOpened();
    if (autosave_) autosave_->Discard();
    OfferRecoveryOf(path);
}

void TFileCommands::OpenDocument() {
    if (!CloseQuery()) return;
    QString name = doc_.FileName();
    if (!ExecuteOpenDialog(name, DiagramFilter, TFileDialogOption::FileMustExist)) return;
    // When another running copy shows this file and raises its window, nothing is loaded here.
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
    // Any nonzero count, including a negative one left by undo, asks first; a failed reload keeps
    // the current document.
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
    // A document without a file or without a name goes to Save as. So does one whose save threw,
    // after the error is shown.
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
    // The document's SaveToFile takes no path, so the chosen name is set first. On failure HasFile
    // goes back to false, the new name stays, and the exception goes on to the caller.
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

// Yes saves through SaveDocument, which may fall back to Save as. The document may go only if the
// count is 0 afterwards, so a cancelled Save as or a failed save keeps it open, as do Cancel and
// closing the box.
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
    // clear() removes every action together with its connection, and one action per stored path is
    // made again, in the list's order.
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
    // The open document's own path reloads it, asking only when it has changes, instead of running
    // the close query.
    if (path == doc_.FileName()) {
        ReloadDocument();
        return;
    }
    if (!CloseQuery()) return;
    if (TInstanceServer::AskOthersToRaise(path)) return;
    LoadDocument(path);
}

void TFileCommands::StartAutosave(TClock clock, qint64 processId) {
    // A null clock falls back to wall-clock milliseconds. A document already changed is marked
    // pending, so the first quiet period saves it. UniqueConnection keeps repeated calls from
    // connecting NoteChange twice, and the timer is made only once.
    clock_ = clock ? std::move(clock) : TClock([] { return QDateTime::currentMSecsSinceEpoch(); });
    autosave_ = std::make_unique<TAutosave>(AutosaveFolder(), processId);
    lastAutosave_ = lastChange_ = clock_();
    seenCount_ = doc_.ModifiedCount();
    autosavePending_ = seenCount_ != 0;
    connect(&doc_, &TEditorDocument::CommandsChanged, this, &TFileCommands::NoteChange, Qt::UniqueConnection);
    connect(&doc_, &TEditorDocument::Changed, this, &TFileCommands::NoteChange, Qt::UniqueConnection);
    if (!autosaveTimer_) {
        autosaveTimer_ = new QTimer(this);
        connect(autosaveTimer_, &QTimer::timeout, this, &TFileCommands::AutosaveTick);
        autosaveTimer_->start(AutosaveTickMs);
    }
}

void TFileCommands::NoteChange() {
    // Only a change of the modified count counts, so repaints and command updates that leave it
    // alone do not restart the quiet period.
    if (doc_.ModifiedCount() == seenCount_) return;
    seenCount_ = doc_.ModifiedCount();
    lastChange_ = clock_();
    autosavePending_ = true;
}

void TFileCommands::AutosaveTick() {
    if (!autosave_ || !autosavePending_) return;
    const std::int64_t now = clock_();
    // For example, with the last autosave at t=0 and edits every 5 s, the quiet test never passes,
    // and the tick at t=120 s saves through the interval test.
    if (now - lastChange_ >= AutosaveIdleMs || now - lastAutosave_ >= AutosaveIntervalMs) AutosaveNow();
}

void TFileCommands::AutosaveNow() {
    if (!autosave_) return;
    // Pending is cleared first, so after a failed save the next try waits for the next change. A
    // document back at 0 changes has its autosave discarded instead.
    autosavePending_ = false;
    lastAutosave_ = clock_();
    if (doc_.ModifiedCount() == 0) {
        autosave_->Discard();
        return;
    }
    try {
        // The name passed is empty while the document has no file, even when a failed Save as has
        // already set a name.
        autosave_->Save(doc_.Document(), doc_.HasFile() ? doc_.FileName() : QString());
        autosaveFailureShown_ = false;
    } catch (const std::exception& e) {
        // Said once until an autosave works again, so the status bar stays usable.
        if (!autosaveFailureShown_) emit HintChanged(QString("Autosave failed: %1").arg(QString::fromUtf8(e.what())));
        autosaveFailureShown_ = true;
    }
}

void TFileCommands::DiscardAutosave() {
    if (autosave_) autosave_->Discard();
}

}  // namespace quillary
