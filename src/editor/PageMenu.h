#pragma once

#include <QList>
#include <QMenu>

#include <cstdint>

class QAction;

namespace quillary {

class TEditorDocument;

// The status bar's page pop-up: the page commands, a separator, then one item per page
// (long documents in sub-menus filled when they open). Items are made again only after the
// pages changed.
class TPageMenu : public QMenu {
    Q_OBJECT
public:
    // commands: shown above the pages; pageShortcuts: the Ctrl+1 ... Ctrl+0 actions, used as
    // the items of the first pages.
    TPageMenu(TEditorDocument& document, QList<QAction*> commands, QList<QAction*> pageShortcuts, QWidget* parent);

    void Rebuild();

private:
    // Items for pages first to last - 1 that switch to them.
    void AddPageItems(QMenu& menu, std::int32_t first, std::int32_t last);

    TEditorDocument& doc_;
    QList<QAction*> commands_;
    QList<QAction*> pageShortcuts_;
    bool dirty_ = true;
};

}  // namespace quillary
