/*
 * Drives the main form's drawing area, toolbar and keys with synthetic mouse, wheel and key
 * events, then checks the document, undo list, status panels and pointers. The cases cover
 * selection, grid snapping, the drawing tools, connector links, zoom, nudges, alignment, grouping,
 * conversions and link following. The CanvasTest fixture opens a form with StartEditing(2520),
 * maps document points to area pixels through the view's context, and sends events directly to the
 * area without flushing, so tests that read the hit bitmap or back buffer call Flush themselves.
 * Modal dialogs are answered by callbacks registered with WhenModal before the event that opens
 * them. Tests that start several forms set the modified count to zero before dropping each one.
 */
#include <QPlainTextEdit>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "editor/tools/EditTool.h"
#include "ModalDriver.h"
#include "document/PropertyObject.h"
#include "editor/DrawingArea.h"
#include "foundation/Rounding.h"
#include "editor/PropertyEditorForm.h"
#include "editor/TextEditorForm.h"
#include "editor/ToolPointers.h"
#include "objects/Connectors.h"
#include "objects/CurveLineObject.h"
#include "objects/GroupObject.h"
#include "objects/Pictures.h"
#include "render/MetafileRecorder.h"
#include "objects/TextObject.h"
#include "render/HitCanvas.h"
#include "render/Metafile.h"
#include "render/QImageCanvas.h"
#include "services/InputText.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;

class CanvasTest : public MainFormTest {
protected:
    // Runs a command as a user does: with the states of the next idle moment.
    void Run(const char* name) {
        // Lets the form's idle handling update which actions are enabled before the command fires,
        // as it would between a user's clicks.
        QApplication::processEvents();
        form_->Action(name)->trigger();
    }
    // Most positions below are multiples of 2520, e.g. 25200 is ten of them.
    TMainForm& Open() { return StartEditing(2520); }
    // The area position of a document point.
    QPoint At(TPoint p) const {
        // The result depends on the current zoom and scroll, so points are mapped again after
        // either one changes.
        const TPoint q = form_->View().Context().MapPoint(p);
        return {q.X, q.Y};
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = None) {
        // Unlike the repaint test's Send, this one does not flush afterwards; a press that must
        // find a handle in the hit bitmap needs a Flush before it.
        QWidget* area = form_->View().DrawingArea();
        QMouseEvent event(type, QPointF(at), QPointF(area->mapToGlobal(at)), button, buttons, modifiers);
        QApplication::sendEvent(area, &event);
    }
    // Two moves rather than one, so the tool sees an intermediate position. From (100,100) to
    // (120,140), the first move lands on (110,120).
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = None) {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = None) {
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    std::vector<bool> Selection() {
        std::vector<bool> selected;
        // One flag per object, in layer order, for comparing whole selections at once.
        for (std::int32_t i = 0; i < Layer().Count(); ++i) selected.push_back(Layer().Object(i).Selected);
        return selected;
    }
};

TEST_F(CanvasTest, ClickShiftClickAndBandSelect) {
    TMainForm& form = Open();
    // Both boxes are 25200 units square, A at 25200..50400 and B at 75600..100800 across; insideA
    // and insideB are their centres.
    TBaseObject& a = Add(Rectangle({25200, 25200, 50400, 50400}));
    TBaseObject& b = Add(Rectangle({75600, 25200, 100800, 50400}));
    const QPoint insideA = At({37800, 37800}), insideB = At({88200, 37800});

    Click(insideA);
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false}));
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &a);
    // Shift adds B and makes it the active object.
    Click(insideB, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true}));
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &b);
    // Shift on an already selected object deselects it, and the active object falls back to the
    // one still selected.
    Click(insideB, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false}));
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &a);

    // A band from empty paper around B alone.
    Drag(At({70000, 20000}), At({110000, 60000}));
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true}));
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &b);
    // With Shift the band adds.
    Drag(At({20000, 20000}), At({55000, 55000}), Qt::ShiftModifier);
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true}));
    // Clicks and bands only change the selection, which leaves no step on the undo list.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 0);  // selecting changes nothing
}

TEST_F(CanvasTest, BodyAndHandleDragsSnapToTheGridUnlessAltIsHeld) {
    struct Case {
        const char* Name;
        TPoint Grab;
        Qt::KeyboardModifiers Modifiers;
        bool OnGrid;
        bool Resizes;
    };
    const Case cases[] = {
        {"body on grid", {37800, 37800}, None, true, false},
        {"body free", {37800, 37800}, Qt::AltModifier, false, false},
        {"corner on grid", {50400, 50400}, None, true, true},
        {"corner free", {50400, 50400}, Qt::AltModifier, false, true},
    };
    TMainForm& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty layer with no active object, so the new rectangle is the
        // only thing that can be hit.
        Layer().Clear();
        form.EditorDocument().SetActiveObject(nullptr);
        TBaseObject& r = Add(Rectangle({25200, 25200, 50400, 50400}));
        // The click selects the rectangle; the corner handle is only there while it is selected.
        Click(At({37800, 37800}));  // selected, so its handles are there
        const int undoBefore = form.EditorDocument().UndoList().UndoCount();
        // 13 by 7 pixels, an offset that does not fall on a grid line.
        const QPoint from = At(c.Grab), to = from + QPoint(13, 7);
        Drag(from, to, c.Modifiers);
        const TPoint moved = c.Resizes ? r.P2 : r.P1;
        // On grid means both coordinates of the moved corner are multiples of 2520; a free drag at
        // Alt must land elsewhere.
        EXPECT_EQ(moved.X % 2520 == 0 && moved.Y % 2520 == 0, c.OnGrid) << moved.X << "," << moved.Y;
        // The pointer's travel is turned back into document units, so the expected shift holds at
        // any zoom.
        const TPoint expected = form.View().Context().UnmapPoint({to.x(), to.y()});
        const TPoint grabbed = form.View().Context().UnmapPoint({from.x(), from.y()});
        const std::int32_t shiftX = expected.X - grabbed.X;
        // A snapped result may be up to half a grid step (1260) from the raw travel; a free one
        // must match it exactly.
        EXPECT_NEAR((c.Resizes ? r.P2.X - 50400 : r.P1.X - 25200), shiftX, c.OnGrid ? 1260 : 0);
        if (c.Resizes) EXPECT_EQ(r.P1, (TPoint{25200, 25200}));
        else EXPECT_EQ(r.P2.X - r.P1.X, 25200);
        // Each drag, snapped or not, adds exactly one step captioned "move".
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), undoBefore + 1);
        EXPECT_EQ(form.EditorDocument().UndoList().Description(form.EditorDocument().UndoList().UndoCount() - 1), "move");
    }
}

TEST_F(CanvasTest, CtrlDragMovesCopiesThatKeepTheirLinks) {
    TMainForm& form = Open();
    AddConnectedPair();
    form.Action("SelectAllAction")->trigger();
    form.View().Flush();

    // Drags 60 pixels down with Ctrl held, which leaves the three originals in place and adds
    // three copies after them.
    Drag(At({37800, 37800}), At({37800, 37800}) + QPoint(0, 60), Qt::ControlModifier);
    ASSERT_EQ(Layer().Count(), 6);
    EXPECT_EQ(Layer().Object(0).P1, (TPoint{25200, 25200}));  // the originals stay
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true, true, true}));
    auto& copy = dynamic_cast<TBaseConnectorObject&>(Layer().Object(5));
    // The copied connector's ends are linked to the copies (3 and 4), not to the originals.
    EXPECT_EQ(copy.EndLink(1).Object, &Layer().Object(3));
    EXPECT_EQ(copy.EndLink(2).Object, &Layer().Object(4));
    EXPECT_GT(Layer().Object(3).P1.Y, 25200);
    // After the move, the copy's start still sits on link point 2 of the copied box.
    EXPECT_EQ(copy.P1, Layer().Object(3).LinkPointPosition(2));
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 2);
    // One undo takes back all three copies.
    form.EditorDocument().Undo();
    EXPECT_EQ(Layer().Count(), 3);
}

TEST_F(CanvasTest, EveryToolDrawsItsKindWithTheLeftButtonOnly) {
    struct Case {
        const char* Action;
        // The ObjectKind value expected from the tool: 1 text, 2 rectangle, 3 ellipse, 4 line or
        // arrow, 5 connector.
        int Kind;
        bool Box;  // dragged by the bottom-right corner
    };
    const Case cases[] = {
        {"DrawLineAction", 4, false},      {"DrawArrowAction", 4, false},    {"DrawConnectorAction", 5, false},
        {"DrawTextAction", 1, true},       {"DrawRectangleAction", 2, true}, {"DrawEllipseAction", 3, true},
    };
    TMainForm& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        const std::int32_t before = Layer().Count();
        const int undoBefore = form.EditorDocument().UndoList().UndoCount();
        // Triggering a draw action checks it and puts the tools in draw mode; every draw action
        // carries F5 as its shortcut.
        form.Action(c.Action)->trigger();
        EXPECT_EQ(form.Tools().MouseMode(), mmDraw);
        EXPECT_TRUE(form.Action(c.Action)->isChecked());
        EXPECT_EQ(form.Action(c.Action)->shortcut(), QKeySequence(Qt::Key_F5));
        // The right button opens the menu and draws nothing.
        Send(QEvent::MouseButtonPress, At({150000, 150000}), Qt::RightButton, Qt::RightButton);
        Send(QEvent::MouseButtonRelease, At({150000, 150000}), Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(Layer().Count(), before);
        // A new text object opens the text editor; cancelled, it keeps its default text.
        if (c.Kind == 1) test::WhenModal<TTextEditorForm>([](TTextEditorForm* dialog) { dialog->reject(); });
        // Each case draws in its own column, 25200 units further right per existing object. The
        // first case runs from 151200 to 176400, the second from 176400 to 201600, so no press
        // lands on an earlier object.
        Drag(At({151200 + 25200 * before, 25200}), At({176400 + 25200 * before, 50400}));
        ASSERT_EQ(Layer().Count(), before + 1);
        const TBaseObject& object = Layer().Object(before);
        EXPECT_EQ(object.ObjectKind(), c.Kind);
        // Corners land on the grid; text snaps its own link point there.
        EXPECT_NEAR(object.P1.X, 151200 + 25200 * before, c.Box ? 1260 : 0);
        EXPECT_NEAR(object.P2.X, 176400 + 25200 * before, c.Box ? 1260 : 0);
        EXPECT_NEAR(object.P2.Y, 50400, c.Box ? 1260 : 0);
        // After one shape, the mode falls back to editing.
        EXPECT_EQ(form.Tools().MouseMode(), mmEdit);
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), undoBefore + 1);
    }
    // A click without movement still records the new object.
    form.Action("DrawRectangleAction")->trigger();
    const int undoBefore = form.EditorDocument().UndoList().UndoCount();
    const int modified = form.EditorDocument().ModifiedCount();
    // A press and release at one spot still adds one step and counts one modification.
    Click(At({25200, 126000}));
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), undoBefore + 1);
    EXPECT_EQ(form.EditorDocument().ModifiedCount(), modified + 1);
}

TEST_F(CanvasTest, BothCornersOfADrawnShapeSnapToTheGrid) {
    TMainForm& form = Open();
    // Nearest grid points below and right of the press, and above and left of it.
    for (const std::int32_t offset : {-700, 700}) {
        SCOPED_TRACE(offset);
        form.Action("DrawRectangleAction")->trigger();
        Drag(At({25200 + offset, 25200 + offset}), At({75600, 75600}));
        const TBaseObject& drawn = Layer().Object(Layer().Count() - 1);
        EXPECT_EQ(drawn.P1, (TPoint{25200, 25200}));
        EXPECT_EQ(drawn.P2, (TPoint{75600, 75600}));
    }
}

TEST_F(CanvasTest, ConnectorEndsSnapWithinFivePixelsButNotSeven) {
    struct Case {
        QPoint Offset;
        bool Attaches;
    };
    // Offsets in pixels from the link point: (3,4) and (5,0) are 5 pixels away and attach; (7,0)
    // and (0,-7) are 7 away and do not.
    const Case cases[] = {{{3, 4}, true}, {{5, 0}, true}, {{7, 0}, false}, {{0, -7}, false}};
    TMainForm& form = Open();
    TBaseObject& target = Add(Rectangle({75600, 25200, 126000, 75600}));
    // Link point 1 of the rectangle; the expectation below also requires the attached end to land
    // exactly on it.
    const TPoint left = target.LinkPointPosition(1);  // middle of the left side
    for (const Case& c : cases) {
        // Shows the offset as x * 10 + y, e.g. 34 for (3,4) and -7 for (0,-7).
        SCOPED_TRACE(c.Offset.x() * 10 + c.Offset.y());
        form.Action("DrawConnectorAction")->trigger();
        Drag(At({25200, 50400}), At(left) + c.Offset);
        auto& line = dynamic_cast<TBaseConnectorObject&>(Layer().Object(Layer().Count() - 1));
        EXPECT_EQ(line.EndLink(2).Attached(), c.Attaches);
        if (c.Attaches) {
            EXPECT_EQ(line.EndLink(2).Object, &target);
            EXPECT_EQ(line.P2, left);
        }
    }
}

TEST_F(CanvasTest, LeftRightClickChainsTheLineAndDetachesAttachedEnds) {
    TMainForm& form = Open();
    std::uint32_t now = 1000;
    // Replaces the edit tool's clock with a counter the test advances itself, so the bounce window
    // is measured in test time.
    form.Tools().Edit().Clock = [&now] { return now; };
    form.Action("DrawArrowAction")->trigger();
    const QPoint start = At({25200, 25200}), bend = At({75600, 25200}), end = At({75600, 75600});
    Send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // The line already exists while the left button is still held, so it can be inspected before
    // the release.
    Send(QEvent::MouseMove, bend, Qt::NoButton, Qt::LeftButton);
    auto& first = dynamic_cast<TBaseConnectorObject&>(Layer().Object(0));
    const std::int32_t arrow = first.LineEnd;
    // The low byte of LineEnd is the arrowhead at the end; the arrow tool must have set one.
    ASSERT_NE(arrow & 0xFF, 0);
    // A right click with the left button still held: the line ends at the bend and a second one
    // begins there, chained to it.
    Send(QEvent::MouseButtonPress, bend, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    Send(QEvent::MouseButtonRelease, bend, Qt::RightButton, Qt::LeftButton);
    ASSERT_EQ(Layer().Count(), 2);
    // A bouncing button within 99 ms adds nothing.
    now += 50;
    Send(QEvent::MouseButtonPress, bend, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    Send(QEvent::MouseButtonRelease, bend, Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(Layer().Count(), 2);
    Send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);

    auto& second = dynamic_cast<TBaseConnectorObject&>(Layer().Object(1));
    EXPECT_EQ(first.LineEnd & 0xFF, 0);  // the arrowhead moved on
    EXPECT_EQ(second.LineEnd, arrow);
    EXPECT_EQ(second.EndLink(1).Object, &first);
    EXPECT_EQ(second.P1, first.P2);
    EXPECT_EQ(second.P2, (TPoint{75600, 75600}));
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &second);

    // Grabbing the joined start again: left+right detaches it instead of chaining.
    now += 500;
    // Draws the hit bitmap so the press finds the second line's start handle.
    form.View().Flush();
    Send(QEvent::MouseButtonPress, At(second.P1), Qt::LeftButton, Qt::LeftButton);
    // Handle 1 is the line's start.
    ASSERT_EQ(form.Tools().Edit().DragHandle(), 1);
    // Right on a grabbed, attached end detaches it and adds no new line.
    Send(QEvent::MouseButtonPress, At(second.P1), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_FALSE(second.EndLink(1).Attached());
    EXPECT_EQ(Layer().Count(), 2);
    Send(QEvent::MouseButtonRelease, At(second.P1), Qt::RightButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, At(second.P1), Qt::LeftButton, Qt::NoButton);
}

TEST_F(CanvasTest, ZoomToolKeysAndWheel) {
    TMainForm& form = Open();
    QWidget* area = form.View().DrawingArea();
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        // A wheel event at area pixel (50,50) with the given vertical delta and modifiers.
        QWheelEvent event(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), {}, {0, delta}, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &event);
    };
    // Without Ctrl the wheel scrolls half its delta in pixels.
    const int scroll = form.View().VertScrollBar()->value();
    wheel(-120, None);
    // One notch of -120 scrolls the area 60 pixels down.
    EXPECT_EQ(form.View().VertScrollBar()->value(), scroll + 60);

    form.Action("ZoomAction")->trigger();
    // Eight left clicks with the Zoom tool reach 16, shown in the zoom box as 1600%.
    for (int i = 0; i < 8; ++i) Click(At({50000, 50000}));
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 16);
    EXPECT_EQ(form.ZoomBox()->currentText(), "1600%");
    // Twelve right clicks go down to 1/16.
    for (int i = 0; i < 12; ++i) {
        Send(QEvent::MouseButtonPress, At({50000, 50000}), Qt::RightButton, Qt::RightButton);
        Send(QEvent::MouseButtonRelease, At({50000, 50000}), Qt::RightButton, Qt::NoButton);
    }
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 1.0 / 16);
    // Escape leaves the Zoom tool for editing.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.Tools().MouseMode(), mmEdit);

    // Plus doubles the zoom: 1/16 becomes 1/8.
    QTest::keyClick(&form, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 1.0 / 8);
    // No zoom while a button is held.
    Send(QEvent::MouseButtonPress, At({0, 0}) + QPoint(-3, -3), Qt::LeftButton, Qt::LeftButton);
    QTest::keyClick(&form, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 1.0 / 8);
    Send(QEvent::MouseButtonRelease, At({0, 0}) + QPoint(-3, -3), Qt::LeftButton, Qt::NoButton);
    QTest::keyClick(&form, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 1.0 / 16);

    // Ctrl+wheel zooms once per notch, fine-grained deltas added up.
    for (int i = 0; i < 4; ++i) wheel(30, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 1.0 / 8);
    // Far more notches than needed, to show 16 is the ceiling.
    for (int i = 0; i < 10000; ++i) wheel(120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 16);
}

TEST_F(CanvasTest, PageKeysAndCtrlZeroNeedATenthPage) {
    // With 9 pages Ctrl+0 has no tenth page to go to and stays on the first; with 10 it goes to
    // index 9.
    for (int pages : {9, 10}) {
        SCOPED_TRACE(pages);
        // WriteDocument writes a document with that many pages, which the form opens at start.
        TMainForm& form = Start({WriteDocument("plan.qyd", pages)});
        QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier);
        EXPECT_EQ(form.EditorDocument().ActivePage(), pages == 10 ? 9 : 0);
        QTest::keyClick(&form, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(form.EditorDocument().ActivePage(), pages - 1);
        // PageUp goes back one page, from the last to the one before.
        QTest::keyClick(&form, Qt::Key_PageUp);
        EXPECT_EQ(form.EditorDocument().ActivePage(), pages - 2);
        QTest::keyClick(&form, Qt::Key_Home, Qt::ControlModifier);
        // PageUp on the first page stays there.
        QTest::keyClick(&form, Qt::Key_PageUp);
        EXPECT_EQ(form.EditorDocument().ActivePage(), 0);
        QTest::keyClick(&form, Qt::Key_PageDown);
        EXPECT_EQ(form.EditorDocument().ActivePage(), 1);
        // The form is dropped before the next count, with its modified count at zero.
        form.EditorDocument().SetModifiedCount(0);
        form_.reset();
    }
}

// Undo while the left button still drags ends the drag: the release records nothing, so
// the undone step stays to be redone.
TEST_F(CanvasTest, UndoInTheMiddleOfADragKeepsTheRedo) {
    TMainForm& form = Open();
    Add(Rectangle({25200, 25200, 50400, 50400}));
    // Records the addition as its own step, so there is something to undo behind the first drag.
    form.EditorDocument().RecordChange("add");
    // A full drag first: the undo list then holds "add" and "move".
    Drag(At({30240, 30240}), At({40320, 30240}));
    ASSERT_EQ(form.EditorDocument().UndoList().UndoCount(), 2);

    const QPoint from = At({40320, 30240});
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, from + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
    // Undo arrives while the left button is down from the press above.
    Run("UndoAction");
    Send(QEvent::MouseMove, from + QPoint(0, 80), Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, from + QPoint(0, 80), Qt::LeftButton, Qt::NoButton);
    // Only the first drag's step is undone: one step left, one to redo, and the box back where it
    // started.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 1);
    EXPECT_EQ(form.EditorDocument().UndoList().RedoCount(), 1);
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Object(0).P1, (TPoint{25200, 25200}));
}

TEST_F(CanvasTest, ARunOfNudgesIsOneStepAndCountsAsAChange) {
    TMainForm& form = Open();
    TBaseObject& r = Add(Rectangle({25200, 25200, 50400, 50400}));
    form.EditorDocument().RecordChange("add");
    // The click selects the rectangle so the arrow keys nudge it.
    Click(At({37800, 37800}));
    const int modified = form.EditorDocument().ModifiedCount();
    // Ctrl held down through the run.
    for (int i = 0; i < 3; ++i) {
        // Three presses without a release of Ctrl make one run of nudges.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
        QApplication::sendEvent(&form, &press);
    }
    // While Ctrl is held, the run is still open and nothing new is on the undo list.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 1);
    // Releasing Ctrl closes the run as one "move" step.
    QTest::keyRelease(&form, Qt::Key_Control);
    // Each Ctrl+Right moved the box one 2520 step: three presses make 7560.
    EXPECT_EQ(r.P1.X, 25200 + 3 * 2520);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 2);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo move");
    // The whole run counts as one modification.
    EXPECT_EQ(form.EditorDocument().ModifiedCount(), modified + 1);
    // Alt nudges by one screen pixel.
    QTest::keyClick(&form, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(&form, Qt::Key_Control);
    // One screen pixel in document units: the inverse of the current vertical scale, rounded.
    EXPECT_EQ(r.P1.Y, 25200 + Round(1 / form.View().Context().ScaleY));
    // Two undos, one for the pixel nudge and one for the run, bring the box back to 25200.
    form.EditorDocument().Undo();
    form.EditorDocument().Undo();
    EXPECT_EQ(Layer().Object(0).P1, (TPoint{25200, 25200}));
}

TEST_F(CanvasTest, APendingNudgeEndsBeforeAnotherPageLayerOrCommand) {
    // Finds the form action whose shortcut is Ctrl plus the given digit, or null if none has it.
    const auto pageAction = [](TMainForm& form, int key) {
        for (QAction* action : form.actions())
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key(key))) return action;
        return static_cast<QAction*>(nullptr);
    };
    const struct Case {
        const char* name;
        std::function<void(TMainForm&)> step;
        // The captions are checked newest first, with one undo after each.
        std::vector<std::string> captions;  // Undo captions from the newest step back
    } cases[] = {
        {"Ctrl+2", [&](TMainForm& form) { pageAction(form, Qt::Key_2)->trigger(); }, {"Undo"}},
        {"layer 2", [&](TMainForm&) { Run("EditLayer2Action"); }, {"Undo"}},
        {"Ctrl+G", [&](TMainForm&) { Run("GroupAction"); }, {"Undo Group", "Undo move", "Undo add"}},
        {"Ctrl+X", [&](TMainForm&) { Run("CutAction"); }, {"Undo Delete", "Undo move", "Undo add"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm& form = Open();
        TEditorDocument& doc = form.EditorDocument();
        // A second page, so Ctrl+2 has a page to go to.
        doc.Document().AddPage(std::make_unique<TDiagramPage>());
        Add(Rectangle({25200, 25200, 50400, 50400}));
        Add(Rectangle({75600, 25200, 100800, 50400}));
        doc.RecordChange("add");
        doc.SelectAll();
        // One Ctrl+Right with no release, so the nudge run is still open when the step below runs.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
        QApplication::sendEvent(&form, &press);
        c.step(form);
        // Releasing Ctrl only after the step shows the run was already closed by it.
        QTest::keyRelease(&form, Qt::Key_Control);
        // The nudge counted as a change in every case.
        EXPECT_NE(doc.ModifiedCount(), 0);
        for (const std::string& caption : c.captions) {
            EXPECT_EQ(doc.UndoList().UndoCaption(), caption);
            doc.Undo();
        }
        doc.SetModifiedCount(0);
        form_.reset();
    }
}

TEST_F(CanvasTest, StyleButtonsWheelAndClick) {
    TMainForm& form = Open();
    QToolButton* widthButton = nullptr;
    // Finds the toolbar button that carries the line-width action, for sending wheel events to it.
    for (QToolButton* button : form.findChildren<QToolButton*>())
        if (button->defaultAction() == form.Action("LineWidthAction")) widthButton = button;
    ASSERT_NE(widthButton, nullptr);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(5, 5), widthButton->mapToGlobal(QPointF(5, 5)), {}, {0, delta}, Qt::NoButton,
                          None, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widthButton, &event);
    };
    TBaseObject& r = Add(Rectangle({25200, 25200, 50400, 50400}));
    // 889 units is 4 quarter points, so a quarter point is 222.25 units.
    r.SetProperty(piLineWidth, std::int32_t(889));  // 4 quarter points
    Click(At({37800, 37800}));
    // One notch up adds a quarter point: 5 * 222.25 = 1111.25, stored as 1111, and recorded as
    // "edit properties".
    wheel(120);
    EXPECT_EQ((r.GetProperty(piLineWidth).AsInt()), 1111);
    EXPECT_EQ(form.EditorDocument().UndoList().Description(form.EditorDocument().UndoList().UndoCount() - 1), "edit properties");
    // 120 notches pass the top, which stops at 100 quarter points: 22225.
    for (int i = 0; i < 120; ++i) wheel(120);
    EXPECT_EQ((r.GetProperty(piLineWidth).AsInt()), 22225);  // 100 quarter points
    // The same number down stops at 0.
    for (int i = 0; i < 120; ++i) wheel(-120);
    EXPECT_EQ((r.GetProperty(piLineWidth).AsInt()), 0);

    // Line-end clicks cycle through the eleven kinds; a size of 0 becomes 2.
    QTest::keyClick(&form, Qt::Key_Escape);
    // Starts the cycle from line end 0 on the default style.
    form.EditorDocument().DefaultStyle().SetProperty(piLineEnd, std::int32_t(0));
    const std::int32_t kinds[] = {0x31, 0x32, 0x33, 0x41, 0x11, 0x21, 0x22, 0x23, 0x51, 0x52, 0x00};
    for (std::int32_t kind : kinds) {
        form.Action("LineEndAction")->trigger();
        // Each click moves to the next kind, and the size bits 0x200 come back on every one, since
        // size 0 became 2.
        EXPECT_EQ((form.EditorDocument().DefaultStyle().GetProperty(piLineEnd).AsInt()), kind | 0x200);
    }
    // The last click wrapped back to kind 0, which the status panel shows as None at size 2.
    EXPECT_EQ(form.StatusPanel(0)->text(), "None, size=2");
}

TEST_F(CanvasTest, AlignOneObjectToThePageOrMarginsAndSeveralToTheirExtent) {
    struct Case {
        const char* Action;
        TRect One;       // bounds after aligning one object to the page
        TRect Margined;  // ... to the margins (10000, 20000, 300000, 400000)
    };
    // The rectangle's bounds are its corners widened by half its line (333).
    TMainForm& form = Open();
    const std::int32_t w = form.EditorDocument().GetActivePage().Width, h = form.EditorDocument().GetActivePage().Height;
    const TRect start{50000, 60000, 70000, 90000};
    // For start (50000,60000)-(70000,90000), the bounds are (49667,59667)-(70333,90333), so bw is
    // 20666 and bh is 30666.
    auto bounds = [](TRect r) { return TRect{r.Left - 333, r.Top - 333, r.Right + 333, r.Bottom + 333}; };
    const TRect b = bounds(start);
    const std::int32_t bw = b.Right - b.Left, bh = b.Bottom - b.Top;
    const Case cases[] = {
        {"AlignLeftAction", {0, b.Top, bw, b.Bottom}, {10000, b.Top, 10000 + bw, b.Bottom}},
        {"AlignCenterHAction", {(w - bw) / 2, b.Top, (w - bw) / 2 + bw, b.Bottom},
         {(310000 - bw) / 2, b.Top, (310000 - bw) / 2 + bw, b.Bottom}},
        {"AlignRightAction", {w - bw, b.Top, w, b.Bottom}, {300000 - bw, b.Top, 300000, b.Bottom}},
        {"AlignTopAction", {b.Left, 0, b.Right, bh}, {b.Left, 20000, b.Right, 20000 + bh}},
        {"AlignCenterVAction", {b.Left, (h - bh) / 2, b.Right, (h - bh) / 2 + bh},
         {b.Left, (420000 - bh) / 2, b.Right, (420000 - bh) / 2 + bh}},
        {"AlignBottomAction", {b.Left, h - bh, b.Right, h}, {b.Left, 400000 - bh, b.Right, 400000}},
        {"AlignPageAction", {0, 0, w, h}, {10000, 20000, 300000, 400000}},
    };
    for (bool margins : {false, true}) {
        // Whether margins are shown decides whether one object aligns to the page or to the
        // margins.
        form.Options().ShowMargins = margins;
        form.EditorDocument().SetPrinterMargins({10000, 20000, 300000, 400000});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Action) + (margins ? " margins" : " page"));
            Layer().Clear();
            form.EditorDocument().SetActiveObject(nullptr);
            TBaseObject& r = Add(Rectangle(start));
            // Only this one rectangle is active, so it aligns to the page or margins, not to a
            // selection extent.
            form.EditorDocument().SetActiveObject(&r);
            Run(c.Action);
            EXPECT_EQ(r.GetBounds(), margins ? c.Margined : c.One);
        }
    }
    // Several objects align to the extent of the selection.
    Layer().Clear();
    form.EditorDocument().SetActiveObject(nullptr);
    // The second rectangle's right edge is the selection's extent, so it must not move when
    // aligned right.
    TBaseObject& left = Add(Rectangle({10000, 10000, 20000, 20000}));
    TBaseObject& right = Add(Rectangle({50000, 40000, 70000, 50000}));
    form.Action("SelectAllAction")->trigger();
    Run("AlignRightAction");
    EXPECT_EQ(left.GetBounds().Right, right.GetBounds().Right);
    EXPECT_EQ(right.P1.X, 50000);
    Run("AlignTopAction");
    // Align top takes the higher of the two, the left rectangle's top.
    EXPECT_EQ(right.GetBounds().Top, left.GetBounds().Top);
}

TEST_F(CanvasTest, RotateAnyAngleNinetyEqualsRotateNinety) {
    TMainForm& form = Open();
    TBaseObject& a = Add(Rectangle({25200, 25200, 75600, 50400}));
    form.EditorDocument().RecordChange("add");
    form.EditorDocument().SetActiveObject(&a);
    const TPoint before = a.P1;
    // Records the corners after the built-in quarter turn, to compare with a typed 90.
    Run("Rotate90Action");
    const TPoint p1 = a.P1, p2 = a.P2;
    EXPECT_NE(p1, before);
    form.EditorDocument().Undo();
    ASSERT_EQ(Layer().Count(), 1);
    // Fetched again from the layer after the undo, before it is made active.
    TBaseObject& b = Layer().Object(0);
    form.EditorDocument().SetActiveObject(&b);
    test::WhenModal<TInputTextDialog>([](TInputTextDialog* dialog) {
        // The dialog offers 45, which is replaced by 90 and confirmed.
        EXPECT_EQ(dialog->Edit()->text(), "45");
        dialog->Edit()->selectAll();
        QTest::keyClicks(dialog->Edit(), "90");
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    Run("RotateAction");
    EXPECT_EQ(b.P1, p1);
    EXPECT_EQ(b.P2, p2);
    // The any-angle rotation gets its own undo caption.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo Any angle");
}

TEST_F(CanvasTest, LayerCommands) {
    TMainForm& form = Open();
    ASSERT_EQ(form.EditorDocument().GetActivePage().Count(), 1);
    // Choosing layer 3 on a one-layer page adds layers up to three and makes index 2 active.
    form.Action("EditLayer3Action")->trigger();
    EXPECT_EQ(form.EditorDocument().GetActivePage().Count(), 3);
    EXPECT_EQ(form.EditorDocument().ActiveLayer(), 2);

    // Connect links: exactly on a link point attaches, one unit off does not.
    TBaseObject& box = Add(Rectangle({25200, 25200, 50400, 50400}));
    auto exact = TStraightLineObject::CreateStyled(nullptr);
    // Starts exactly on link point 2 of the box.
    exact->P1 = box.LinkPointPosition(2);
    exact->P2 = {100000, 37800};
    auto off = TStraightLineObject::CreateStyled(nullptr);
    off->P1 = {100000, 10000};
    // Ends one unit right of link point 3, which is enough to stay unlinked.
    off->P2 = {box.LinkPointPosition(3).X + 1, box.LinkPointPosition(3).Y};
    auto& exactLine = static_cast<TBaseConnectorObject&>(Add(std::move(exact)));
    auto& offLine = static_cast<TBaseConnectorObject&>(Add(std::move(off)));
    form.Action("ConnectLinksAction")->trigger();
    EXPECT_EQ(exactLine.EndLink(1).Object, &box);
    EXPECT_FALSE(offLine.EndLink(2).Attached());
    // Connecting the links is one step.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 1);

    // A cancelled layer colour leaves no step.
    test::WhenModal<QColorDialog>([](QColorDialog* dialog) { dialog->reject(); });
    form.Action("SetLayerColorAction")->trigger();
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 1);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo Connect links");
    // A chosen one colours every object of the layer in one step.
    test::WhenModal<QColorDialog>([](QColorDialog* dialog) {
        // Red 0x11, green 0x22, blue 0x33; the properties below hold it as 0x332211, red in the
        // low byte.
        dialog->setCurrentColor(QColor(0x11, 0x22, 0x33));
        dialog->accept();
    });
    form.Action("SetLayerColorAction")->trigger();
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 2);
    // The box's fill and the line's line colour both take the layer colour, in a single step.
    EXPECT_EQ(box.GetProperty(piFillColor).AsInt(), 0x332211);
    EXPECT_EQ(exactLine.GetProperty(piLineColor).AsInt(), 0x332211);
}

TEST_F(CanvasTest, HoverShowsNameCursorAndPositionInTheDisplayUnit) {
    struct Case {
        int Units;
        double UnitsPer;
        int Decimals;
        QString Suffix;
    };
    // Units per display unit: 2520 per mm, 25200 per cm, 64008 per inch, 889 per point, 106.68 per
    // dot, each with its number of decimals.
    const Case cases[] = {{0, 2520, 1, " mm"}, {1, 25200, 2, " cm"}, {2, 64008, 2, "\""}, {3, 889, 0, " points"},
                          {5, 106.68, 0, " dots"}};
    TMainForm& form = Open();
    TBaseObject& box = Add(Rectangle({25200, 25200, 75600, 50400}));
    box.Name = "Box";
    form.View().Flush();
    // The centre of the box body, where the status bar shows the box's name and the pointer shows
    // a move.
    Send(QEvent::MouseMove, At({50400, 37800}), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form.StatusPanel(0)->text(), "Box");
    EXPECT_EQ(form.View().DrawingArea()->cursor().shape(), Qt::SizeAllCursor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Units);
        form.Options().DisplayUnits = c.Units;
        // The middle of the box's top edge, with p the exact document point the area reports for
        // that pixel.
        const QPoint at = At({50400, 25200});
        const TPoint p = form.View().Context().UnmapPoint({at.x(), at.y()});
        Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        // 50400 units shows as 20.0 mm, 5.04 cm, 0.79" (50400 / 64008 = 0.787) or 57 points (56.69
        // rounded), in the locale's number format.
        auto number = [&](std::int32_t v) { return QLocale().toString(v / c.UnitsPer, 'f', c.Decimals) + c.Suffix; };
        EXPECT_EQ(form.StatusPanel(3)->text(), "x=" + number(p.X) + "  y=" + number(p.Y));
    }
    // Over empty paper the name panel is cleared.
    Send(QEvent::MouseMove, At({200000, 200000}), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form.StatusPanel(0)->text(), "");
}

TEST_F(CanvasTest, DoubleClickFollowsPageLinksReadPairwise) {
    struct Case {
        const char* Text;
        int Page;  // active page after the double click
    };
    const Case cases[] = {
        {"Go \\A3", 2},        // a link to page 3
        {"Go \\A99", 3},       // clamped to the last page
        {"Go \\\\\\A2", 1},  // an escaped backslash, then the code
        {"Go \\\\A2", 0},    // only an escaped backslash and a letter
        {"Go \\N1 \\A4", 0},  // a note first: the rest is the note
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // A four-page document, so page links 3 and 99 have something to reach and clamp to.
        TMainForm& form = Start({WriteDocument("pages.qyd", 4)});
        form.resize(900, 700);
        QApplication::processEvents();
        auto text = TTextObject::CreateText(c.Text);
        text->P1 = {25200, 100800};
        text->P2 = {75600, 126000};
        form.EditorDocument().GetActiveLayer().Add(std::move(text));
        form.View().Invalidate();
        const QPoint at = At({50400, 113400});
        // A single click first selects the text object, as a user's double click would.
        Click(at);
        // Without a link the double click edits the text instead.
        bool edited = false;
        // Only where no link is expected does the text editor open, and it is then cancelled.
        if (c.Page == 0)
            test::WhenModal<TTextEditorForm>([&edited](TTextEditorForm* dialog) {
                edited = true;
                dialog->reject();
            });
        // The double-click event, then its release.
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(form.EditorDocument().ActivePage(), c.Page);
        EXPECT_EQ(edited, c.Page == 0);
        form.EditorDocument().SetModifiedCount(0);
        form_.reset();
    }
}

TEST_F(CanvasTest, EveryHitPixelNamesARealObjectAndHandle) {
    TMainForm& form = Open();
    Add(Rectangle({25200, 25200, 50400, 50400}));
    Add(Rectangle({40000, 40000, 90000, 60000}));
    auto line = TConnectorObject::CreateStyled(nullptr);
    line->P1 = {10000, 80000};
    line->P2 = {100000, 120000};
    Add(std::move(line));
    // Selects everything, so handles are drawn into the hit bitmap too.
    form.Action("SelectAllAction")->trigger();
    // Draws the hit bitmap before it is read.
    form.View().Flush();
    int hits = 0;
    for (int y = 0; y < form.View().HitBitmap()->Height(); ++y)
        for (int x = 0; x < form.View().HitBitmap()->Width(); ++x) {
            const THit hit = form.View().HitBitmap()->HitAt(x, y);
            if (hit.Empty()) continue;
            ++hits;
            // Every non-empty pixel must name an object in the layer and a handle number no higher
            // than 9.
            ASSERT_LT(hit.Index, Layer().Count()) << x << "," << y;
            ASSERT_LE(hit.Handle, 9) << x << "," << y;
        }
    // More than 100 hit pixels shows the scan checked something.
    EXPECT_GT(hits, 100);
}

// Edit text on the selection gives the new text and records one step; Properties cancelled
// records none.
TEST_F(CanvasTest, EditTextAndPropertiesFromTheSelection) {
    TMainForm& form = Open();
    TBaseObject& shape = Add(Rectangle({25200, 25200, 50400, 50400}));
    // The click selects the shape that the text and properties commands work on.
    Click(At({37800, 37800}));
    ASSERT_TRUE(shape.Selected);
    const int before = form.EditorDocument().UndoList().UndoCount();

    bool opened = false;
    test::WhenModal<TTextEditorForm>([&opened](TTextEditorForm* dialog) {
        opened = true;
        // Replaces the shape's text with "Start" and confirms.
        dialog->Editor()->setPlainText("Start");
        dialog->accept();
    });
    Run("EditTextAction");
    EXPECT_TRUE(opened);
    EXPECT_EQ(shape.GetProperty(piText).AsString(), "Start");
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), before + 1);

    opened = false;
    test::WhenModal<TPropertyEditorForm>([&opened](TPropertyEditorForm* dialog) {
        opened = true;
        // Properties rejected: the undo count stays where the text edit left it.
        dialog->reject();
    });
    Run("PropertiesAction");
    EXPECT_TRUE(opened);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), before + 1);
}

// Releasing the mouse after drawing a text object opens the text editor: OK adds its own
// step after the drawing's, Cancel keeps the default text and only the drawing's step.
// Drawing a rectangle opens nothing.
TEST_F(CanvasTest, DrawingATextObjectOpensTheTextEditorOnRelease) {
    struct Case {
        const char* Action;
        bool Opens;
        bool Accept;
        const char* Text;
        int Steps;
    };
    const Case cases[] = {
        {"DrawTextAction", true, true, "Hello", 2},
        {"DrawTextAction", true, false, "abc", 1},
        {"DrawRectangleAction", false, false, "", 1},
    };
    TMainForm& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Action) + (c.Accept ? " OK" : " Cancel"));
        const std::int32_t before = Layer().Count();
        const int undoBefore = form.EditorDocument().UndoList().UndoCount();
        form.Action(c.Action)->trigger();
        bool opened = false;
        std::int32_t countWhileOpen = -1;
        if (c.Opens)
            test::WhenModal<TTextEditorForm>([&, this](TTextEditorForm* dialog) {
                opened = true;
                countWhileOpen = Layer().Count();
                dialog->Editor()->setPlainText(QString::fromLatin1(c.Text));
                c.Accept ? dialog->accept() : dialog->reject();
            });
        // Each case draws in its own row, 25200 units lower per existing object, so no press lands
        // on an earlier object.
        Drag(At({25200, 25200 + 25200 * before}), At({75600, 37800 + 25200 * before}));
        EXPECT_EQ(opened, c.Opens);
        ASSERT_EQ(Layer().Count(), before + 1);
        if (c.Opens) {
            EXPECT_EQ(countWhileOpen, before + 1);  // the object exists while its text is typed
            EXPECT_EQ(Layer().Object(before).GetProperty(piText).AsString(), c.Text);
        }
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), undoBefore + c.Steps);
    }
    // Undoing the text step leaves the drawn object with its default text.
    form.EditorDocument().Undo();
    form.EditorDocument().Undo();
    form.EditorDocument().Undo();
    ASSERT_EQ(Layer().Count(), 1);
    EXPECT_EQ(Layer().Object(0).GetProperty(piText).AsString(), "abc");
    form.EditorDocument().SetModifiedCount(0);
}


TEST_F(CanvasTest, LeftRightClickAddsCurvePointsOncePer99Milliseconds) {
    TMainForm& form = Open();
    std::uint32_t now = 7000;
    auto leftRight = [&](QPoint at) {
        Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::LeftButton);
    };
    const TPoint a{25200, 25200}, b{75600, 25200}, c{75600, 75600};
    form.Action("DrawCurveAction")->trigger();
    // Starts a curve and moves without releasing, so it has two points, a and b.
    Send(QEvent::MouseButtonPress, At(a), Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, At(b), Qt::NoButton, Qt::LeftButton);
    auto& curve = dynamic_cast<TCurveLineObject&>(Layer().Object(0));
    ASSERT_EQ(curve.Points.size(), 2u);
    EXPECT_EQ(curve.Name, "CurveLine");

    // The first click of the program's run counts with the system's clock.
    leftRight(At(b));
    // From here the test's counter is the clock, and the last accepted click is set to the current
    // count.
    form.Tools().Edit().Clock = [&now] { return now; };
    form.Tools().Edit().LastRightClickTime = now;
    // The click duplicated b, and the new copy is what the mouse now drags.
    EXPECT_EQ(curve.Points, (std::vector<TPoint>{a, b, b}));
    EXPECT_EQ(form.Tools().Edit().DragHandle(), 3);  // the mouse now drags the new point
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo add point");
    // Milliseconds since the last accepted click: a bouncing button adds nothing.
    struct Case {
        std::uint32_t After;
        bool Adds;
    };
    // Milliseconds after the last accepted click: 50 and 99 are refused, 100 adds a point.
    for (const Case& bounce : {Case{50, false}, Case{99, false}, Case{100, true}}) {
        SCOPED_TRACE(bounce.After);
        const std::size_t before = curve.Points.size();
        const std::uint32_t last = now;
        now += bounce.After;
        leftRight(At(b));
        EXPECT_EQ(curve.Points.size(), before + (bounce.Adds ? 1 : 0));
        // After a refusal the clock is put back, so each case is measured from the same accepted
        // click.
        if (!bounce.Adds) now = last;
    }
    const int steps = form.EditorDocument().UndoList().UndoCount();
    Send(QEvent::MouseMove, At(c), Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, At(c), Qt::LeftButton, Qt::NoButton);
    // The point added at 100 ms was dragged from b to c.
    EXPECT_EQ(curve.Points, (std::vector<TPoint>{a, b, b, c}));
    EXPECT_EQ(curve.P1, a);
    EXPECT_EQ(curve.P2, c);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps + 1);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo move");

    // The first point of a drawn curve: the copy goes in front and is dragged.
    now += 1000;
    form.View().Flush();
    // On the curve's first point, handle 1.
    Send(QEvent::MouseButtonPress, At(a), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(form.Tools().Edit().DragHandle(), 1);
    // A point added at the start goes in front, and the drag stays on handle 1, now the copy.
    leftRight(At(a));
    EXPECT_EQ(form.Tools().Edit().DragHandle(), 1);
    Send(QEvent::MouseMove, At({0, 0}), Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, At({0, 0}), Qt::LeftButton, Qt::NoButton);
    auto& edited = dynamic_cast<TCurveLineObject&>(Layer().Object(0));
    // The dragged copy is now the first point, at the origin.
    EXPECT_EQ(edited.Points, (std::vector<TPoint>{{0, 0}, a, b, b, c}));
    // A release without a move after the click records nothing more.
    now += 1000;
    form.View().Flush();
    const int before = form.EditorDocument().UndoList().UndoCount();
    // The last point, grabbed and given a copy with no move before the release.
    Send(QEvent::MouseButtonPress, At(c), Qt::LeftButton, Qt::LeftButton);
    leftRight(At(c));
    Send(QEvent::MouseButtonRelease, At(c), Qt::LeftButton, Qt::NoButton);
    // The added point is one step; the release without a move adds nothing more.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), before + 1);
    EXPECT_EQ(edited.Points.size(), 6u);
    form.EditorDocument().Undo();
    EXPECT_EQ(dynamic_cast<TCurveLineObject&>(Layer().Object(0)).Points.size(), 5u);

    // At 255 points the click is refused with a message and changes nothing.
    std::vector<TPoint> many;
    // 255 points 100 units apart along one row, the count at which no more points are taken.
    for (std::int32_t i = 0; i < 255; ++i) many.push_back({100800 + i * 100, 100800});
    auto full = TCurveLineObject::CreateStyled(nullptr);
    full->Points = many;
    full->UpdateBoundsFromPoints();
    TBaseObject& crowded = Add(std::move(full));
    crowded.Selected = true;
    form.EditorDocument().SetActiveObject(&crowded);
    form.EditorDocument().RecordChange("add");
    now += 1000;
    form.View().Flush();
    // Two pixels right of the last point, still close enough to grab its handle, number 255.
    const QPoint last = At(many.back()) + QPoint(2, 0);
    Send(QEvent::MouseButtonPress, last, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(form.Tools().Edit().DragHandle(), 255);
    QString message;
    // Reads the message and closes it with its first button.
    test::WhenModal<TMessageDialog>([&message](TMessageDialog* box) {
        message = box->TextLabel()->toPlainText();
        box->ButtonWidgets()[0]->click();
    });
    leftRight(last);
    Send(QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(message, "No more points allowed.");
    // The points are unchanged, and the latest step is still the addition.
    EXPECT_EQ(dynamic_cast<TCurveLineObject&>(crowded).Points, many);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo add");
}

// A closed chain of four straight lines around (x, y) - (x + 25200, y + 25200).
void AddSquareOfLines(TDiagramLayer& layer, std::int32_t x, std::int32_t y) {
    // Four corners clockwise; (i + 1) % 4 takes the last line back to the first corner, closing
    // the chain.
    const TPoint corners[] = {{x, y}, {x + 25200, y}, {x + 25200, y + 25200}, {x, y + 25200}};
    for (int i = 0; i < 4; ++i) {
        auto line = TStraightLineObject::CreateStyled(nullptr);
        line->P1 = corners[i];
        line->P2 = corners[(i + 1) % 4];
        // Every line is selected, so grouping them needs no further selection.
        line->Selected = true;
        layer.Add(std::move(line));
    }
}

std::unique_ptr<TCurveLineObject> Curve(std::vector<TPoint> points, std::uint8_t type) {
    auto curve = TCurveLineObject::CreateStyled(nullptr);
    curve->Points = std::move(points);
    curve->CurveType = type;
    // Bounds are recomputed from the new points.
    curve->UpdateBoundsFromPoints();
    return curve;
}

// Zoom, draw, curve points and the turning handle have pointers of their own, drawn at the
// screen's pixel ratio.
TEST_F(CanvasTest, ToolsAndHandlesHaveTheirOwnPointers) {
    TMainForm& form = Open();
    QWidget& area = *form.View().DrawingArea();
    const qreal ratio = area.devicePixelRatioF();
    // Two pointers count as the same only if both are bitmap cursors with equal images and equal
    // hot spots.
    const auto same = [](const QCursor& a, const QCursor& b) {
        return a.shape() == Qt::BitmapCursor && b.shape() == Qt::BitmapCursor &&
               a.pixmap().toImage() == b.pixmap().toImage() && a.hotSpot() == b.hotSpot();
    };
    form.Action("ZoomAction")->trigger();
    EXPECT_TRUE(same(area.cursor(), ToolPointer(TToolPointer::Zoom, ratio)));
    form.Action("DrawRectangleAction")->trigger();
    EXPECT_TRUE(same(area.cursor(), ToolPointer(TToolPointer::Draw, ratio)));
    form.Action("MouseEditAction")->trigger();
    EXPECT_EQ(area.cursor().shape(), Qt::ArrowCursor);

    // A curve of two points, made active so its point handles are drawn.
    TBaseObject& curve = Add(Curve({{25200, 25200}, {75600, 50400}}, ctLineSegments));
    form.EditorDocument().SetActiveObject(&curve);
    form.View().Flush();
    // Hovering over the second point shows the curve-point pointer.
    Send(QEvent::MouseMove, At({75600, 50400}), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(same(area.cursor(), ToolPointer(TToolPointer::CurvePoint, ratio)));

    // Each pointer distinct, and at twice the ratio drawn at twice the pixels.
    std::vector<QImage> pictures;
    for (TToolPointer shape : {TToolPointer::Zoom, TToolPointer::Draw, TToolPointer::CurvePoint, TToolPointer::Rotate}) {
        // At ratio 2.0 each pointer is 64 by 64 pixels, i.e. 32 logical pixels.
        const QCursor pointer = ToolPointer(shape, 2.0);
        const QPixmap pixmap = pointer.pixmap();
        EXPECT_EQ(pixmap.size(), QSize(64, 64));
        EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(pointer.hotSpot()));
        const QImage picture = pixmap.toImage();
        // The top-left pixel is transparent.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
        // Compared with every pointer before it, so the four must all differ.
        for (const QImage& other : pictures) EXPECT_NE(picture, other);
        pictures.push_back(picture);
    }
}

TEST_F(CanvasTest, ConvertToPolygonTakesClosedCurvesAndGroupsOfLines) {
    TMainForm& form = Open();
    // A closed square path: the last point repeats the first.
    const std::vector<TPoint> square{{100800, 25200}, {126000, 25200}, {126000, 50400}, {100800, 50400}, {100800, 25200}};
    // A small rectangle left unselected, to check conversion passes over it.
    Add(Rectangle({0, 0, 2520, 2520}));
    TBaseObject& curve = Add(Curve(square, ctLineSegments));
    AddSquareOfLines(Layer(), 25200, 25200);
    // With the last line active and all four lines selected, Group makes one group of them.
    form.EditorDocument().SetActiveObject(&Layer().Object(Layer().Count() - 1));
    Run("GroupAction");
    ASSERT_EQ(Layer().Count(), 3);
    // The curve and the group are now both selected, and the curve is active.
    curve.Selected = true;
    form.EditorDocument().SetActiveObject(&curve);
    QApplication::processEvents();
    // Checked after the idle update, since enabling the command depends on the selection.
    EXPECT_TRUE(form.Action("MakePolygonAction")->isEnabled());
    const int steps = form.EditorDocument().UndoList().UndoCount();

    Run("MakePolygonAction");
    EXPECT_EQ(Layer().Object(0).ObjectKind(), 2);
    auto* fromCurve = dynamic_cast<TPolygonObject*>(&Layer().Object(1));
    auto* fromLines = dynamic_cast<TPolygonObject*>(&Layer().Object(2));
    ASSERT_TRUE(fromCurve && fromLines);
    EXPECT_EQ(fromCurve->GetPositionRect(), (TRect{100800, 25200, 126000, 50400}));
    // Five path points, the last a repeat, give a polygon with four link points.
    EXPECT_EQ(fromCurve->LinkPoints.size(), 4u);
    EXPECT_EQ(fromLines->GetPositionRect(), (TRect{25200, 25200, 50400, 50400}));
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(form.EditorDocument().ActiveObject(), fromCurve);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps + 1);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo Convert to polygon");
    // One undo restores both: the curve (kind 11) and the group of lines (kind 8).
    form.EditorDocument().Undo();
    EXPECT_EQ(Layer().Object(1).ObjectKind(), 11);
    EXPECT_EQ(Layer().Object(2).ObjectKind(), 8);
}

TEST_F(CanvasTest, ConvertToPolygonKeepsAndRecordsWhatWasConvertedBeforeAFailure) {
    TMainForm& form = Open();
    // Closed because the last point repeats the first.
    const std::vector<TPoint> closed{{0, 0}, {25200, 0}, {25200, 25200}, {0, 25200}, {0, 0}};
    Add(Curve(closed, ctLineSegments)).Selected = true;
    // The second curve's last point is not its first, so its conversion fails.
    Add(Curve({{50400, 0}, {75600, 0}, {75600, 25200}, {50400, 25200}}, ctLineSegments)).Selected = true;
    form.EditorDocument().RecordChange("add");
    form.EditorDocument().SetActiveObject(&Layer().Object(1));
    const int steps = form.EditorDocument().UndoList().UndoCount();
    QString message;
    test::WhenModal<TMessageDialog>([&message](TMessageDialog* box) {
        message = box->TextLabel()->toPlainText();
        box->ButtonWidgets()[0]->click();
    });
    Run("MakePolygonAction");
    // The failure shows this message, but the first curve is already a polygon (kind 9) and stays
    // one.
    EXPECT_EQ(message, "Curve must be closed Catmull-Rom spline or line segments.");
    EXPECT_EQ(Layer().Object(0).ObjectKind(), 9);
    EXPECT_EQ(Layer().Object(1).ObjectKind(), 11);
    // The kept conversion can be undone and is counted as a change.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps + 1);
    form.EditorDocument().Undo();
    EXPECT_EQ(Layer().Object(0).ObjectKind(), 11);
}

TEST_F(CanvasTest, GroupAndUngroupAreOneStepEachAndKeepLinksAmongTheMembers) {
    struct Case {
        bool Links;
        bool Anchors;
    };
    TMainForm& form = Open();
    // First with group link points and anchors on, then with both off.
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.Links);
        form.EditorDocument().SetActiveObject(nullptr);
        Layer().Clear();
        form.Options().DefaultGroupLinks = c.Links;
        form.Options().DefaultGroupAnchors = c.Anchors;
        TBaseObject& a = Add(Rectangle({25200, 25200, 50400, 50400}));
        TBaseObject& b = Add(Rectangle({75600, 25200, 100800, 50400}));
        TBaseObject& outside = Add(Rectangle({25200, 100800, 50400, 126000}));
        auto& inner = static_cast<TBaseConnectorObject&>(Add(TConnectorObject::CreateStyled(nullptr)));
        auto& toOutside = static_cast<TBaseConnectorObject&>(Add(TConnectorObject::CreateStyled(nullptr)));
        // inner links a and b, both grouped below; toOutside links a to a box left out of the
        // group.
        inner.AttachEnd(1, a, 3);
        inner.AttachEnd(2, b, 2);
        toOutside.AttachEnd(1, a, 1);
        toOutside.AttachEnd(2, outside, 0);
        form.EditorDocument().RecordChange("add");
        // One selected object: nothing happens, although the command is enabled.
        form.EditorDocument().SetActiveObject(&a);
        Run("GroupAction");
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo add");
        a.Selected = b.Selected = inner.Selected = true;
        Run("GroupAction");

        // outside, toOutside and the new group remain, with the group last at index 2.
        ASSERT_EQ(Layer().Count(), 3);
        auto* group = dynamic_cast<TGroupObject*>(&Layer().Object(2));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(form.EditorDocument().ActiveObject(), group);
        EXPECT_TRUE(group->Selected);
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo Group");
        const TBaseObjectList& members = group->MemberList();
        ASSERT_EQ(members.Count(), 3);
        // The members keep layer order a, b, inner, and the copied connector links the copies of a
        // and b.
        auto& copy = dynamic_cast<TBaseConnectorObject&>(members.Object(2));
        EXPECT_EQ(copy.EndLink(1).Object, &members.Object(0));
        EXPECT_EQ(copy.EndLink(2).Object, &members.Object(1));
        // The link to the object left outside came off with the original.
        EXPECT_FALSE(toOutside.EndLink(1).Attached());
        EXPECT_EQ(toOutside.EndLink(2).Object, &outside);
        EXPECT_EQ(group->LinkPoints.size(), c.Links ? 4u : 0u);
        // Each member's anchors come from the anchors option: 48 when it is set, 0 when it is not.
        EXPECT_EQ(members.Object(0).Anchors, c.Anchors ? 48 : 0);

        // Dragging the group drags its members and their connector.
        const TPoint start = copy.P1;
        // A drag on a's old spot grabs the group and moves it 48 pixels down.
        Drag(At({37800, 37800}), At({37800, 37800}) + QPoint(0, 48));
        EXPECT_GT(copy.P1.Y, start.Y);
        EXPECT_EQ(copy.P1, members.Object(0).LinkPointPosition(3));
        // Links toOutside to the group's link point 3, only when the group has link points.
        if (c.Links) toOutside.AttachEnd(1, *group, 3);

        Run("UngroupAction");
        // Ungroup returns a, b and inner at 2, 3 and 4, all selected, with the connector active.
        ASSERT_EQ(Layer().Count(), 5);
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo Ungroup");
        EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true, true, true}));
        EXPECT_EQ(form.EditorDocument().ActiveObject(), &Layer().Object(4));
        auto& back = dynamic_cast<TBaseConnectorObject&>(Layer().Object(4));
        EXPECT_EQ(back.EndLink(1).Object, &Layer().Object(2));
        EXPECT_EQ(back.EndLink(2).Object, &Layer().Object(3));
        // The connector's stored index follows the new layer position of a.
        EXPECT_EQ(back.EndLink(1).ObjectIndex, 2);
        // After ungrouping, the end that was linked to the group is detached.
        EXPECT_FALSE(toOutside.EndLink(1).Attached());
        // One undo brings the group back.
        form.EditorDocument().Undo();
        ASSERT_EQ(Layer().Count(), 3);
        EXPECT_EQ(Layer().Object(2).ObjectKind(), 8);
    }
}

TEST_F(CanvasTest, UngroupHandsBackInnerGroupsWhole) {
    TMainForm& form = Open();
    // The first group is two rectangles, made active through the second.
    Add(Rectangle({25200, 25200, 50400, 50400})).Selected = true;
    form.EditorDocument().SetActiveObject(&Add(Rectangle({75600, 25200, 100800, 50400})));
    Run("GroupAction");
    form.EditorDocument().SetActiveObject(&Add(Rectangle({25200, 75600, 50400, 100800})));
    Run("GroupAction");
    ASSERT_EQ(Layer().Count(), 1);
    // Ungrouping the outer group gives back the inner group whole (kind 8) and the third rectangle
    // (kind 2).
    Run("UngroupAction");
    ASSERT_EQ(Layer().Count(), 2);
    EXPECT_EQ(Layer().Object(0).ObjectKind(), 8);
    EXPECT_EQ(Layer().Object(1).ObjectKind(), 2);
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &Layer().Object(1));
}

// A 40 x 20 metafile: red left half, white right half.
std::shared_ptr<const TMetafileBytes> HalfRedMetafile() {
    // 40 by 20 units; only the left 20 by 20 is filled.
    TMetafileRecorder recorder(40, 20);
    recorder.Brush = {TBrushStyle::Solid, clRed};
    recorder.FillRect({0, 0, 20, 20});
    return std::make_shared<const TMetafileBytes>(recorder.Finish());
}

TEST_F(CanvasTest, RotationHandleTurnsThePictureAsThePointerMovesAndRecordsOneStep) {
    TMainForm& form = Open();
    auto picture = TMetafileObject::CreateMetafile(HalfRedMetafile());
    picture->P1 = {50400, 50400};
    // Twice as wide as high, like the metafile, centred on (100800, 75600).
    picture->P2 = {151200, 100800};
    auto& metafile = static_cast<TMetafileObject&>(Add(std::move(picture)));
    form.EditorDocument().RecordChange("add");
    const TPoint centre{100800, 75600};
    // The click selects the picture, and the flush draws its rotation handle.
    Click(At({75600, 62000}));
    form.View().Flush();
    // The handle offset has a value only once the handle is drawn.
    ASSERT_FALSE(std::isnan(metafile.HandleOffset.X));
    const TPoint handle{centre.X + Round(metafile.HandleOffset.X), centre.Y + Round(metafile.HandleOffset.Y)};
    // The handle's distance from the centre, taken as minus the offset's Y.
    const std::int32_t reach = -Round(metafile.HandleOffset.Y);
    const int steps = form.EditorDocument().UndoList().UndoCount();
    // Paints, then reads the back buffer at a document point, without alpha.
    auto colourAt = [&](TPoint p) {
        form.View().Flush();
        const TPoint q = form.View().Context().MapPoint(p);
        return form.View().DrawingArea()->BackBuffer().pixel(q.X, q.Y) & 0xFFFFFF;
    };
    // Before any turn, the left half is red.
    EXPECT_EQ(colourAt({centre.X - 30000, centre.Y}), 0xFF0000u);

    Send(QEvent::MouseButtonPress, At(handle), Qt::LeftButton, Qt::LeftButton);
    // Handle 9 is the rotation handle.
    ASSERT_EQ(form.Tools().Edit().DragHandle(), 9);
    // The pointer at the handle's distance right of the centre, a quarter turn from it.
    Send(QEvent::MouseMove, At({centre.X + reach, centre.Y}), Qt::NoButton, Qt::LeftButton);
    // Drawn turned a quarter clockwise while the button is still down: red at the top.
    EXPECT_NEAR(metafile.RotationAngle, std::numbers::pi / 2, 0.05);
    EXPECT_EQ(colourAt({centre.X, centre.Y - 15000}), 0xFF0000u);
    EXPECT_NE(colourAt({centre.X, centre.Y + 15000}), 0xFF0000u);
    EXPECT_NE(colourAt({centre.X - 30000, centre.Y}), 0xFF0000u);
    // Turning shows while the button is held but records nothing until the release.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps);
    // Below the centre: half a turn, with the red half now on the right.
    Send(QEvent::MouseMove, At({centre.X, centre.Y + reach}), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(colourAt({centre.X + 30000, centre.Y}), 0xFF0000u);
    Send(QEvent::MouseButtonRelease, At({centre.X, centre.Y + reach}), Qt::LeftButton, Qt::NoButton);

    EXPECT_NEAR(metafile.RotationAngle, std::numbers::pi, 0.05);
    // Rotation leaves the position rectangle where it was.
    EXPECT_EQ(metafile.GetPositionRect(), (TRect{50400, 50400, 151200, 100800}));
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps + 1);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo move");
    // One step, which undo takes back to angle 0.
    form.EditorDocument().Undo();
    EXPECT_EQ(static_cast<TMetafileObject&>(Layer().Object(0)).RotationAngle, 0);
}

TEST_F(CanvasTest, TheWheelActsAnywhereOverTheWindow) {
    TMainForm& form = Open();
    // A wheel event at a widget pixel, with any delta and modifiers.
    auto wheel = [&](QWidget* widget, QPoint at, QPoint delta, Qt::KeyboardModifiers modifiers = None) {
        QWheelEvent event(QPointF(at), widget->mapToGlobal(QPointF(at)), {}, delta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    };
    auto* palette = form.findChild<QScrollArea*>();
    ASSERT_NE(palette, nullptr);
    // A tall palette, so its scroll area can scroll.
    palette->widget()->setMinimumHeight(5000);
    QApplication::processEvents();
    QScrollBar* paletteBar = palette->verticalScrollBar();
    QScrollBar* areaBar = form.View().VertScrollBar();

    struct Case {
        const char* Where;
        QWidget* Widget;
        QPoint Delta;
        // Expected change of the drawing area's vertical scroll: one notch of 120 moves 60 pixels.
        int Area;     // scroll of the drawing area
        int Palette;  // scroll of the palette
    };
    const Case cases[] = {
        {"drawing area", form.View().DrawingArea(), {0, -120}, 60, 0},
        {"its horizontal scroll bar", form.View().HorzScrollBar(), {0, -120}, 60, 0},
        {"status bar", form.StatusPanel(0), {0, -120}, 60, 0},
        {"palette", palette->viewport(), {0, -120}, 0, 60},
        {"palette's status panel", form.StatusPanel(3), {0, 120}, 0, -60},
        {"horizontal wheel", form.View().DrawingArea(), {-120, 0}, 0, 0},
    };
    // The palette starts at 200, so it can scroll up as well as down.
    paletteBar->setValue(200);
    areaBar->setValue(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where);
        const int area = areaBar->value(), onPalette = paletteBar->value();
        // No case may scroll across, not even the horizontal wheel.
        const int across = form.View().HorzScrollBar()->value();
        // Each event lands 3 pixels from the widget's top-right corner.
        wheel(c.Widget, QPoint(c.Widget->width() - 3, 3), c.Delta);
        EXPECT_EQ(areaBar->value(), area + c.Area);
        EXPECT_EQ(paletteBar->value(), onPalette + c.Palette);
        EXPECT_EQ(form.View().HorzScrollBar()->value(), across);
    }

    // Ctrl zooms from anywhere below the toolbar, once per notch of fine deltas.
    const double zoom = form.View().Zoom();
    // Four Ctrl deltas of 30 over the palette make one notch: the zoom doubles.
    for (int i = 0; i < 4; ++i) wheel(palette->viewport(), QPoint(3, 3), {0, 30}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form.View().Zoom(), zoom * 2);
    // Turning back starts a new sum.
    wheel(form.View().DrawingArea(), QPoint(3, 3), {0, 60}, Qt::ControlModifier);
    wheel(form.View().DrawingArea(), QPoint(3, 3), {0, -120}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form.View().Zoom(), zoom);

    // While the object tree has the focus the wheel is left to it.
    form.activateWindow();
    // While the object tree holds focus, the wheel over the area scrolls nothing.
    form.TreePanel()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(form.TreePanel()->hasFocus());
    const int area = areaBar->value();
    wheel(form.View().DrawingArea(), QPoint(3, 3), {0, -120});
    EXPECT_EQ(areaBar->value(), area);
    form.setFocus();

    // Over the zoom box and the Zoom tool the box steps through its items.
    QComboBox* box = form.ZoomBox();
    // From 100%, one notch down picks the next item, 150%, and applies it.
    box->setEditText("100%");
    wheel(box, QPoint(3, 3), {0, -120});
    EXPECT_EQ(box->currentText(), "150%");
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 1.5);
    auto* toolbar = form.findChild<QToolBar*>("Toolbar");
    QWidget* zoomTool = toolbar->widgetForAction(form.Action("ZoomAction"));
    // Two notches up over the Zoom tool step back through 100% to 75%.
    wheel(zoomTool, QPoint(3, 3), {0, 120});
    wheel(zoomTool, QPoint(3, 3), {0, 120});
    EXPECT_EQ(box->currentText(), "75%");
    EXPECT_DOUBLE_EQ(form.View().Zoom(), 0.75);

    // The colour buttons set no colour; the text colour and other buttons do nothing.
    TBaseObject& r = Add(Rectangle({25200, 25200, 50400, 50400}));
    r.Selected = true;
    form.EditorDocument().SetActiveObject(&r);
    const int steps = form.EditorDocument().UndoList().UndoCount();
    // Only the line-colour button changes the object, setting no colour in one step; the
    // text-colour and Undo buttons change nothing.
    for (const char* name : {"TextColorAction", "UndoAction", "LineColorAction"})
        wheel(toolbar->widgetForAction(form.Action(name)), QPoint(3, 3), {0, 120});
    EXPECT_EQ(r.GetProperty(piLineColor).AsInt(), clNoColor);
    EXPECT_NE(r.GetProperty(piTextColor).AsInt(), clNoColor);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps + 1);
}

TEST_F(CanvasTest, CtrlShiftArrowsNudgeLikeCtrlAltArrows) {
    TMainForm& form = Open();
    // The edit tool's status tip names both forms of the fine nudge.
    const QString hint = form.Action("MouseEditAction")->statusTip();
    EXPECT_TRUE(hint.contains("Ctrl+Alt+arrows") && hint.contains("Ctrl+Shift+arrows")) << hint.toStdString();
    TBaseObject& r = Add(Rectangle({25200, 25200, 50400, 50400}));
    Click(At({37800, 37800}));
    // One screen pixel in document units, the inverse of the horizontal scale, rounded.
    const std::int32_t pixel = Round(1 / form.View().Context().ScaleX);
    for (Qt::KeyboardModifiers fine : {Qt::AltModifier, Qt::ShiftModifier}) {
        const TPoint before = r.P1;
        // Ctrl with Alt, then Ctrl with Shift, each moves one pixel left.
        QTest::keyClick(&form, Qt::Key_Left, Qt::ControlModifier | fine);
        QTest::keyRelease(&form, Qt::Key_Control);
        EXPECT_EQ(r.P1, (TPoint{before.X - pixel, before.Y}));
    }
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo move");
}
TEST_F(CanvasTest, ConvertToMetafileKeepsOneNameAndGrowsTheDrawnBounds) {
    TMainForm& form = Open();
    TBaseObject& logo = Add(Rectangle({25200, 25200, 75600, 50400}));
    logo.Name = "Logo";
    logo.SetProperty(piFillColor, TPropertyValue(std::int32_t(clRed)));
    // The bounds as drawn, taken before the conversion replaces the rectangle.
    const TRect drawn = logo.GetBounds();
    form.EditorDocument().RecordChange("add");
    form.EditorDocument().SetActiveObject(&logo);
    Run("MakeMetafileAction");
    ASSERT_EQ(Layer().Count(), 1);
    auto* picture = dynamic_cast<TMetafileObject*>(&Layer().Object(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Name, "Logo");
    // One 1200 dpi pixel is 64008 / 1200 = 53.34 units, so each edge grows by 53.
    EXPECT_EQ(picture->P1, (TPoint{drawn.Left - 53, drawn.Top - 53}));
    EXPECT_EQ(picture->P2, (TPoint{drawn.Right + 53, drawn.Bottom + 53}));
    EXPECT_EQ(form.EditorDocument().ActiveObject(), picture);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo Convert to metafile");

    // At 1200 dpi with a pixel of border all round; the rectangle's fill inside it.
    const TMetafileBytes& bytes = *picture->Metafile;
    const TMetafileHeader header = ReadMetafileHeader(bytes);
    EXPECT_EQ(header.Format, TMetafileFormat::Enhanced);
    // Pixels per unit at 1200 dpi, with 64008 units per inch.
    const double scale = 1200.0 / 64008;
    const TSize size = MetafilePixelSize(header, 1200);
    // The drawn size in pixels plus one border pixel each side. A width of 51066 units gives
    // Round(957.37) + 2 = 959.
    EXPECT_EQ(size, (TSize{Round((drawn.Right - drawn.Left) * scale) + 2, Round((drawn.Bottom - drawn.Top) * scale) + 2}));
    // Played into a white image, the same size as the metafile.
    QImage played(size.cx, size.cy, QImage::Format_RGB32);
    played.fill(Qt::white);
    {
        TQImageCanvas canvas(played);
        EXPECT_TRUE(PlayMetafile(canvas, bytes, {0, 0, size.cx, size.cy}).Complete);
    }
    // The centre shows the red fill, the corner the white border, and 4 pixels in the black
    // outline.
    EXPECT_EQ(played.pixel(size.cx / 2, size.cy / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(played.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(played.pixel(4, size.cy / 2) & 0xFFFFFF, 0u);  // the outline

    // A metafile alone is left as it is; several objects lose their names.
    const int steps = form.EditorDocument().UndoList().UndoCount();
    // Converting a metafile alone records no step and keeps the same object.
    Run("MakeMetafileAction");
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps);
    EXPECT_EQ(&Layer().Object(0), picture);
    Add(Rectangle({100800, 25200, 126000, 50400}));
    form.EditorDocument().RecordChange("add");
    form.Action("SelectAllAction")->trigger();
    // Two objects convert into one metafile named "Metafile", which one undo splits back into two.
    Run("MakeMetafileAction");
    ASSERT_EQ(Layer().Count(), 1);
    EXPECT_EQ(Layer().Object(0).Name, "Metafile");
    form.EditorDocument().Undo();
    EXPECT_EQ(Layer().Count(), 2);
}

// Records what would have gone to the desktop's handlers.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL the desktop services handed to this object, in order.
    QList<QUrl> Urls;
public slots:
    // Named as a slot, so QDesktopServices::setUrlHandler can call it by name.
    void Open(const QUrl& url) { Urls << url; }
};

TEST_F(CanvasTest, LinksThatLeaveTheProgramAskFirst) {
    const QString plan = WriteDocument("plan.qyd");
    const QString other = WriteDocument("other plan.qyd");
    // All three files hold the same shell text, so only their names and extensions tell them
    // apart.
    for (const char* name : {"payload.sh", "launcher.desktop", "picture.png"}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    // Button indices in the message dialog: 0 answers Yes, 1 answers No.
    enum { Yes = 0, No = 1 };
    TUrlCatcher catcher;
    const QStringList schemes = {"http", "https", "mailto", "file", "smb", "javascript"};
    // Every scheme the cases use goes to the catcher, so the test can see what was handed on.
    for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    // Opened reaches a handler, Declined is a No to the question, Refused is turned away with a
    // message, Missing is a local file that does not exist.
    enum TOutcome { Opened, Declined, Refused, Missing };
    const QString picture = QUrl::fromLocalFile(Path("picture.png")).toString();
    const struct Case {
        QString Target;
        int Answer;    // to the question, if one comes
        bool Asked;
        TOutcome Outcome;
        QString Shown;  // in the question or message: the full target
        QString Url;    // what the handler gets
    } cases[] = {
        {"https://example.org/a?b=1#c", Yes, true, Opened, "https://example.org/a?b=1#c", "https://example.org/a?b=1#c"},
        {"https://example.org/a?b=1#c", No, true, Declined, "https://example.org/a?b=1#c", ""},
        {"mailto:someone@example.org", Yes, true, Opened, "mailto:someone@example.org", "mailto:someone@example.org"},
        {"picture.png", Yes, true, Opened, Path("picture.png"), picture},
        {"other plan.qyd", Yes, false, Opened, "", QUrl::fromLocalFile(other).toString()},
        {"smb://server/share", Yes, false, Refused, "smb://server/share", ""},
        {"javascript:alert(1)", Yes, false, Refused, "javascript:alert(1)", ""},
        {"payload.sh", Yes, false, Refused, Path("payload.sh"), ""},
        {QUrl::fromLocalFile(Path("payload.sh")).toString(), Yes, false, Refused, Path("payload.sh"), ""},
        {"launcher.desktop", Yes, false, Refused, Path("launcher.desktop"), ""},
        {"absent.png", Yes, false, Missing, Path("absent.png"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        TMainForm& form = Start({plan});
        form.resize(900, 700);
        QApplication::processEvents();
        // Text with a link code followed by the target, as in the page-link test.
        auto text = TTextObject::CreateText("Go \\A" + c.Target.toStdString());
        text->P1 = {25200, 100800};
        text->P2 = {75600, 126000};
        form.EditorDocument().GetActiveLayer().Add(std::move(text));
        form.View().Invalidate();
        const QPoint at = At({50400, 113400});
        Click(at);
        catcher.Urls.clear();
        QStringList texts;
        QTimer answering;
        const int answer = c.Asked ? c.Answer : 0;
        // Every 5 ms, any visible modal message dialog is recorded and closed with the answer. The
        // first button is used when no question is expected, so a message is closed too.
        QObject::connect(&answering, &QTimer::timeout, [&texts, answer] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<TMessageDialog*>(window); box && box->isVisible() && box->isModal()) {
                    texts << box->TextLabel()->text();
                    QTest::mouseClick(box->ButtonWidgets()[size_t(answer)], Qt::LeftButton);
                }
        });
        answering.start(5);
        // The double click runs the link, and the timer answers any dialog it opens.
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        answering.stop();
        // A document link opens with no dialog at all.
        if (c.Outcome == Opened && !c.Asked) {
            EXPECT_EQ(texts.size(), 0);
        } else {
            // Otherwise exactly one dialog appears, naming the full target, and a question also
            // names Open.
            ASSERT_EQ(texts.size(), 1);
            EXPECT_TRUE(texts[0].contains(c.Shown)) << texts[0].toStdString();
            if (c.Asked) {
                EXPECT_TRUE(texts[0].contains("Open")) << texts[0].toStdString();
            }
        }
        // The handler gets a URL only where the case expects one, and then exactly that URL.
        EXPECT_EQ(catcher.Urls.size(), c.Url.isEmpty() ? 0 : 1);
        if (!c.Url.isEmpty() && !catcher.Urls.isEmpty()) {
            EXPECT_EQ(catcher.Urls[0].toString(), c.Url);
        }
        form.EditorDocument().SetModifiedCount(0);
        form_.reset();
    }
    // The handlers are removed once all cases have run.
    for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace quillary

#include "CanvasTest.moc"
