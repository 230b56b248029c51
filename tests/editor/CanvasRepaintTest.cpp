// Partial repaints of the drawing area give the same back buffer and hit bitmap as a full
// repaint after the same changes.
#include <QComboBox>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "editor/DrawingArea.h"
#include "objects/Connectors.h"
#include "objects/TextObject.h"
#include "render/HitCanvas.h"

namespace quillary {
namespace {

// Factor from millimetres to document units; the 5 * Mm grid and every position in this file are
// written in it.
constexpr std::int32_t Mm = 2520;

// One snapshot of the drawing area: the back-buffer pixels, and the hit bitmap read row by row
// into Hits, so two snapshots compare element by element.
struct TPicture {
    QImage Pixels;
    std::vector<THit> Hits;
};

// OpenDiagram builds the scene and wraps the area's Render to count partial repaints. Send, Drag
// and Hold flush after each event, so every step is painted before the next one.
// ExpectSameAsFullRepaint first takes the state left by those partial repaints, then forces a full
// repaint and compares the two.
class CanvasRepaintTest : public MainFormTest {
public:
    // Shadows, grid and link points on; rectangles with text in a row, one with text running
    // out of its box, an ellipse and a text, connectors from the first rectangle to the others
    // and one from a connector's end, and a lone rectangle.
    TMainForm& OpenDiagram() {
        TMainForm& form = Start();
        // A fixed window size keeps the buffer and hit-bitmap dimensions the same for the partial
        // and the full picture.
        form.resize(900, 700);
        QApplication::processEvents();
        form.Options().GridX = form.Options().GridY = 5 * Mm;
        form.Options().ShowGrid = true;
        form.EditorDocument().Document().ObjectShadows = true;
        // Small enough that the damage of a change leaves most of the area alone.
        form.ZoomBox()->setEditText("40");
        form.ApplyZoomBox();
        TDiagramLayer& layer = form.EditorDocument().GetActiveLayer();
        // Six boxes in alternating rows. i = 0 spans 10..30 mm across and 20..34 mm down; i = 1
        // spans 40..60 across and 32..46 down, 12 mm lower. Object indices are 0..5.
        for (int i = 0; i < 6; ++i) {
            auto box = Rectangle({(10 + 30 * i) * Mm, (20 + 12 * (i % 2)) * Mm, (30 + 30 * i) * Mm, (34 + 12 * (i % 2)) * Mm});
            // Box 3 gets the overwide text, whose drawing reaches past the box's own damage
            // rectangle.
            box->SetText(i == 3 ? "A text much wider than its box, running out on both sides" : "Box " + std::to_string(i));
            layer.Add(std::move(box));
        }
        // The ellipse becomes object 6 and the text object 7.
        auto ellipse = TEllipseObject::CreateStyled(nullptr);
        ellipse->P1 = {40 * Mm, 70 * Mm};
        ellipse->P2 = {70 * Mm, 90 * Mm};
        layer.Add(std::move(ellipse));
        auto text = TTextObject::CreateStyled(nullptr);
        text->P1 = {90 * Mm, 70 * Mm};
        text->P2 = {120 * Mm, 80 * Mm};
        text->SetText("Free text");
        layer.Add(std::move(text));
        TBaseObject& first = layer.Object(0);
        // The connectors become objects 8..13. End 1 goes to a link point of box 0 chosen by k
        // modulo that box's link-point count; end 2 goes to link point 0 of objects 1..6, the last
        // of which is the ellipse.
        for (int k = 1; k <= 6; ++k) {
            auto line = TConnectorObject::CreateStyled(nullptr);
            // The reference is taken before the move into the layer, so it still names the
            // connector once the layer holds it.
            TConnectorObject& connector = *line;
            layer.Add(std::move(line));
            connector.AttachEnd(1, first, k % int(first.LinkPoints.size()));
            connector.AttachEnd(2, layer.Object(k), 0);
        }
        // Object 14, whose start sits on link point 1 of object 9 (the connector to box 2), so it
        // moves whenever that connector moves.
        auto chained = TConnectorObject::CreateStyled(nullptr);
        TConnectorObject& tail = *chained;
        layer.Add(std::move(chained));
        tail.AttachEnd(1, layer.Object(9), 1);
        tail.P2 = {150 * Mm, 110 * Mm};
        // Object 15, linked to nothing; the "lone box" case drags it.
        layer.Add(Rectangle({160 * Mm, 70 * Mm, 175 * Mm, 80 * Mm}));
        // A full repaint before the counting wrapper is installed, so every case starts from a
        // complete picture.
        form.View().Invalidate();
        form.View().Flush();
        TDrawingArea& area = *form.View().DrawingArea();
        // Captures the current Render by value and puts a counter in front of it. Any call whose
        // part is smaller than the whole buffer is counted, then drawing goes on unchanged.
        area.Render = [this, render = area.Render](QImage& buffer, const QRect& part) {
            if (part != buffer.rect()) ++partialRepaints_;
            render(buffer, part);
        };
        return form;
    }
    QPoint At(TPoint p) const {
        // Maps through the view's current zoom and scroll, so a point is valid only until the next
        // zoom or scroll.
        const TPoint q = form_->View().Context().MapPoint(p);
        return {q.X, q.Y};
    }
    QPoint Corner(int i) const { return At(form_->EditorDocument().GetActiveLayer().Object(i).P2); }
    // A point inside object i away from its handles and the connectors.
    QPoint Inside(int i) const {
        const TBaseObject& object = form_->EditorDocument().GetActiveLayer().Object(i);
        // 80% across and 40% down from P1. For box 0 (20 mm wide, 14 mm high) that is 16 mm right
        // of its left edge and 5.6 mm below its top.
        return At({object.P1.X + object.Width() * 8 / 10, object.P1.Y + object.Height() * 4 / 10});
    }
    // One mouse event and the repaint that follows it.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* area = form_->View().DrawingArea();
        // The global position is derived from the area, so the event looks as if it came from the
        // pointer over that spot.
        QMouseEvent event(type, QPointF(at), QPointF(area->mapToGlobal(at)), button, buttons, modifiers);
        QApplication::sendEvent(area, &event);
        form_->View().Flush();
    }
    // A press, moves through the steps, a release.
    void Drag(QPoint from, std::initializer_list<QPoint> steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Hold(from, steps, modifiers);
        Send(QEvent::MouseButtonRelease, held_, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // The same with the button still held: releasing a moved selection repaints everything.
    void Hold(QPoint from, std::initializer_list<QPoint> steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        // held_ is where the pointer is now. The steps are relative: from Inside(0), steps (3,2)
        // then (7,4) put the pointer at Inside(0) + (10,6).
        held_ = from;
        for (const QPoint step : steps) Send(QEvent::MouseMove, held_ += step, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    TPicture Picture() {
        // Flushes first, so any damage still pending is painted before the snapshot.
        form_->View().Flush();
        // A copy, because the full repaint that follows draws into the same back buffer.
        TPicture picture{form_->View().DrawingArea()->BackBuffer().copy(), {}};
        const THitBitmap& hits = *form_->View().HitBitmap();
        for (int y = 0; y < hits.Height(); ++y)
            for (int x = 0; x < hits.Width(); ++x) picture.Hits.push_back(hits.HitAt(x, y));
        return picture;
    }
    void ExpectSameAsFullRepaint() {
        // The partial picture must come first: Invalidate then throws away the incremental state
        // being checked.
        const TPicture partial = Picture();
        form_->View().Invalidate();
        const TPicture full = Picture();
        ASSERT_EQ(partial.Pixels.size(), full.Pixels.size());
        int differing = 0;
        QPoint firstDifference;
        for (int y = 0; y < full.Pixels.height(); ++y)
            for (int x = 0; x < full.Pixels.width(); ++x)
                if (partial.Pixels.pixel(x, y) != full.Pixels.pixel(x, y) && differing++ == 0) firstDifference = {x, y};
        EXPECT_EQ(differing, 0) << "first at " << firstDifference.x() << "," << firstDifference.y();
        std::size_t hitDifferences = 0;
        for (std::size_t i = 0; i < full.Hits.size(); ++i) hitDifferences += partial.Hits[i] == full.Hits[i] ? 0 : 1;
        EXPECT_EQ(hitDifferences, 0u);
    }

    // Reset per case after OpenDiagram, so it counts only repaints caused by the case's actions.
    int partialRepaints_ = 0;
    QPoint held_;
};

TEST_F(CanvasRepaintTest, PartialRepaintsEqualAFullRepaint) {
    struct Case {
        const char* Name;
        // An index into the layer as OpenDiagram builds it, e.g. 15 for the lone box.
        int Changed;   // the object that moves, or that the selection ends with
        bool Selects;  // the selection changes, nothing moves
        std::function<void(CanvasRepaintTest&)> Act;
    };
    const Case cases[] = {
        {"a box dragged with the connectors that follow it, off and on the grid", 0, false,
         [](CanvasRepaintTest& t) {
             // An Alt drag off the grid, released, then a plain drag on the grid held without
             // release. Release repaints everything, so only a held drag leaves partial repaints
             // to check.
             t.Drag(t.Inside(0), {{3, 2}, {7, 4}, {-16, 10}, {4, 200}, {2, -25}}, Qt::AltModifier);
             t.Hold(t.Inside(0), {{12, 12}, {13, -3}, {-2, 1}});
         }},
        {"a lone box dragged far in one move", 15, false,
         [](CanvasRepaintTest& t) { t.Hold(t.Inside(15), {{-3, 2}, {-150, 100}}, Qt::AltModifier); }},
        {"a corner handle dragged out and in", 2, false,
         [](CanvasRepaintTest& t) {
             // A drag with no steps is a click: it selects box 2 so its corner handle exists for
             // the next press.
             t.Drag(t.Inside(2), {});
             t.Hold(t.Corner(2), {{5, 3}, {16, 12}, {-28, -18}}, Qt::AltModifier);
         }},
        {"the text running out of its box and an ellipse dragged together", 3, false,
         [](CanvasRepaintTest& t) {
             // Box 3 clicked, then the ellipse (object 6) added with Shift, and the ellipse
             // dragged. Box 3's overwide text must move with it.
             t.Drag(t.Inside(3), {});
             t.Drag(t.Inside(6), {}, Qt::ShiftModifier);
             t.Hold(t.Inside(6), {{-4, 2}, {-20, 13}, {9, -32}}, Qt::AltModifier);
         }},
        {"a band selection, another band added with Shift, then a band alone", 15, true,
         [](CanvasRepaintTest& t) {
             // Bands starting on empty paper. The last one, without Shift, must end with the lone
             // box 15 selected.
             t.Drag(t.At({5 * Mm, 10 * Mm}), {{12, 8}, {48, 60}, {32, 4}});
             t.Drag(t.At({125 * Mm, 60 * Mm}), {{36, 36}}, Qt::ShiftModifier);
             t.Drag(t.At({155 * Mm, 65 * Mm}), {{40, 40}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh fixture and form for every case, so no case inherits another's document or
        // counter.
        TearDown();
        SetUp();
        OpenDiagram();
        partialRepaints_ = 0;
        const TBaseObject& changed = form_->EditorDocument().GetActiveLayer().Object(c.Changed);
        // Corners are copied now, since the object's own P1 and P2 change during the act.
        const TPoint p1 = changed.P1, p2 = changed.P2;
        c.Act(*this);
        // Checks that the act did what it was meant to, so the picture comparison is not made on
        // an unchanged scene.
        EXPECT_TRUE(c.Selects ? changed.Selected : !(changed.P1 == p1 && changed.P2 == p2));
        // Without at least one partial repaint the comparison would only set a full repaint
        // against another full repaint.
        EXPECT_GT(partialRepaints_, 0);
        ExpectSameAsFullRepaint();
    }
}

// Only what is drawn casts a shadow: not the layers above the edited one, nor the page's
// layers while the stencil is edited.
TEST_F(MainFormTest, HiddenLayersCastNoShadow) {
    TMainForm& form = StartEditing(Mm);
    TEditorDocument& doc = form.EditorDocument();
    TDiagramPage& page = doc.GetActivePage();
    while (page.Count() < 2) page.AddLayer(std::make_unique<TDiagramLayer>());
    page.Layer(1).Add(Rectangle({10 * Mm, 10 * Mm, 30 * Mm, 30 * Mm}));
    // Returns a full repaint of the back buffer with shadows on or off, copied so the next render
    // leaves it as it is.
    auto render = [&](bool shadows) {
        doc.Document().ObjectShadows = shadows;
        form.View().Invalidate();
        form.View().Flush();
        return form.View().DrawingArea()->BackBuffer().copy();
    };
    // 0 edits the layer below the rectangle's, and -1 the stencil. In both, the rectangle's layer
    // is not drawn, so shadows on or off must give the same image.
    for (const std::int32_t edited : {0, -1}) {
        SCOPED_TRACE(edited);
        doc.SetActiveLayer(edited);
        EXPECT_TRUE(render(true) == render(false));
    }
    // With layer 1 edited, the rectangle is drawn, and its shadow makes the two images differ.
    doc.SetActiveLayer(1);
    EXPECT_FALSE(render(true) == render(false));
    // Leaves shadows off for whatever runs after this test.
    doc.Document().ObjectShadows = false;
}

}  // namespace
}  // namespace quillary
