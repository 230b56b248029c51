#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "editor/Autosave.h"
#include "editor/RecentFiles.h"

class QMenu;
class QTimer;
class QWidget;

namespace quillary {

class TEditorDocument;

// New, Open, Reload, Save and Save as of the editing document, the question before its
// changes are dropped, the recent files with their menu and the autosave with its
// recovery offer. Dialogs and menus belong to the window given.
class TFileCommands : public QObject {
    Q_OBJECT
public:
    TFileCommands(TEditorDocument& document, QWidget* window);
    ~TFileCommands() override;

    // fromMenu: the user asked, so unsaved changes are offered for saving first.
    // False when the user kept the document open after the close query.
    bool NewDocument(bool fromMenu = true);
    void OpenDocument();
    void OpenInNewWindow();
    // Loads a file as the document; false after showing the failure.
    bool LoadDocument(const QString& path);
    void LoadDocumentOrFail(const QString& path);
    void ReloadDocument();
    void SaveDocument();
    void SaveDocumentAs();
    // Whether the document may go: unchanged, or saved or dropped as the user answered.
    bool CloseQuery();

    TRecentFiles& RecentFiles() { return recentFiles_; }
    void AddRecentFile(const QString& path);
    void OpenRecentFile(const QString& path);
    // The menu of the recent files, for the window to place.
    QMenu* RecentMenu() const { return recentMenu_; }
    void RebuildRecentMenu();

    // The autosave and its timer, from the first show on. The clock (milliseconds) and
    // process ID are the system's unless given.
    using TClock = std::function<std::int64_t()>;
    // The autosave is made anew when called again.
    void StartAutosave(TClock clock = {}, qint64 processId = -1);
    // Saves a changed document soon after editing pauses, and at least every two minutes
    // while it goes on; the timer calls it every second.
    void AutosaveTick();
    void AutosaveNow();
    void DiscardAutosave();
    TAutosave* Autosave() const { return autosave_.get(); }
    // Offers, one after another, the autosaves that copies which ended without saving left
    // behind; the first one accepted is loaded and the rest wait for another time.
    void OfferRecovery();

signals:
    // Another document or a new one is shown: the view starts over.
    void DocumentOpened();
    // Enabled states of commands may have changed.
    void CommandsChanged();
    // A line for the status bar.
    void HintChanged(const QString& text);

private:
    void SaveToFile();
    void NoteChange();
    // Asks whether to recover an orphaned autosave and does as answered; true if loaded.
    bool OfferOrphan(const TAutosave::TOrphan& orphan);
    // After `path` was opened: offers the autosaves left of it.
    void OfferRecoveryOf(const QString& path);

    TEditorDocument& doc_;
    QWidget* window_;
    TRecentFiles recentFiles_;
    QMenu* recentMenu_ = nullptr;
    std::unique_ptr<TAutosave> autosave_;
    TClock clock_;
    QTimer* autosaveTimer_ = nullptr;
    int seenCount_ = 0;
    bool autosavePending_ = false;
    bool autosaveFailureShown_ = false;
    std::int64_t lastChange_ = 0;
    std::int64_t lastAutosave_ = 0;
};

}  // namespace quillary
