#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "editor/RecentFiles.h"

class QMenu;
class QWidget;

namespace quillary {

class TAutosave;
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
    void NewDocument(bool fromMenu = true);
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

    // The autosave and its timer, from the first show on.
    void StartAutosave();
    void AutosaveNow();
    void DiscardAutosave();
    TAutosave* Autosave() const { return autosave_.get(); }
    // Offers the newest autosave a copy that ended without saving left behind.
    void OfferRecovery();

signals:
    // Another document or a new one is shown: the view starts over.
    void DocumentOpened();
    // Enabled states of commands may have changed.
    void CommandsChanged();

private:
    void SaveToFile();

    TEditorDocument& doc_;
    QWidget* window_;
    TRecentFiles recentFiles_;
    QMenu* recentMenu_ = nullptr;
    std::unique_ptr<TAutosave> autosave_;
};

}  // namespace quillary
