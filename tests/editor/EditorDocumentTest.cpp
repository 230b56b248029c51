// The editing document without a window: changes, undo, the unsaved-change count, files.
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document/DiagramContainer.h"
#include "document/LinkEnd.h"
#include "document/PropertyObject.h"
#include "editor/EditorDocument.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "render/QImageCanvas.h"

namespace quillary {
namespace {

// The fixture holds a window-less TEditorDocument together with its options. options_ is declared
// before doc_, so it is built before doc_ takes its reference.
class EditorDocumentTest : public testing::Test {
protected:
    void SetUp() override {
        // Sets the undo limit in the options doc_ refers to, then New() gives every test an empty
        // document.
        options_.UndoLevels = 10;
        doc_.New();
    }

    // A rectangle added to the edited layer and recorded as one change.
    TBaseObject& AddRectangle(std::int32_t left) {
        // 2520 units make one millimetre (Picture draws at 1/2520 of a pixel per unit), so this is
        // a 1 mm square whose left edge is at `left`.
        auto object = TRectangleObject::CreateStyled(&doc_.DefaultStyle());
        object->P1 = {left, 0};
        object->P2 = {left + 2520, 2520};
        // Takes the reference before the move, because the layer owns the rectangle from then on.
        TBaseObject& added = *object;
        doc_.GetActiveLayer().Add(std::move(object));
        // Records the whole layer as one undo step called "add", which gives the caption "Undo
        // add" and raises the modified count by one.
        doc_.RecordChange("add");
        return added;
    }

    // A flowchart symbol of 20 x 10 mm with its top-left corner at (x, y) mm.
    TBaseObject& AddSymbol(std::int32_t x, std::int32_t y) {
        // Nothing is recorded here; callers record once after adding all their symbols and
        // connectors.
        auto symbol = TFlowchartObject::CreateFlowchart(1);
        // For example, AddSymbol(-50, -40) spans X from -126000 to -75600 and Y from -100800 to
        // -75600.
        symbol->P1 = {x * 2520, y * 2520};
        symbol->P2 = {(x + 20) * 2520, (y + 10) * 2520};
        TBaseObject& added = *symbol;
        doc_.GetActiveLayer().Add(std::move(symbol));
        return added;
    }
    // An orthogonal connector from link point `from` of a to link point `to` of b.
    void Connect(TBaseObject& a, int from, TBaseObject& b, int to) {
        auto line = TConnectorObject::CreateStyled(&doc_.DefaultStyle());
        TAxisLineObject& added = *line;
        doc_.GetActiveLayer().Add(std::move(line));
        // Both ends are attached only after the line is on the layer; the ends are numbered 1 and
        // 2.
        added.AttachEnd(1, a, from);
        added.AttachEnd(2, b, to);
    }
    // The edited layer at a pixel per millimetre, the origin in the middle.
    QImage Picture() {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        TQImageCanvas canvas(image);
        TDrawContext context;
        // With an offset of 100 and a pixel per millimetre, the image covers -100 to 100 mm on
        // both axes. A symbol at (-50, -40) mm therefore lands on pixels 50 to 70 across and 60 to
        // 70 down.
        context.OffsetX = 100;
        context.OffsetY = 100;
        context.ScaleX = context.ScaleY = 1.0 / 2520;
        context.Mode = dmView;
        context.Container = &doc_.Document();
        doc_.GetActiveLayer().DrawAll(canvas, context);
        return image;
    }

    TEditorOptions options_;
    TEditorDocument doc_{options_};
};

TEST_F(EditorDocumentTest, UndoAndRedoWalkTheRecordedStatesAndCountChanges) {
    QSignalSpy captions(&doc_, &TEditorDocument::UndoCaptionsChanged);
    AddRectangle(0);
    AddRectangle(5040);
    EXPECT_EQ(doc_.ModifiedCount(), 2);
    EXPECT_EQ(doc_.UndoList().UndoCaption(), "Undo add");
    // One UndoCaptionsChanged signal is emitted per recorded change.
    EXPECT_EQ(captions.count(), 2);

    doc_.Undo();
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 1);
    EXPECT_EQ(doc_.ModifiedCount(), 1);
    doc_.Undo();
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 0);
    EXPECT_EQ(doc_.ModifiedCount(), 0);
    // With nothing left to undo, Undo does nothing and leaves the count alone.
    doc_.Undo();  // nothing left: the count stays
    EXPECT_EQ(doc_.ModifiedCount(), 0);
    doc_.Redo();
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 1);
    EXPECT_EQ(doc_.ModifiedCount(), 1);

    // A new change drops the redo branch.
    AddRectangle(10080);
    // The add after the Redo dropped the undone step, so nothing is left to redo.
    EXPECT_EQ(doc_.UndoList().RedoCount(), 0);
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 2);
}

TEST_F(EditorDocumentTest, UndoEndsWhatPointsIntoTheReplacedObjects) {
    TBaseObject& object = AddRectangle(0);
    doc_.SetActiveObject(&object);
    QSignalSpy restored(&doc_, &TEditorDocument::LayerRestored);
    // Undo replaces the layer's objects, so the active object is cleared and LayerRestored fires
    // once instead of leaving a pointer to a destroyed object.
    doc_.Undo();
    EXPECT_EQ(doc_.ActiveObject(), nullptr);
    EXPECT_EQ(restored.count(), 1);
}

TEST_F(EditorDocumentTest, ChangesUndoneBelowTheSavedStateNeverCountAsSavedAgain) {
    AddRectangle(0);
    doc_.SetModifiedCount(0);  // as after a save
    doc_.Undo();
    // Undoing past the saved state takes the count below zero. A new change from there leads to a
    // state the save never held, so the count must not come back to 0.
    EXPECT_EQ(doc_.ModifiedCount(), -1);
    AddRectangle(5040);
    EXPECT_NE(doc_.ModifiedCount(), 0);
}

TEST_F(EditorDocumentTest, NudgesBecomeOneStepWhenTheRunEnds) {
    TBaseObject& object = AddRectangle(0);
    doc_.SetActiveObject(&object);
    const int steps = doc_.UndoList().UndoCount();
    // Nudges move the object without recording anything. The first FinishNudge records the whole
    // run as one step, and the second, with no run under way, adds nothing. Two nudges of 2520
    // take P1.X from 0 to 5040.
    doc_.Nudge(2520, 0);
    doc_.Nudge(2520, 0);
    EXPECT_EQ(doc_.UndoList().UndoCount(), steps);
    doc_.FinishNudge();
    doc_.FinishNudge();
    EXPECT_EQ(doc_.UndoList().UndoCount(), steps + 1);
    EXPECT_EQ(doc_.GetActiveLayer().Object(0).P1.X, 5040);
}

// ApplyStyle records a step and marks a change only when a value would actually differ. A
// rectangle has no line start, and white is the fill it already has.
TEST_F(EditorDocumentTest, StyleValuesThatChangeNothingRecordNothing) {
    const struct Case {
        const char* name;
        int property;
        std::int32_t value;
        bool changes;
    } cases[] = {
        {"line start on a rectangle", piLineStart, 0x231, false},
        {"the fill it has", piFillColor, 0xFFFFFF, false},
        {"another fill", piFillColor, 0x0000FF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_.New();
        TBaseObject& object = AddRectangle(0);
        // The fill is set without recording, and the count is then zeroed, so only ApplyStyle can
        // move either counter.
        object.SetProperty(piFillColor, std::int32_t(0xFFFFFF));
        doc_.SetActiveObject(&object);
        doc_.SetModifiedCount(0);
        const int steps = doc_.UndoList().UndoCount();
        doc_.ApplyStyle(c.property, c.value);
        EXPECT_EQ(doc_.UndoList().UndoCount(), steps + (c.changes ? 1 : 0));
        EXPECT_EQ(doc_.ModifiedCount() != 0, c.changes);
    }
}

TEST_F(EditorDocumentTest, PageLevelChangesClearTheHistory) {
    AddRectangle(0);
    doc_.SetDocumentFont("Liberation Serif", 12);
    // Setting the document font empties the undo history, even after a recorded add, yet still
    // leaves the document counted as changed.
    EXPECT_EQ(doc_.UndoList().UndoCount(), 0);
    EXPECT_EQ(doc_.ModifiedCount(), 1);
    EXPECT_EQ(doc_.DrawingFont().Name, "Liberation Serif");
}

TEST_F(EditorDocumentTest, SavesAndLoadsWithItsNameAndKeepsTheOldDocumentOnFailure) {
    QTemporaryDir folder;
    AddRectangle(0);
    doc_.SetFileName(folder.filePath("plan.qyd"));
    doc_.SetHasFile(true);
    doc_.SaveToFile();
    // Saving to the file name sets the count back to 0.
    EXPECT_EQ(doc_.ModifiedCount(), 0);

    doc_.New();
    // New forgets both the file name and the file flag.
    EXPECT_FALSE(doc_.HasFile());
    EXPECT_TRUE(doc_.FileName().isEmpty());
    doc_.LoadFromFile(folder.filePath("plan.qyd"));
    EXPECT_TRUE(doc_.HasFile());
    EXPECT_EQ(doc_.ActivePage(), 0);
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 1);
    // Its own name, which the load clears before reading.
    AddRectangle(5040);
    doc_.LoadFromFile(doc_.FileName());
    EXPECT_EQ(doc_.FileName(), folder.filePath("plan.qyd"));
    // The rectangle added after loading is gone after the reload, which leaves the single saved
    // object.
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 1);

    // A failed load throws and leaves the name, the file flag and the layer as they were.
    EXPECT_ANY_THROW(doc_.LoadFromFile(folder.filePath("missing.qyd")));
    EXPECT_EQ(doc_.FileName(), folder.filePath("plan.qyd"));
    EXPECT_TRUE(doc_.HasFile());
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 1);
}

TEST_F(EditorDocumentTest, CommandsOnTheSelectionAreOneStepEach) {
    AddRectangle(0);
    AddRectangle(5040);
    doc_.SelectAll();
    const int steps = doc_.UndoList().UndoCount();
    doc_.GroupSelected();
    ASSERT_EQ(doc_.GetActiveLayer().Count(), 1);
    EXPECT_EQ(doc_.UndoList().UndoCaption(), "Undo Group");
    doc_.UngroupSelected();
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 2);
    doc_.DeleteSelection();
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 0);
    // Group, Ungroup and Delete add exactly one undo step each, and one Undo brings back both
    // deleted rectangles.
    EXPECT_EQ(doc_.UndoList().UndoCount(), steps + 3);
    doc_.Undo();
    EXPECT_EQ(doc_.GetActiveLayer().Count(), 2);
}

// Each case turns or flips the whole selection, then checks three things. Every connector end must
// still sit on its link point. The picture must match after undo and redo. It must also match
// after saving and reopening.
TEST_F(EditorDocumentTest, TurnedConnectorsLookAsTheyDoAfterReopeningUndoAndRedo) {
    QTemporaryDir folder;
    const struct Case {
        const char* Command;
        double Degrees;
        bool Grouped;
    } cases[] = {{"Rotate90Action", 0, false}, {"Rotate90Action", 0, true},  {"Rotate270Action", 0, true},
                 {"FlipLRAction", 0, true},    {"FlipUDAction", 0, false},   {"RotateAction", 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Command << " " << c.Degrees << (c.Grouped ? " grouped" : ""));
        doc_.New();
        doc_.SetFileName(folder.filePath("chart.qyd"));
        doc_.SetHasFile(true);
        // A column and a side step: links leave sideways, downwards and from the middle.
        TBaseObject& a = AddSymbol(-50, -40);
        TBaseObject& b = AddSymbol(-10, -40);
        TBaseObject& d = AddSymbol(-10, 0);
        TBaseObject& e = AddSymbol(-50, 20);
        Connect(a, 2, b, 1);
        Connect(b, 4, d, 3);
        Connect(a, 4, e, 3);
        Connect(d, 0, e, 2);
        doc_.RecordChange("add");
        doc_.SelectAll();
        if (c.Grouped) {
            // Lines from outside end on the group's own link points.
            options_.DefaultGroupLinks = true;
            doc_.GroupSelected();
            TBaseObject& group = *doc_.ActiveObject();
            TBaseObject& beside = AddSymbol(40, -10);
            Connect(group, 3, beside, 1);
            Connect(group, 1, beside, 4);
            doc_.RecordChange("add");
            doc_.SelectAll();
        }
        doc_.RotateSelected(c.Command, c.Degrees);
        const QImage turned = Picture();
        // Ends turned with their objects sit on the link points they are attached to.
        const TDiagramLayer& layer = doc_.GetActiveLayer();
        for (std::int32_t i = 0; i < layer.Count(); ++i) {
            const auto* line = dynamic_cast<const TAxisLineObject*>(&layer.Object(i));
            // Only connectors are checked; symbols and groups are skipped.
            if (!line) continue;
            for (int end = 1; end <= 2; ++end) {
                const TLinkEnd& link = line->EndLink(end);
                ASSERT_TRUE(link.Object);
                // End 1 belongs to P1 and end 2 to P2.
                EXPECT_EQ(end == 1 ? line->P1 : line->P2, link.Object->LinkPointPosition(std::size_t(link.LinkPoint)));
            }
        }

        doc_.Undo();
        // The undone picture must differ, otherwise the equality checks that follow would prove
        // nothing.
        EXPECT_NE(Picture(), turned);
        doc_.Redo();
        EXPECT_EQ(Picture(), turned) << "undone and redone";
        doc_.SaveToFile();
        doc_.LoadFromFile(doc_.FileName());
        EXPECT_EQ(Picture(), turned) << "reopened";
    }
}

}  // namespace
}  // namespace quillary
