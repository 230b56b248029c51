// The link point editor: the list commands with scripted prompts, the sample's press and
// drag, the sample of thin and reversed objects, and the property editor's Edit button.
#include "editor/LinkEditorForm.h"

#include <cmath>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "document/DrawContext.h"
#include "editor/PropertyEditorForm.h"
#include "expr/InputValue.h"
#include "expr/ValueEdit.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"

namespace quillary {
namespace {

// Answers the next number prompt with `text`, or cancels it when none.
void AnswerPrompt(const char* text) {
    test::WhenModal<TInputValueDialog>([text](TInputValueDialog* prompt) {
        if (!text) {
            prompt->reject();
            return;
        }
        prompt->ValueEdit()->selectAll();
        QTest::keyClicks(prompt->ValueEdit(), text);
        prompt->accept();
    });
}

TEST(LinkEditorTest, TheListCommandsEditTheWorkingCopy) {
    const TLinkPointArray start = {{0, 0}, {1, 0.5}};
    TLinkEditorForm form(start, nullptr);
    EXPECT_EQ(form.PointList()->count(), 2);
    EXPECT_EQ(form.Selected(), 0);

    // Add with both questions confirmed appends the centre and selects it.
    AnswerPrompt("0.5");
    AnswerPrompt("0.5");
    form.AddPoint();
    ASSERT_EQ(form.Points().size(), 3u);
    EXPECT_EQ(form.Points()[2], (TFloatPoint{0.5, 0.5}));
    EXPECT_EQ(form.Selected(), 2);

    // Edit with the second question cancelled changes nothing.
    form.SetSelected(1);
    AnswerPrompt("0.25");
    AnswerPrompt(nullptr);
    form.EditPoint();
    EXPECT_EQ(form.Points()[1], (TFloatPoint{1, 0.5}));
    AnswerPrompt("1/4");
    AnswerPrompt("0.75");
    form.EditPoint();
    EXPECT_EQ(form.Points()[1], (TFloatPoint{0.25, 0.75}));
    EXPECT_EQ(form.PointList()->item(1)->text(),
              QLocale().toString(0.25, 'f', 4) + "  " + QLocale().toString(0.75, 'f', 4));

    // Move up keeps the moved point selected; Move down on the last does nothing.
    form.MovePoint(-1);
    EXPECT_EQ(form.Points()[0], (TFloatPoint{0.25, 0.75}));
    EXPECT_EQ(form.Selected(), 0);
    form.SetSelected(2);
    form.MovePoint(+1);
    EXPECT_EQ(form.Points()[2], (TFloatPoint{0.5, 0.5}));
    EXPECT_EQ(form.Selected(), 2);

    // Delete (also the key) removes the selected point; the selection stays at the last line.
    QTest::keyClick(form.PointList(), Qt::Key_Delete);
    ASSERT_EQ(form.Points().size(), 2u);
    EXPECT_EQ(form.Selected(), 1);
    form.DeletePoint();
    EXPECT_EQ(form.Points(), (TLinkPointArray{{0.25, 0.75}}));
}

TEST(LinkEditorTest, PressAndDragOnTheSamplePlaceTheSelectedPointWithinTheObject) {
    auto box = TRectangleObject::CreateStyled(nullptr);
    box->P2 = {25200, 25200};
    TLinkEditorForm form({{0.5, 0.5}}, box.get());
    QWidget* sample = form.Sample();
    ASSERT_EQ(sample->size(), QSize(61, 55));
    QTest::mousePress(sample, Qt::LeftButton, {}, {30, 27});
    EXPECT_EQ(form.Points()[0], (TFloatPoint{29.0 / 58, 26.0 / 52}));
    QMouseEvent drag(QEvent::MouseMove, QPointF(200, -40), QPointF(200, -40), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(sample, &drag);
    EXPECT_EQ(form.Points()[0], (TFloatPoint{1, 0}));
    QTest::mouseRelease(sample, Qt::LeftButton, {}, {200, -40});
    // Nothing selected: a press places nothing.
    form.SetSelected(-1);
    QTest::mousePress(sample, Qt::LeftButton, {}, {1, 1});
    EXPECT_EQ(form.Points()[0], (TFloatPoint{1, 0}));
    form.grab();
}

TEST(LinkEditorTest, ThinAndReversedObjectsGetASampleThatIsNeitherEmptyNorMirrored) {
    struct Case {
        const char* Name;
        TPoint P1, P2;
        TFloatPoint Point;
        QPoint Marker;  // where the point's marker starts
    };
    const Case cases[] = {
        {"ordinary", {0, 0}, {2520, 2520}, {1, 1}, {58, 52}},
        {"vertical line", {5000, 0}, {5000, 25200}, {0, 1}, {0, 52}},
        {"one unit wide", {0, 0}, {1, 25200}, {1, 0}, {58, 0}},
        {"a point", {7, 7}, {7, 7}, {0.5, 0.5}, {29, 26}},
        {"reversed both ways", {2520, 2520}, {0, 0}, {0, 0}, {58, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto line = TStraightLineObject::CreateStyled(nullptr);
        line->P1 = c.P1;
        line->P2 = c.P2;
        const TLinkSampleMapping m = TLinkSampleMapping::For(line.get(), 61, 55);
        EXPECT_TRUE(std::isfinite(m.ScaleX) && m.ScaleX > 0);
        EXPECT_TRUE(std::isfinite(m.ScaleY) && m.ScaleY > 0);
        EXPECT_EQ(m.MarkerAt(c.Point, 61, 55), c.Marker);
        // The object lies inside the sample.
        TDrawContext context;
        context.ScaleX = m.ScaleX;
        context.ScaleY = m.ScaleY;
        context.OffsetX = m.OffsetX;
        context.OffsetY = m.OffsetY;
        for (TPoint corner : {c.P1, c.P2}) {
            const TPoint at = context.MapPoint(corner);
            EXPECT_GE(at.X, 0);
            EXPECT_LT(at.X, 61);
            EXPECT_GE(at.Y, 0);
            EXPECT_LT(at.Y, 55);
        }
        // A press where the marker is gives the point back.
        const TFloatPoint back = m.PointAt(c.Marker + QPoint(1, 1), 61, 55);
        if (std::abs(c.P2.X - c.P1.X) > 1) {
            EXPECT_NEAR(back.X, c.Point.X, 1e-9);
        }
        if (std::abs(c.P2.Y - c.P1.Y) > 1) {
            EXPECT_NEAR(back.Y, c.Point.Y, 1e-9);
        }
        TLinkEditorForm form({c.Point}, line.get());
        form.grab();
    }
}

TEST(LinkEditorTest, ThePropertyEditorsEditButtonHandsTheEditedPointsBack) {
    TPolygonObject* polygon = nullptr;
    auto object = TPolygonObject::CreateStyled(nullptr);
    polygon = object.get();
    polygon->P2 = {25200, 25200};
    polygon->LinkPoints = {{0, 0}, {1, 0}, {0.5, 1}};
    std::vector<TBaseObject*> objects{polygon};
    test::WhenModal<TPropertyEditorForm>([](TPropertyEditorForm* editor) {
        auto* edit = editor->findChild<QPushButton*>("LinkPointsEdit");
        ASSERT_TRUE(edit);
        test::WhenModal<TLinkEditorForm>([](TLinkEditorForm* links) {
            EXPECT_NE(links->Object(), nullptr);
            links->SetSelected(2);
            links->DeletePoint();
            links->accept();
        });
        edit->click();
        EXPECT_TRUE(editor->Changed() & PropertyBit(piLinkPoints));
        editor->accept();
    });
    EXPECT_TRUE(EditProperties(nullptr, objects));
    EXPECT_EQ(polygon->LinkPoints, (TLinkPointArray{{0, 0}, {1, 0}}));
}

}  // namespace
}  // namespace quillary
