/*
 * Mirrors the edited layer's objects as tree nodes and keeps the tree's selection in step with the
 * document's active object. RefreshTree rebuilds every node from the layer when the document
 * reports a tree change, while ShowActiveObject only moves the selection. SelectionChanged carries
 * a user's pick back into the document. Each TObjectTreeItem and its object point at each other,
 * so either can find the other without a search. The flags selecting_ and ignoreItem_ and the
 * signal blockers keep changes the tree makes itself from being taken for the user's.
 */
#include "editor/ObjectTree.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "objects/GroupObject.h"
#include "render/TextCodecQt.h"

namespace quillary {
namespace {

// A node and its object know each other; whichever goes first clears the other's pointer.
class TObjectTreeItem : public QTreeWidgetItem, public TObjectNode {
public:
    // Setting TreeNode here is what lets ShowActiveObject go from an object straight to its node.
    explicit TObjectTreeItem(TBaseObject& object) : object_(&object) {
        object.TreeNode = this;
        setText(0, Cp1252ToQString(object.Name));
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    }
    // The back pointer is cleared only while the object still lives; once ObjectFreed has run, the
    // node touches nothing.
    ~TObjectTreeItem() override {
        if (object_) object_->TreeNode = nullptr;
    }
    void ObjectFreed() override { object_ = nullptr; }
    TBaseObject* Object() const { return object_; }

private:
    TBaseObject* object_;
};

// Nodes for a list's objects, topmost first, with the members of groups below them.
QList<QTreeWidgetItem*> MakeNodes(const TBaseObjectList& list) {
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(list.Count());
    // Walks from the last index down, so the list's last object becomes the first node: with a
    // count of 3 the loop visits 2, 1, 0.
    for (std::int32_t i = list.Count(); i-- > 0;) {
        TBaseObject& object = list.Object(i);
        auto* node = new TObjectTreeItem(object);
        if (const auto* group = dynamic_cast<const TGroupObject*>(&object)) {
            const TBaseObjectList& members = group->MemberList();
            // A group of more than MaxGroupNodes members gets its own node but no children.
            // Smaller groups recurse, so nested groups nest in the tree as well.
            if (members.Count() <= TObjectTree::MaxGroupNodes) node->addChildren(MakeNodes(members));
        }
        nodes << node;
    }
    return nodes;
}

}  // namespace

TObjectTree::TObjectTree(TEditorDocument& document, QWidget* parent) : QTreeWidget(parent), doc_(document) {
    setObjectName("ObjectTree");
    setHeaderHidden(true);
    setIndentation(19);
    setMinimumWidth(1);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // A double click opens the properties, so F2 alone renames: a click on the selected
    // node would start a rename under the dialog that the second click opens.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TObjectTree::SelectionChanged);
    connect(this, &QTreeWidget::itemChanged, this, &TObjectTree::Renamed);
    // Rebuilds follow the document's tree changes, while a change of active object only moves the
    // selection.
    connect(&doc_, &TEditorDocument::TreeChanged, this, &TObjectTree::RefreshTree);
    connect(&doc_, &TEditorDocument::ActiveObjectChanged, this, &TObjectTree::ShowActiveObject);
}

TObjectTree::~TObjectTree() { ClearNodes(); }

void TObjectTree::SetShown(bool shown) {
    shown_ = shown;
    // A hidden tree drops its nodes. Showing it again rebuilds only when it holds none, so an
    // already filled tree is not rebuilt twice.
    if (!shown) ClearNodes();
    else if (topLevelItemCount() == 0) RefreshTree();
}

TBaseObject* TObjectTree::NodeObject(const QTreeWidgetItem* item) {
    // An item that is not an object node gives null through the cast, and a node whose object was
    // freed gives null through Object().
    const auto* node = dynamic_cast<const TObjectTreeItem*>(item);
    return node ? node->Object() : nullptr;
}

void TObjectTree::ClearNodes() {
    // Without the blocker, clear() would report a selection change and SelectionChanged would act
    // on nodes being deleted. ignoreItem_ is reset because it would point at a deleted node.
    const QSignalBlocker blocker(this);
    ignoreItem_ = nullptr;
    clear();
}

void TObjectTree::RefreshTree() {
    if (!shown_) return;
    // The active object wins; with none active, the object of the selected node, such as a picked
    // group member, is kept instead.
    TBaseObject* keep = doc_.ActiveObject();
    if (!keep) {
        const QList<QTreeWidgetItem*> selected = selectedItems();
        if (!selected.isEmpty()) keep = NodeObject(selected.first());
    }
    // Pointer only: `keep` may be gone, so its node is found through live nodes alone.
    ClearNodes();
    // An active page outside the document leaves the tree empty.
    if (doc_.ActivePage() < 0 || doc_.ActivePage() >= doc_.Document().Count()) return;
    const QSignalBlocker blocker(this);
    addTopLevelItems(MakeNodes(doc_.GetActiveLayer()));
    if (keep) {
        // Because only pointers are compared, the kept object's node is found if it is still on
        // the layer, and otherwise nothing is selected.
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            if (NodeObject(*it) == keep) {
                SelectNode(*it);
                break;
            }
    }
}

void TObjectTree::SelectNode(QTreeWidgetItem* item) {
    // Blocked so that mirroring the document does not come back through SelectionChanged; a null
    // item only clears the selection.
    const QSignalBlocker blocker(this);
    clearSelection();
    if (!item) return;
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

void TObjectTree::ShowActiveObject() {
    // While the tree itself is setting the active object, or while it has no nodes, the document's
    // change is not echoed back.
    if (selecting_ || topLevelItemCount() == 0) return;
    TBaseObject* active = doc_.ActiveObject();
    SelectNode(active ? dynamic_cast<TObjectTreeItem*>(active->TreeNode) : nullptr);
}

void TObjectTree::SelectionChanged() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    TBaseObject* object = NodeObject(item);
    // Reselecting the active object, or a node without an object, does nothing.
    if (!object || object == doc_.ActiveObject()) return;
    if (item == ignoreItem_) {
        // The focus arriving picked the node, not the user.
        ignoreItem_ = nullptr;
        const QSignalBlocker blocker(this);
        clearSelection();
        return;
    }
    // selecting_ stays set across both document calls, so ShowActiveObject does not reselect while
    // the document changes.
    selecting_ = true;
    doc_.ClearSelection();
    // A member stays picked in the tree only: the commands act on it through the tree.
    if (!item->parent()) doc_.SetActiveObject(object);
    selecting_ = false;
    ignoreItem_ = nullptr;
    emit CommandsChanged();
}

TBaseObject* TObjectTree::SelectedMember() const {
    // With an active object the commands act on that object, so a picked member counts only while
    // nothing is active.
    if (doc_.ActiveObject()) return nullptr;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || !selected.first()->parent()) return nullptr;
    return NodeObject(selected.first());
}

std::vector<TGroupObject*> TObjectTree::SelectedMemberGroups() const {
    std::vector<TGroupObject*> groups;
    if (!SelectedMember()) return groups;
    // Follows parent links from the picked node, nearest group first: a member of group B inside
    // group A gives B, then A.
    for (QTreeWidgetItem* up = selectedItems().first()->parent(); up; up = up->parent())
        if (auto* group = dynamic_cast<TGroupObject*>(NodeObject(up))) groups.push_back(group);
    return groups;
}

void TObjectTree::Renamed(QTreeWidgetItem* item) {
    TBaseObject* object = NodeObject(item);
    if (!object) return;
    emit CommandsChanged();
    // The edited caption is converted to the object's code page and recorded as one "rename" step.
    object->Name = QStringToCp1252(item->text(0));
    doc_.RecordChange("rename", false);
}

void TObjectTree::focusInEvent(QFocusEvent* event) {
    // With no active object, the first node is the one the arriving focus selects by itself.
    // Remembering it lets SelectionChanged undo that pick instead of activating the object.
    if (!doc_.ActiveObject() && topLevelItemCount() > 0) ignoreItem_ = topLevelItem(0);
    QTreeWidget::focusInEvent(event);
}

void TObjectTree::focusOutEvent(QFocusEvent* event) {
    emit CommandsChanged();
    QTreeWidget::focusOutEvent(event);
}

void TObjectTree::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The pop-up menu acts on the node under the pointer.
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
            // Cleared so the right-click pick counts as the user's, and the selection signal runs
            // SelectionChanged as a left click would. The base handler is skipped, so a right
            // click on empty space changes nothing.
            ignoreItem_ = nullptr;
            setCurrentItem(item);
            item->setSelected(true);
            emit CommandsChanged();
        }
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void TObjectTree::mouseDoubleClickEvent(QMouseEvent* event) {
    // A left double click on a node opens Properties without passing through the base handler.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) {
        emit PropertiesRequested();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void TObjectTree::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Outside caption editing, Escape, digits and F10 go to the window and never reach the tree's
    // own key handling.
    if (!editing_ && (key == Qt::Key_Escape || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_F10)) {
        emit WindowKey(event);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool TObjectTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool started = QTreeWidget::edit(index, trigger, event);
    // Emits only on the change from not editing to editing, so a repeated start does not signal
    // twice.
    if (started && !editing_) {
        editing_ = true;
        emit CaptionEditingChanged(true);
    }
    return started;
}

void TObjectTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeWidget::closeEditor(editor, hint);
    // Reported after the base has closed the editor, so listeners see the caption editing already
    // over.
    if (editing_) {
        editing_ = false;
        emit CaptionEditingChanged(false);
    }
}

}  // namespace quillary
