#pragma once

#include <QObject>

class QWidget;

namespace quillary {

class TCommandRegistry;
class TEditorDocument;
struct TEditorOptions;

// New page, Page properties and Rearrange pages: the dialogs on the editing document's
// pages. None of them can be undone; each starts a new undo history.
class TPageCommands : public QObject {
    Q_OBJECT
public:
    TPageCommands(TEditorDocument& document, const TEditorOptions& options, QWidget* window);

    void BindCommands(TCommandRegistry& commands);
    void NewPage();
    // ask: from a menu, so the dialog can be cancelled.
    void EditPageProperties(bool ask);
    void RearrangePages();

signals:
    // The page size was set: the printer margins are asked again.
    void PageSizeSet();

private:
    TEditorDocument& doc_;
    const TEditorOptions& options_;
    QWidget* window_;
};

}  // namespace quillary
