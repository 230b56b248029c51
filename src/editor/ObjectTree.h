#pragma once

#include <vector>

#include <QTreeWidget>

namespace quillary {

class TBaseObject;
class TEditorDocument;
class TGroupObject;

// The object tree beside the drawing: the edited layer's objects by name, topmost first,
// with the members of groups below them. Selecting a node selects its object; a group
// member picked here is the target of the object commands that act on one object.
// Renaming a node renames the object as one "rename" step. Nodes hold their objects only
// while the objects live: a freed object clears its node's pointer (`TObjectNode`).
class TObjectTree : public QTreeWidget {
    Q_OBJECT
public:
    // Groups with more members than this show none, so that a huge group stays quick.
    static constexpr int MaxGroupNodes = 4000;

    TObjectTree(TEditorDocument& document, QWidget* parent);
    ~TObjectTree() override;

    // Show object tree: a hidden tree keeps no nodes; shown again it rebuilds when empty.
    void SetShown(bool shown);
    bool Shown() const { return shown_; }
    // Rebuilds from the edited layer, keeping the selected object selected.
    void RefreshTree();
    void ClearNodes();

    // The object of a node; none for a node whose object is gone.
    static TBaseObject* NodeObject(const QTreeWidgetItem* item);
    // The group member picked in the tree while no object is active, else none.
    TBaseObject* SelectedMember() const;
    // The groups above the picked member, innermost first.
    std::vector<TGroupObject*> SelectedMemberGroups() const;
    bool CaptionEditing() const { return editing_; }

signals:
    // The object commands' states may have changed.
    void CommandsChanged();
    // A double click: the Properties command.
    void PropertiesRequested();
    // Delete and Paste stay off while a caption is edited.
    void CaptionEditingChanged(bool editing);
    // Keys that belong to the window (Escape after the focus went back, digits, F10).
    void WindowKey(QKeyEvent* event);

protected:
    using QTreeWidget::edit;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void SelectionChanged();
    void ShowActiveObject();
    void Renamed(QTreeWidgetItem* item);
    void SelectNode(QTreeWidgetItem* item);

    TEditorDocument& doc_;
    bool shown_ = false;
    bool editing_ = false;
    // Set while the tree itself changes the document's selection.
    bool selecting_ = false;
    // The node the focus arriving selects by itself; not the user's choice.
    QTreeWidgetItem* ignoreItem_ = nullptr;
};

}  // namespace quillary
