/*
 * Builds the page pop-up's items on demand: Rebuild runs each time the menu is about to show, and
 * PagesChanged only marks the items stale. While the items are current and the document has at
 * most PageMenuItems pages, a show only moves the check mark to the active page. Otherwise the
 * menu is emptied and refilled with the commands, a separator and the page items that AddPageItems
 * makes.
 */
#include "editor/PageMenu.h"

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"

#include <algorithm>

namespace quillary {

namespace {

// More pages than this are listed in sub-menus of this many.
constexpr std::int32_t PageMenuItems = 100;

}  // namespace

TPageMenu::TPageMenu(TEditorDocument& document, QList<QAction*> commands, QList<QAction*> pageShortcuts,
                     QWidget* parent)
    : QMenu(parent), doc_(document), commands_(std::move(commands)), pageShortcuts_(std::move(pageShortcuts)) {
    connect(this, &QMenu::aboutToShow, this, &TPageMenu::Rebuild);
    connect(&doc_, &TEditorDocument::PagesChanged, this, [this] { dirty_ = true; });
}

void TPageMenu::Rebuild() {
    const std::int32_t count = doc_.Document().Count();
    // A document longer than PageMenuItems takes the full path on every show, because its blocks
    // depend on the current count.
    if (!dirty_ && count <= PageMenuItems) {
        const QList<QAction*> items = actions();
        // Page items follow the commands and the separator: with 2 commands, page 0 is action 3.
        const qsizetype first = commands_.size() + 1;
        for (qsizetype i = first; i < items.size(); ++i) items[i]->setChecked(i - first == doc_.ActivePage());
        return;
    }
    dirty_ = false;
    // The sub-menus are direct children of this menu and would outlive clear, so they are deleted
    // first to keep old blocks from piling up.
    qDeleteAll(findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    clear();
    addActions(commands_);
    addSeparator();
    if (count <= PageMenuItems) {
        AddPageItems(*this, 0, count);
        return;
    }
    // A long document: a sub-menu per block of pages, filled when it opens.
    for (std::int32_t first = 0; first < count; first += PageMenuItems) {
        // With 250 pages the blocks cover pages 0 to 99, 100 to 199 and 200 to 249, titled Pages 1
        // to 100, 101 to 200 and 201 to 250.
        const std::int32_t last = std::min(count, first + PageMenuItems);
        auto* block = new QMenu(QString("Pages %1 to %2").arg(first + 1).arg(last), this);
        addMenu(block);
        connect(block, &QMenu::aboutToShow, this, [this, block, first, last] {
            block->clear();
            // Clamped to the current count, so a block never asks for a page past the document's
            // end.
            AddPageItems(*block, first, std::min(last, doc_.Document().Count()));
        });
    }
}

void TPageMenu::AddPageItems(QMenu& menu, std::int32_t first, std::int32_t last) {
    for (std::int32_t i = first; i < last; ++i) {
        const QString title = QString::fromStdString(doc_.Document().Page(i).GetTitle(i));
        QAction* item;
        // The first pages reuse the shortcut actions and only retitle them; other pages get a
        // checkable action owned by the menu, which clear then removes.
        if (i < pageShortcuts_.size()) {
            item = pageShortcuts_[i];
            item->setText(title);
        } else {
            item = new QAction(title, &menu);
            item->setCheckable(true);
            connect(item, &QAction::triggered, this, [this, i] { doc_.SetActivePage(i); });
        }
        item->setStatusTip("Edit " + title);
        item->setChecked(i == doc_.ActivePage());
        menu.addAction(item);
    }
}

}  // namespace quillary
