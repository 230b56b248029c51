/*
 * Exercises the diagram layer's object list through a fixture that fills a layer with named test
 * boxes and connector lines: selection queries, z-order moves, stored link indices across
 * reordering and deletion, extents, hit testing, snapped moves, bulk property setting, copying
 * between layers, loading, the clipboard byte format and snapshots. Most tests build the layer
 * with AddBoxes, mark objects with Select and read the result back with Order, so a z-order change
 * shows up as a permuted string of digits.
 */
#include "TestKinds.h"

#include "document/ClipboardData.h"
#include "document/DiagramLayer.h"
#include "document/DrawContext.h"
#include "document/PropertyObject.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillary {
namespace {

using test::TTestBoxObject;
using test::TTestGroupObject;
using test::TTestLineObject;

// A layer of boxes named "0", "1", ... at x = 100 i.
class ObjectListTest : public ::testing::Test {
protected:
    TDiagramLayer layer;

    // Each box is named after the layer's count before it is added, so on a fresh layer names
    // equal indices: the third box is "2", at x 200 to 250.
    void AddBoxes(int n) {
        for (int i = 0; i < n; ++i) {
            auto box = TTestBoxObject::Make({100 * i, 0, 100 * i + 50, 50});
            box->Name = std::to_string(layer.Count());
            layer.Add(std::move(box));
        }
    }
    // Concatenates names from index 0 upward; with one-character names, "02413" reads directly as
    // the z-order.
    std::string Order() const {
        std::string s;
        for (std::int32_t i = 0; i < layer.Count(); ++i) s += layer.Object(i).Name;
        return s;
    }
    void Select(std::initializer_list<int> indices) {
        for (int i : indices) layer.Object(i).Selected = true;
    }
    // The line is added before it is attached because AttachEnd fills the stored index only once
    // the line has an owner. The start goes to link point 0 of startObject and the end to link
    // point 2 of endObject; a negative index leaves that end free.
    TTestLineObject& AddLine(int startObject, int endObject) {
        auto line = TTestLineObject::Make({0, 0}, {1, 1});
        TTestLineObject& ref = *line;
        line->Name = "L";
        layer.Add(std::move(line));
        if (startObject >= 0) ref.AttachEnd(1, layer.Object(startObject), 0);
        if (endObject >= 0) ref.AttachEnd(2, layer.Object(endObject), 2);
        return ref;
    }
};

// SelectedIndexOf counts among selected objects only: with 1 and 3 selected, object 3 is at 1, and
// an unselected or foreign object gives -1. LastSelected is the selected object with the highest
// index.
TEST_F(ObjectListTest, AddSetsOwnerAndSelectionQueries) {
    AddBoxes(5);
    EXPECT_EQ(&*layer.Object(3).Owner, &layer);
    EXPECT_EQ(layer.SelectedCount(), 0);
    EXPECT_EQ(layer.LastSelected(), nullptr);
    Select({1, 3});
    EXPECT_EQ(layer.SelectedCount(), 2);
    EXPECT_EQ(layer.LastSelected(), &layer.Object(3));
    EXPECT_EQ(layer.SelectedIndexOf(&layer.Object(3)), 1);
    EXPECT_EQ(layer.SelectedIndexOf(&layer.Object(2)), -1);
    TTestBoxObject stranger;
    EXPECT_EQ(layer.SelectedIndexOf(&stranger), -1);
    layer.SelectAll();
    EXPECT_EQ(layer.SelectedCount(), 5);
    layer.ClearSelection();
    EXPECT_EQ(layer.SelectedCount(), 0);
}

// Selected objects move as a block to the end (front) or the start (back) and keep their order,
// while the rest close up in order. For example, 01234 with 1 and 3 sent to the front gives 0 2 4,
// then 1 3.
TEST_F(ObjectListTest, ZOrderMovesKeepRelativeOrder) {
    const struct {
        std::initializer_list<int> selected;
        bool toFront;
        const char* expected;
    } cases[] = {
        {{1, 3}, true, "02413"},
        {{1, 3}, false, "13024"},
        {{0, 4}, true, "12304"},
        {{0, 1, 2, 3, 4}, false, "01234"},
        {{}, true, "01234"},
    };
    for (const auto& c : cases) {
        layer.Clear();
        AddBoxes(5);
        Select(c.selected);
        if (c.toFront)
            layer.BringSelectedToFront();
        else
            layer.SendSelectedToBack();
        EXPECT_EQ(Order(), c.expected);
    }
    // The last case left "01234". Bringing 0 to the front gives "12340"; index 2 then holds "3",
    // so sending it back gives "31240".
    layer.ClearSelection();
    layer.BringToFront(layer.Object(0));
    layer.SendToBack(layer.Object(2));
    EXPECT_EQ(Order(), "31240");
}

// The line starts on box "0" and ends on box "2". Bringing "0" to the front yields 1 2 L 0, so the
// start's stored index is 3 and the end's is 1. Deleting "1" shifts both down to 2 and 0.
TEST_F(ObjectListTest, ZOrderAndDeletionKeepStoredLinkIndices) {
    AddBoxes(3);
    TTestLineObject& line = AddLine(0, 2);
    EXPECT_EQ(line.Start.ObjectIndex, 0);
    Select({0});
    layer.BringSelectedToFront();  // boxes 1 2 line 0
    EXPECT_EQ(line.Start.ObjectIndex, 3);
    EXPECT_EQ(line.End.ObjectIndex, 1);
    layer.ClearSelection();
    layer.Object(0).Selected = true;  // box "1"
    layer.DeleteSelected();
    EXPECT_EQ(line.Start.ObjectIndex, 2);
    EXPECT_EQ(line.End.ObjectIndex, 0);
    // Deleting an attached object frees the end; deleting the line clears the links.
    layer.Object(0).Selected = true;
    layer.DeleteSelected();
    EXPECT_EQ(line.End.Object, nullptr);
    EXPECT_EQ(line.End.ObjectIndex, -1);
    TBaseObject& box0 = layer.Object(1);
    EXPECT_EQ(box0.Links().size(), 1u);
    line.Selected = true;
    layer.DeleteSelected();
    EXPECT_TRUE(box0.Links().empty());
    EXPECT_EQ(layer.Count(), 1);
}

// A zero rectangle stands for no objects or no selection. The line's points are given right to
// left and bottom up, yet its extent is normalised: the boxes (0, 0, 250, 50) joined with the line
// (350, -20, 400, 300) give (0, -20, 400, 300).
TEST_F(ObjectListTest, ExtentsAreZeroWhenEmptyAndNormalised) {
    EXPECT_EQ(layer.GetExtent(), TRect{});
    EXPECT_EQ(layer.GetPositionExtent(), TRect{});
    AddBoxes(3);
    EXPECT_EQ(layer.GetSelectionExtent(), TRect{});
    auto line = TTestLineObject::Make({400, 300}, {350, -20});  // P1 right of and below P2
    layer.Add(std::move(line));
    EXPECT_EQ(layer.GetPositionExtent(), (TRect{0, -20, 400, 300}));
    Select({1, 2});
    EXPECT_EQ(layer.GetSelectionExtent(), (TRect{100, 0, 250, 50}));
}

// The line is added first and runs from (100, 100) back to (0, 0), so the box at index 1 lies
// above it and wins where both cover a point. The line is hit anywhere in its normalised rectangle
// widened by the tolerance: (104, 0) is far from the diagonal yet hits.
TEST_F(ObjectListTest, FindObjectAtNormalisesAndExcludesFarEdges) {
    auto line = TTestLineObject::Make({100, 100}, {0, 0});
    layer.Add(std::move(line));
    AddBoxes(1);  // (0, 0, 50, 50) above the line
    TDrawContext c;
    c.ScaleX = c.ScaleY = 0.5;
    c.OffsetX = c.OffsetY = 10;
    // Tolerance 3 pixels = 6 units; screen (x, y) = 10 + document / 2.
    EXPECT_EQ(layer.FindObjectAt(20, 20, 3, c), &layer.Object(1));      // (20, 20): the box
    EXPECT_EQ(layer.FindObjectAt(45, 45, 3, c), &layer.Object(0));      // (70, 70): the line
    EXPECT_EQ(layer.FindObjectAt(62, 10, 3, c), &layer.Object(0));      // x 104 < 100 + 6
    EXPECT_EQ(layer.FindObjectAt(63, 10, 3, c), nullptr);               // x 106 = right + T
    EXPECT_EQ(layer.FindObjectAt(7, 7, 3, c), &layer.Object(1));        // (-6, -6)
    EXPECT_EQ(layer.FindObjectAt(6, 6, 3, c), nullptr);                 // (-8, -8)
}

// With two objects selected, the drag (14, 6) is snapped once to (10, 10) and applied to each;
// unselected box 1 stays put. With one object selected, handle 0 resizes it: box 1's bottom-right
// corner goes from (150, 50) to (160, 60).
TEST_F(ObjectListTest, MoveSelectedSnapsSeveralObjectsAsOne) {
    AddBoxes(3);
    Select({0, 2});
    TPoint delta;
    layer.MoveSelected(14, 6, delta, 0, {10, 10}, 4);  // handle ignored for several
    EXPECT_EQ(delta, (TPoint{10, 10}));
    EXPECT_EQ(layer.Object(0).GetPositionRect(), (TRect{10, 10, 60, 60}));
    EXPECT_EQ(layer.Object(1).GetPositionRect(), (TRect{100, 0, 150, 50}));
    EXPECT_EQ(layer.Object(2).GetPositionRect(), (TRect{210, 10, 260, 60}));
    layer.ClearSelection();
    Select({1});
    layer.MoveSelected(14, 6, delta, 0, {10, 10}, 4);  // one object: its handle
    EXPECT_EQ(layer.Object(1).GetPositionRect(), (TRect{100, 0, 160, 60}));
    EXPECT_EQ(delta, (TPoint{10, 10}));
}

// Everything except box 1 is selected, including the group at 3 with both members selected. The
// fill colour reaches box 0 and the members, and the call returns true only if some value changed,
// so the repeat returns false. The forced name reaches the line and the members, while the group
// keeps an empty name.
TEST_F(ObjectListTest, SetPropertyOfSelectedHonoursMasksForceAndGroups) {
    AddBoxes(2);
    AddLine(-1, -1);
    auto group = std::make_unique<TTestGroupObject>();
    group->Items.Add(TTestBoxObject::Make({0, 0, 1, 1}));
    group->Items.Add(TTestBoxObject::Make({0, 0, 1, 1}));
    group->Items.SelectAll();
    layer.Add(std::move(group));
    layer.SelectAll();
    layer.Object(1).Selected = false;

    EXPECT_TRUE(layer.SetPropertyOfSelected(piFillColor, 0x0000FF, false));
    EXPECT_FALSE(layer.SetPropertyOfSelected(piFillColor, 0x0000FF, false));  // the value they have
    EXPECT_EQ(static_cast<TTestBoxObject&>(layer.Object(0)).FillColor, 0x0000FF);
    EXPECT_EQ(static_cast<TTestBoxObject&>(layer.Object(1)).FillColor, 0xFFFFFF);
    auto& members = static_cast<TTestGroupObject&>(layer.Object(3)).Items;
    EXPECT_EQ(static_cast<TTestBoxObject&>(members.Object(1)).FillColor, 0x0000FF);

    layer.SetPropertyOfSelected(piName, std::string("all"), true);
    EXPECT_EQ(layer.Object(2).Name, "all");
    EXPECT_EQ(members.Object(0).Name, "all");
    EXPECT_EQ(layer.Object(3).Name, "");  // a group passes the call to its members
}

// A box that takes only non-negative fill colours, as kinds that check their values do.
class TPickyBox : public TTestBoxObject {
public:
    // Throws before the base setter runs, so a refused object keeps its old colour.
    void SetProperty(int n, const TPropertyValue& value) override {
        if (n == piFillColor && value.AsInt() < 0) throw Exception("Colour refused");
        TTestBoxObject::SetProperty(n, value);
    }
};

// Box 0, the picky box at 1 (default fill 0xFFFFFF) and box 2. The first call must not throw: the
// plain boxes take -5 and the picky one keeps its colour. With only the picky box selected, its
// exception comes out with its own message.
TEST_F(ObjectListTest, SetPropertyOfSelectedChangesEveryObjectThatTakesTheValueOrNone) {
    AddBoxes(1);
    layer.Add(std::make_unique<TPickyBox>());
    AddBoxes(1);
    auto fill = [&](int i) { return static_cast<TTestBoxObject&>(layer.Object(i)).FillColor; };

    // A refusing object in the middle no longer stops the objects after it.
    layer.SelectAll();
    layer.SetPropertyOfSelected(piFillColor, -5, false);
    EXPECT_EQ(fill(0), -5);
    EXPECT_EQ(fill(1), 0xFFFFFF);
    EXPECT_EQ(fill(2), -5);

    // When no object takes it, the refusal is reported and nothing has changed.
    layer.ClearSelection();
    Select({1});
    try {
        layer.SetPropertyOfSelected(piFillColor, -7, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Colour refused");
    }
    EXPECT_EQ(fill(1), 0xFFFFFF);
}

// Only box 1 changes: with the point argument (0, 0) it ends at x -150 to -100, mirrored across x
// = 0, with y unchanged.
TEST_F(ObjectListTest, RotateSelectedOnlyTouchesTheSelection) {
    AddBoxes(2);
    Select({1});
    layer.RotateSelected(true, false, {0, 0}, 0);
    EXPECT_EQ(layer.Object(0).GetPositionRect(), (TRect{0, 0, 50, 50}));
    EXPECT_EQ(layer.Object(1).GetPositionRect(), (TRect{-150, 0, -100, 50}));
}

// With true, only selected objects are copied; they are appended after the target's box and stay
// selected. A link survives only if its object was copied too, so the end on box 1 is left free.
// With false, all three are copied unselected to 3, 4 and 5 and relinked to the copies.
TEST_F(ObjectListTest, AppendCopyKeepsLinksAmongCopiesOnly) {
    AddBoxes(2);
    AddLine(0, 1);  // index 2
    TDiagramLayer target;
    target.Add(TTestBoxObject::Make({9, 9, 10, 10}));

    // The line and box 0 selected: the copy links to the copy of box 0 only.
    Select({0, 2});
    target.AppendCopy(layer, true);
    ASSERT_EQ(target.Count(), 3);
    auto& line = static_cast<TTestLineObject&>(target.Object(2));
    EXPECT_EQ(line.Start.Object, &target.Object(1));
    EXPECT_EQ(line.Start.ObjectIndex, 1);
    EXPECT_EQ(line.End.Object, nullptr);
    EXPECT_FALSE(target.Object(0).Selected);
    EXPECT_TRUE(target.Object(1).Selected);
    EXPECT_TRUE(target.Object(2).Selected);
    EXPECT_EQ(target.Object(1).Owner, &target);

    // Everything: both ends linked to the copies, the originals untouched.
    target.AppendCopy(layer, false);
    ASSERT_EQ(target.Count(), 6);
    auto& full = static_cast<TTestLineObject&>(target.Object(5));
    EXPECT_EQ(full.Start.Object, &target.Object(3));
    EXPECT_EQ(full.End.Object, &target.Object(4));
    EXPECT_EQ(full.End.ObjectIndex, 4);
    EXPECT_FALSE(full.Selected);
    EXPECT_EQ(layer.Object(0).Links().size(), 1u);
}

// The load appends after the two boxes already in other, so stored indices 0 and 1 are offset by
// 2, becoming 2 and 3.
TEST_F(ObjectListTest, LoadVersionedOffsetsLinksOfNewObjects) {
    AddBoxes(2);
    AddLine(0, 1);
    TMemStream snapshot;
    layer.SaveToStream(snapshot);

    TDiagramLayer other;
    other.Add(TTestBoxObject::Make({0, 0, 5, 5}));
    other.Add(TTestBoxObject::Make({0, 0, 5, 5}));
    snapshot.SetPosition(0);
    other.LoadVersioned(snapshot, 19);
    ASSERT_EQ(other.Count(), 5);
    auto& line = static_cast<TTestLineObject&>(other.Object(4));
    EXPECT_EQ(line.Start.Object, &other.Object(2));
    EXPECT_EQ(line.End.Object, &other.Object(3));
    EXPECT_EQ(line.End.ObjectIndex, 3);
}

// The clipboard bytes are a little-endian int32 byte count followed by the SaveSelection record.
// Pasting appends selected copies at 1 and 2, keeps the target's own flags and LayerTag, and
// relinks the line to the pasted box.
TEST_F(ObjectListTest, ClipboardDataPastesWithLinkIntoNonEmptyLayer) {
    AddBoxes(3);
    AddLine(2, -1);
    Select({2, 3});
    const std::vector<std::uint8_t> data = MakeClipboardData(layer);
    TMemStream record;
    layer.SaveSelection(record);
    ASSERT_EQ(data.size(), 4 + std::size_t(record.Size()));
    EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24, record.Size());

    TDiagramLayer target;
    target.LayerTag = 7;
    target.Add(TTestBoxObject::Make({0, 0, 5, 5}));
    target.Object(0).Selected = true;
    PasteClipboardData(target, data);
    EXPECT_EQ(target.LayerTag, 7);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_TRUE(target.Object(0).Selected);  // present objects keep their flags
    EXPECT_TRUE(target.Object(1).Selected && target.Object(2).Selected);
    auto& line = static_cast<TTestLineObject&>(target.Object(2));
    EXPECT_EQ(line.Start.Object, &target.Object(1));
    EXPECT_EQ(target.Object(1).Links().size(), 1u);
}

// Each variant must throw "Invalid diagram" and leave the target unchanged. The variants are a
// count one past the data, a count with the sign bit set, a record missing its last byte, fewer
// than four bytes, a count one short of the record, and a zero count.
TEST_F(ObjectListTest, ClipboardDataWithAWrongCountIsRefused) {
    AddBoxes(1);
    layer.SelectAll();
    const std::vector<std::uint8_t> good = MakeClipboardData(layer);
    std::vector<std::uint8_t> tooLong = good, negative = good, cut = good;
    tooLong[0] += 1;
    negative[3] = 0x80;
    cut.resize(good.size() - 1);
    // A count shorter than the record: the record is read from the counted bytes only.
    std::vector<std::uint8_t> shortCount = good;
    shortCount[0] -= 1;
    std::vector<std::uint8_t> emptyRecord = good;
    emptyRecord.resize(4);
    emptyRecord[0] = 0;
    for (const auto& data : {tooLong, negative, cut, std::vector<std::uint8_t>{1, 0}, shortCount,
                             emptyRecord}) {
        TDiagramLayer target;
        target.Add(TTestBoxObject::Make({0, 0, 5, 5}));
        try {
            PasteClipboardData(target, data);
            ADD_FAILURE() << "accepted " << data.size() << " bytes";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid diagram");
        }
        EXPECT_EQ(target.Count(), 1);  // nothing pasted
        EXPECT_FALSE(target.Object(0).Selected);
    }
}

TEST_F(ObjectListTest, ClipboardDataKeepsAConnectorLinkedToBothItsObjects) {
    AddBoxes(3);
    AddLine(0, 2);
    Select({0, 2, 3});
    const std::vector<std::uint8_t> data = MakeClipboardData(layer);
    layer.ClearSelection();
    PasteClipboardData(layer, data);  // pasted into the layer it came from
    ASSERT_EQ(layer.Count(), 7);
    EXPECT_EQ(layer.SelectedCount(), 3);
    auto& line = static_cast<TTestLineObject&>(layer.Object(6));
    EXPECT_EQ(line.Start.Object, &layer.Object(4));
    EXPECT_EQ(line.End.Object, &layer.Object(5));
    EXPECT_EQ(line.Start.ObjectIndex, 4);
    EXPECT_EQ(line.End.ObjectIndex, 5);
    EXPECT_EQ(layer.Object(5).Links(), std::vector<TBaseObject*>{&line});
    // The source connector still links the source objects.
    auto& source = static_cast<TTestLineObject&>(layer.Object(3));
    EXPECT_EQ(source.End.Object, &layer.Object(2));
}

// CR LF, a lone LF and a lone CR each become one markup new-line code, while LF followed by CR
// counts as two. A backslash is doubled so it stays text.
TEST(PastedText, LineBreaksBecomeOneNewLineCodeAndBackslashesStayText) {
    const struct {
        const char* text;
        const char* markup;
    } cases[] = {
        {"one\r\ntwo", "one\\ntwo"},
        {"one\ntwo", "one\\ntwo"},
        {"one\rtwo", "one\\ntwo"},
        {"a\n\rb", "a\\n\\nb"},  // LF then CR: two breaks
        {"a\r\n\r\nb\r", "a\\n\\nb\\n"},
        {"C:\\Fonts\\n", "C:\\\\Fonts\\\\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlainTextToMarkup(c.text), c.markup);
    }
}

// Restoring replaces the content rather than appending: after box "0" is deleted, the list returns
// to 0 1 L, the tag to 3, and the line's start to the restored box.
TEST_F(ObjectListTest, SnapshotRestoresTheLayer) {
    AddBoxes(2);
    AddLine(0, 1);
    layer.LayerTag = 3;
    TMemStream snapshot;
    layer.SaveToStream(snapshot);
    layer.Object(0).Selected = true;
    layer.DeleteSelected();
    layer.LayerTag = 0;
    snapshot.SetPosition(0);
    layer.RestoreSnapshot(snapshot);
    EXPECT_EQ(Order(), "01L");
    EXPECT_EQ(layer.LayerTag, 3);
    EXPECT_EQ(static_cast<TTestLineObject&>(layer.Object(2)).Start.Object, &layer.Object(0));
}

}  // namespace
}  // namespace quillary
