// The object tree on an editing document: its nodes, the selection both ways, the member
// target, renaming, and nodes whose objects are freed.
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "editor/ObjectTree.h"
#include "objects/GroupObject.h"
#include "objects/Shapes.h"

namespace quillary {
namespace {

class ObjectTreeTest : public testing::Test {
protected:
    void SetUp() override {
        options_.UndoLevels = 10;
        doc_.New();
        tree_.SetShown(true);
    }

    TBaseObject& AddBox(const std::string& name) {
        auto box = TRectangleObject::CreateStyled(nullptr);
        box->P1 = {0, 0};
        box->P2 = {2520, 2520};
        box->Name = name;
        TBaseObject& added = *box;
        doc_.GetActiveLayer().Add(std::move(box));
        return added;
    }

    // A group of boxes named name.1, name.2 ... from the bottom.
    TGroupObject& AddGroup(const std::string& name, int members) {
        auto group = std::make_unique<TGroupObject>();
        group->Name = name;
        for (int i = 1; i <= members; ++i) {
            auto box = TRectangleObject::CreateStyled(nullptr);
            box->P2 = {2520, 2520};
            box->Name = name + "." + std::to_string(i);
            group->AddMember(std::move(box));
        }
        group->RecalcBounds();
        TGroupObject& added = *group;
        doc_.GetActiveLayer().Add(std::move(group));
        return added;
    }

    QStringList Captions(QTreeWidgetItem* parent = nullptr) const {
        QStringList captions;
        const int count = parent ? parent->childCount() : tree_.topLevelItemCount();
        for (int i = 0; i < count; ++i) captions << (parent ? parent->child(i) : tree_.topLevelItem(i))->text(0);
        return captions;
    }

    TEditorOptions options_;
    TEditorDocument doc_{options_};
    TObjectTree tree_{doc_, nullptr};
};

TEST_F(ObjectTreeTest, NodesListTheLayerTopmostFirstWithGroupMembersBelowTheirGroup) {
    AddBox("bottom");
    TGroupObject& group = AddGroup("group", 2);
    AddGroup("huge", TObjectTree::MaxGroupNodes + 1);
    doc_.RecordChange("add");
    EXPECT_EQ(Captions(), QStringList({"huge", "group", "bottom"}));
    EXPECT_EQ(Captions(tree_.topLevelItem(1)), QStringList({"group.2", "group.1"}));
    EXPECT_EQ(tree_.topLevelItem(0)->childCount(), 0);
    const TGroupObject& huge = dynamic_cast<const TGroupObject&>(doc_.GetActiveLayer().Object(2));
    EXPECT_EQ(huge.MemberList().Object(0).TreeNode, nullptr);
    EXPECT_NE(group.MemberList().Object(0).TreeNode, nullptr);

    // A hidden tree keeps no nodes and rebuilds when shown again.
    tree_.SetShown(false);
    EXPECT_EQ(tree_.topLevelItemCount(), 0);
    EXPECT_EQ(group.TreeNode, nullptr);
    doc_.RecordChange("again");
    EXPECT_EQ(tree_.topLevelItemCount(), 0);
    tree_.SetShown(true);
    EXPECT_EQ(tree_.topLevelItemCount(), 3);
}

TEST_F(ObjectTreeTest, SelectionGoesBothWaysAndAPickedMemberIsTheCommandsTarget) {
    TBaseObject& box = AddBox("box");
    TGroupObject& group = AddGroup("group", 2);
    doc_.RecordChange("add");

    doc_.SetActiveObject(&box);
    ASSERT_EQ(tree_.selectedItems().size(), 1);
    EXPECT_EQ(TObjectTree::NodeObject(tree_.selectedItems().first()), &box);

    tree_.setCurrentItem(tree_.topLevelItem(0));
    EXPECT_EQ(doc_.ActiveObject(), &group);
    EXPECT_FALSE(box.Selected);
    EXPECT_EQ(tree_.SelectedMember(), nullptr);

    TBaseObject& member = group.MemberList().Object(1);
    tree_.setCurrentItem(tree_.topLevelItem(0)->child(0));
    EXPECT_EQ(doc_.ActiveObject(), nullptr);
    EXPECT_EQ(tree_.SelectedMember(), &member);
    EXPECT_EQ(tree_.SelectedMemberGroups(), std::vector<TGroupObject*>{&group});
    // The member node stays picked after the document let go of its selection.
    EXPECT_EQ(tree_.selectedItems().size(), 1);

    // A member moved to the back of its group is a step that rebuilds the tree.
    doc_.RestackMember(member, false);
    EXPECT_EQ(&group.MemberList().Object(0), &member);
    EXPECT_EQ(Captions(tree_.topLevelItem(0)), QStringList({"group.1", "group.2"}));
    EXPECT_EQ(doc_.UndoList().UndoCaption(), "Undo Send to back");
}

TEST_F(ObjectTreeTest, RenamingANodeRenamesTheObjectAsOneUndoStep) {
    TBaseObject& box = AddBox("old");
    doc_.RecordChange("add");
    const int steps = doc_.UndoList().UndoCount();
    tree_.topLevelItem(0)->setText(0, "new name");
    EXPECT_EQ(box.Name, "new name");
    EXPECT_EQ(doc_.UndoList().UndoCount(), steps + 1);
    EXPECT_EQ(doc_.UndoList().UndoCaption(), "Undo rename");
    doc_.Undo();
    EXPECT_EQ(doc_.GetActiveLayer().Object(0).Name, "old");
    EXPECT_EQ(Captions(), QStringList({"old"}));
}

TEST_F(ObjectTreeTest, NodesOfFreedObjectsLetGoAndUndoRebuildsFromTheRestoredObjects) {
    AddBox("first");
    AddGroup("group", 3);
    doc_.RecordChange("add");
    QTreeWidgetItem* groupNode = tree_.topLevelItem(0);
    QTreeWidgetItem* memberNode = groupNode->child(1);
    ASSERT_NE(TObjectTree::NodeObject(memberNode), nullptr);

    // Freed behind the tree's back: the nodes know before anything reads them.
    doc_.GetActiveLayer().Delete(1);
    EXPECT_EQ(TObjectTree::NodeObject(groupNode), nullptr);
    EXPECT_EQ(TObjectTree::NodeObject(memberNode), nullptr);
    // Picking such a node changes nothing.
    tree_.setCurrentItem(memberNode);
    EXPECT_EQ(doc_.ActiveObject(), nullptr);
    doc_.RecordChange("delete");
    EXPECT_EQ(Captions(), QStringList({"first"}));

    doc_.Undo();
    ASSERT_EQ(Captions(), QStringList({"group", "first"}));
    const TDiagramLayer& layer = doc_.GetActiveLayer();
    EXPECT_EQ(TObjectTree::NodeObject(tree_.topLevelItem(0)), &layer.Object(1));
    EXPECT_EQ(TObjectTree::NodeObject(tree_.topLevelItem(0)->child(2)),
              &dynamic_cast<const TGroupObject&>(layer.Object(1)).MemberList().Object(0));

    // A new document frees every object the nodes showed.
    doc_.New();
    EXPECT_EQ(tree_.topLevelItemCount(), 0);
}

TEST_F(ObjectTreeTest, TheFocusArrivingByKeyboardSelectsNothing) {
    AddBox("a");
    AddBox("b");
    doc_.RecordChange("add");
    ASSERT_EQ(doc_.ActiveObject(), nullptr);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&tree_, &focus);
    // What the view does for a focus without a current node.
    tree_.setCurrentItem(tree_.topLevelItem(0));
    EXPECT_EQ(doc_.ActiveObject(), nullptr);
    EXPECT_TRUE(tree_.selectedItems().isEmpty());
    // The user's own choice afterwards counts.
    tree_.setCurrentItem(tree_.topLevelItem(1));
    EXPECT_EQ(doc_.ActiveObject(), &doc_.GetActiveLayer().Object(0));
}

}  // namespace
}  // namespace quillary
