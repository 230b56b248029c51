/*
 * Opens the property editor form on shapes, lines, curves and property bags and works its controls
 * as a user would. The controls are line edits, lists, colour panels, checkboxes and tabs. Each
 * case checks what EditProperties writes back and whether it reports a change. RunEditor is the
 * common path: it queues `set` as the handler for the modal form, closes the form with OK or
 * Cancel unless the setter does so itself, and returns EditProperties' result. Other cases build
 * the form directly to inspect its rows, lists and captions without running it. The cases cover
 * the rows each kind shows, the conversion of typed text back to stored units, that only touched
 * controls are written, range refusals, and bags of several objects.
 */
#include "editor/PropertyEditorForm.h"

#include "ModalDriver.h"
#include "document/PropertyObject.h"
#include "expr/ValueEdit.h"
#include "objects/Connectors.h"
#include "objects/CurveLineObject.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "render/LineStyles.h"
#include "services/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace quillary {
namespace {

// BySetter leaves closing to the setter, needed when the setter must see the form stay open after
// a refused OK.
enum class TClose { Ok, Cancel, BySetter };

// Opens the dialog on the objects, lets `set` work the controls like a user, then presses
// OK (or Cancel); returns what EditProperties returns.
bool RunEditor(std::vector<TBaseObject*> objects, const std::function<void(TPropertyEditorForm&)>& set,
               TClose close = TClose::Ok, TPropertyEditorOptions options = {}) {
    // Queued before EditProperties, so it runs on the form once EditProperties shows it modally.
    test::WhenModal<TPropertyEditorForm>([&](TPropertyEditorForm* form) {
        set(*form);
        if (close == TClose::Ok)
            form->accept();
        else if (close == TClose::Cancel)
            form->reject();
    });
    // No parent window is given to the form.
    return EditProperties(nullptr, objects, options);
}

// Finds the line edit by object name, selects its text so typing replaces it, and types key by key
// as a user would; a missing edit fails the case and returns at once.
void Type(TPropertyEditorForm& form, const char* name, const QString& text) {
    auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// setCurrentIndex alone does not emit activated, so the signal is raised by hand to make the form
// see a user's pick; a caption not in the list fails the case.
void Choose(TPropertyEditorForm& form, const char* name, const QString& caption) {
    auto* list = form.findChild<QComboBox*>(QString::fromLatin1(name));
    ASSERT_NE(list, nullptr) << name;
    const int index = list->findText(caption);
    ASSERT_GE(index, 0) << caption.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// The properties whose rows are shown, and whether the Style tab is.
std::set<int> ShownRows(TPropertyEditorForm& form) {
    // Scans every property index from 0 to LastPropertyIndex; a row counts as shown when its
    // Caption label exists and is not hidden.
    std::set<int> shown;
    for (int n = 0; n <= LastPropertyIndex; ++n)
        if (auto* label = form.findChild<QLabel*>(QStringLiteral("Caption%1").arg(n)); label && !label->isHidden())
            shown.insert(n);
    return shown;
}

TEST(PropertyEditorFormTest, RowsFollowTheKind) {
    TTextObject text;
    TEllipseObject ellipse;
    TStraightLineObject line;
    TRectangleObject rect;
    struct Case {
        const char* Kind;
        TBaseObject* Object;
        std::set<int> Rows;
        bool StyleTab;
    };
    // Expected rows by property index: compared with the rectangle, text lacks 4 to 6 and 10, and
    // the ellipse lacks 10, 12 and 14.
    const Case cases[] = {
        {"text", &text, {0, 1, 2, 11, 12, 14, 15, 16}, true},
        {"ellipse", &ellipse, {0, 1, 2, 4, 5, 6, 11, 15, 16}, true},
        {"rectangle", &rect, {0, 1, 2, 4, 5, 6, 10, 11, 12, 14, 15, 16}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        TPropertyEditorForm form(*c.Object, {});
        EXPECT_EQ(ShownRows(form), c.Rows);
        // Tab 1 is the Style tab.
        EXPECT_EQ(form.Tabs()->isTabVisible(1), c.StyleTab);
    }
    TPropertyEditorForm lineForm(line, {});
    // For a straight line only the presence of the line-start row is checked.
    EXPECT_TRUE(ShownRows(lineForm).count(piLineStart));

    // A bag of only a name and anchors has no Style tab.
    TPropertyObject bag;
    bag.SetProperty(piName, "n");
    bag.SetProperty(piAnchors, std::int32_t(0));
    // The third argument is the object count that the title reports.
    TPropertyEditorForm bagForm(bag, {}, 2);
    EXPECT_FALSE(bagForm.Tabs()->isTabVisible(1));
    EXPECT_EQ(bagForm.windowTitle(), QStringLiteral("Properties (2 objects)"));
}

TEST(PropertyEditorFormTest, ListsShowTheStoredValues) {
    TEllipseObject ellipse;
    // -1 has no item of its own in the ellipse's three-item list and is shown as Block left,
    // matching AlignmentItemIndex(-1, true).
    ellipse.TextXAlign = -1;
    TPropertyEditorForm ellipseForm(ellipse, {});
    auto* xAlign = ellipseForm.findChild<QComboBox*>(QStringLiteral("TextXAlign"));
    EXPECT_EQ(xAlign->count(), 3);
    EXPECT_EQ(xAlign->currentText(), QStringLiteral("Block left"));

    TStraightLineObject line;
    // No start end hides the start's size box; an end with size 5 shows its box holding 5.
    line.LineStart = leNone;
    line.LineEnd = MakeLineEnd(leArrow2, 5);
    TPropertyEditorForm lineForm(line, {});
    EXPECT_TRUE(lineForm.findChild<TIntegerEdit*>(QStringLiteral("LineStartSize"))->isHidden());
    EXPECT_FALSE(lineForm.findChild<TIntegerEdit*>(QStringLiteral("LineEndSize"))->isHidden());
    EXPECT_EQ(lineForm.findChild<TIntegerEdit*>(QStringLiteral("LineEndSize"))->Value(), 5);
    EXPECT_EQ(lineForm.findChild<QComboBox*>(QStringLiteral("LineEndKind"))->currentText(), QStringLiteral("Arrow 2"));
    EXPECT_EQ(lineForm.findChild<QComboBox*>(QStringLiteral("LineStyle"))->count(), 11);
}

TEST(PropertyEditorFormTest, EditsAreConvertedBack) {
    TStraightLineObject line;
    line.LineStart = leNone;
    EXPECT_TRUE(RunEditor({&line}, [](TPropertyEditorForm& form) {
        // Picking an arrow shows the size box at once. The stored 0x231 is what
        // LineEndValue(leArrow1, 2) gives, so the size left in the box is 2.
        Choose(form, "LineStartKind", QStringLiteral("Arrow 1"));
        EXPECT_FALSE(form.findChild<TIntegerEdit*>(QStringLiteral("LineStartSize"))->isHidden());
        Type(form, "LineWidth", QStringLiteral("4"));
    }));
    EXPECT_EQ(line.LineStart, 0x231);
    EXPECT_EQ(line.LineWidth, 889);

    // Properties of pictures, edited through a bag.
    TPropertyObject picture;
    picture.SetProperty(piOpacity, std::int32_t(255));
    picture.SetProperty(piRotationAngle, 0.0f);
    std::vector<TBaseObject*> one{&picture};
    struct Case {
        const char* Opacity;
        std::int32_t Stored;
    };
    // Opacity is typed in percent and stored as 0 to 255: 50 → 127.5 → 128, 100 → 255, and the
    // expression 25*2+10 = 60 → 153.
    for (const Case c : {Case{"50", 128}, Case{"100", 255}, Case{"25*2+10", 153}}) {
        SCOPED_TRACE(c.Opacity);
        // Reset to 0 before each run, so the stored value can only come from this edit.
        picture.SetProperty(piOpacity, std::int32_t(0));
        EXPECT_TRUE(RunEditor(one, [&](TPropertyEditorForm& form) { Type(form, "Opacity", QString::fromLatin1(c.Opacity)); }));
        EXPECT_EQ(picture.GetProperty(piOpacity).AsInt(), c.Stored);
    }
    // 90 degrees typed is stored as -pi/2, since the form shows angles clockwise; the stored angle
    // is checked after the next run.
    EXPECT_TRUE(RunEditor(one, [](TPropertyEditorForm& form) { Type(form, "RotationAngle", QStringLiteral("90")); }));
    picture.SetProperty(piLinkPoints, TLinkPointArray{{0.5, 0.5}, {0, 1}});
    EXPECT_TRUE(RunEditor(one, [](TPropertyEditorForm& form) {
        auto* caption = form.findChild<QLabel*>(QStringLiteral("Caption%1").arg(piLinkPoints));
        EXPECT_EQ(caption->text().trimmed(), QStringLiteral("2 link points defined"));
        // Clearing the link points updates the caption's count while the form is still open.
        form.findChild<QPushButton*>(QStringLiteral("LinkPointsClear"))->click();
        EXPECT_EQ(caption->text().trimmed(), QStringLiteral("0 link points defined"));
    }));
    EXPECT_TRUE(picture.GetProperty(piLinkPoints).AsLinkPoints().empty());
    EXPECT_NEAR(picture.GetProperty(piRotationAngle).AsFloat(), -M_PI / 2, 1e-6);
    picture.SetProperty(piRotationAngle, float(M_PI / 2));
    // The reverse direction: pi/2 stored is shown as -90.
    TPropertyEditorForm shown(picture, {});
    EXPECT_EQ(shown.findChild<TFloatEdit*>(QStringLiteral("RotationAngle"))->text(), QStringLiteral("-90"));
}

TEST(PropertyEditorFormTest, OnlyTouchedControlsAreWritten) {
    TRectangleObject rect;
    rect.Name = "Kept";
    rect.P1 = {1001, 2003};
    rect.P2 = {6007, 9011};
    rect.FillColor = clWhite;
    rect.LineColor = clNoColor;
    // Width in centimetres: the other three boxes keep their exact, unrounded values.
    EXPECT_TRUE(RunEditor({&rect}, [](TPropertyEditorForm& form) { Type(form, "Width", QStringLiteral("1")); }, TClose::Ok,
                          {.DisplayUnits = 1}));
    // DisplayUnits 1 is centimetres, so 1 typed is 25200 units and the right edge becomes 1001 +
    // 25200 = 26201.
    EXPECT_EQ(rect.GetPositionRect(), (TRect{1001, 2003, 1001 + 25200, 9011}));
    EXPECT_EQ(rect.Name, "Kept");
    EXPECT_EQ(rect.LineColor, clNoColor);

    // The fill panel cleared: none, whatever the theme's button colour is.
    EXPECT_TRUE(RunEditor({&rect}, [](TPropertyEditorForm& form) {
        // Clearing the fill panel stores no colour and leaves the line colour untouched.
        form.findChild<QPushButton*>(QStringLiteral("FillColorClear"))->click();
    }));
    EXPECT_EQ(rect.FillColor, clNoColor);
    EXPECT_EQ(rect.LineColor, clNoColor);

    // A name typed and typed back, a list item picked again: nothing changed.
    EXPECT_FALSE(RunEditor({&rect}, [](TPropertyEditorForm& form) {
        Type(form, "Name", QStringLiteral("Other"));
        Type(form, "Name", QStringLiteral("Kept"));
        // Picking the item already shown goes through activated yet changes no value, so
        // EditProperties returns false.
        Choose(form, "TextYAlign", QStringLiteral("Center"));
    }));
}

TEST(PropertyEditorFormTest, CancelAndUnchangedOkReportNoChange) {
    TRectangleObject rect;
    rect.Name = "Before";
    rect.P1 = {0, 0};
    rect.P2 = {5000, 5000};
    // Cancel discards the typed name and reports no change.
    EXPECT_FALSE(RunEditor({&rect}, [](TPropertyEditorForm& form) { Type(form, "Name", QStringLiteral("After")); }, TClose::Cancel));
    EXPECT_EQ(rect.Name, "Before");
    rect.Text = std::string(1 << 20, 'x');  // a huge text opens and stays whole
    // OK with nothing touched reports no change.
    EXPECT_FALSE(RunEditor({&rect}, [](TPropertyEditorForm&) {}));
    EXPECT_EQ(rect.Text.size(), std::size_t(1) << 20);
    rect.Text.clear();
    // A failing expression keeps the dialog open with the evaluator's message.
    int messages = 0;
    EXPECT_FALSE(RunEditor({&rect}, [&](TPropertyEditorForm& form) {
        Type(form, "Width", QStringLiteral("1/"));
        test::WhenModal<TMessageDialog>([&](TMessageDialog* box) {
            ++messages;
            box->accept();
        });
        // OK with an expression that cannot be evaluated raises one message box, answered by the
        // handler queued just above, and the form stays open; the setter then cancels, so nothing
        // is written.
        form.accept();
        EXPECT_TRUE(form.isVisible());
        form.reject();
    }, TClose::BySetter));
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(rect.GetPositionRect(), (TRect{0, 0, 5000, 5000}));
}

TEST(PropertyEditorFormTest, LengthsBeyondTheDocumentRangeAreRefusedWithTheRange) {
    TRectangleObject rect;
    rect.P2 = {5000, 5000};
    rect.CornerRadius = 5;
    // Positions may lie within ±852176.05, sizes and the corner radius from 0 to 852176.05, the
    // text margin from 0 to 100000. 1/0 in Width is reported with the range, not as a failed
    // expression.
    const struct Case {
        const char* Box;
        const char* Typed;
        const char* Range;
    } cases[] = {{"Left", "1e300", "[-852176.05 - 852176.05]"}, {"Top", "-1e300", "[-852176.05 - 852176.05]"},
                 {"Width", "1/0", "[0 - 852176.05]"},          {"Height", "-1", "[0 - 852176.05]"},
                 {"CornerRadius", "1e100", "[0 - 852176.05]"}, {"TextMargin", "100001", "[0 - 100000]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Box);
        QString message;
        EXPECT_FALSE(RunEditor({&rect}, [&](TPropertyEditorForm& form) {
            Type(form, c.Box, QString::fromLatin1(c.Typed));
            test::WhenModal<TMessageDialog>([&](TMessageDialog* box) {
                message = box->TextLabel()->text();
                box->accept();
            });
            form.accept();
            EXPECT_TRUE(form.isVisible());
            form.reject();
        }, TClose::BySetter));
        EXPECT_EQ(message.toStdString(), std::string("Value not in allowed range: ") + c.Range);
        // A refused value leaves the position and corner radius unchanged.
        EXPECT_EQ(rect.GetPositionRect(), (TRect{0, 0, 5000, 5000}));
        EXPECT_EQ(rect.CornerRadius, 5);
    }
    // The far edge of the range itself is taken.
    EXPECT_TRUE(RunEditor({&rect}, [](TPropertyEditorForm& form) {
        Type(form, "Left", QStringLiteral("-852176.05"));
        Type(form, "CornerRadius", QStringLiteral("852176.05"));
    }));
    // 852176.05 × 2520 units per mm = 2147483646, one below INT32_MAX; Left moves there and the
    // width of 5000 is kept, putting the right edge at -2147483646 + 5000 = -2147478646.
    EXPECT_EQ(rect.P1.X, -2147483646);
    EXPECT_EQ(rect.P2.X, -2147478646);
    EXPECT_EQ(rect.CornerRadius, 2147483646);
}

TEST(PropertyEditorFormTest, BagsChangeOnlyWhatWasTouched) {
    std::vector<std::unique_ptr<TRectangleObject>> rects;
    std::vector<TBaseObject*> objects;
    for (int i = 0; i < 3; ++i) {
        rects.push_back(std::make_unique<TRectangleObject>());
        rects[i]->Name = "R" + std::to_string(i);
        rects[i]->P1 = {1000 * i, 700 * i};
        // The widths differ (2520, 5040 and 7560 units), so a common width afterwards can only
        // come from the edit.
        rects[i]->P2 = {1000 * i + 2520 * (i + 1), 700 * i + 3000};
        objects.push_back(rects[i].get());
    }
    EXPECT_TRUE(RunEditor(objects, [](TPropertyEditorForm& form) {
        // The title counts the objects, and the Name box shows the first object's name.
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Properties (3 objects)"));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Name"))->text(), QStringLiteral("R0"));
        // 5 in the default millimetres is 5 × 2520 = 12600 units; each object keeps its own left,
        // top and bottom and only the width changes.
        Type(form, "Width", QStringLiteral("5"));
        form.findChild<TColorPanel*>(QStringLiteral("FillColor"))->ChooseColor({false, clRed});
    }));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i]->GetPositionRect(), (TRect{1000 * i, 700 * i, 1000 * i + 12600, 700 * i + 3000}));
        EXPECT_EQ(rects[i]->FillColor, clRed);
        EXPECT_EQ(rects[i]->Name, "R" + std::to_string(i));
    }
}

TEST(PropertyEditorFormTest, BagsApplyEveryTouchedControlWhateverItShows) {
    // The bag shows the lowest object's values: a clear fill, a left of 0.
    TRectangleObject rect;
    rect.P1 = {0, 0};
    rect.P2 = {2520, 2520};
    rect.FillColor = clNoColor;
    TConnectorObject first, second;
    first.FillColor = second.FillColor = clWhite;
    TRectangleObject other;
    other.P1 = {5040, 700};
    other.P2 = {10080, 3220};
    other.FillColor = clWhite;
    const auto clearFill = [](TPropertyEditorForm& form) {
        form.findChild<QPushButton*>(QStringLiteral("FillColorClear"))->click();
    };
    // The rectangle's fill is already clear, yet clicking Clear counts as a touch, so all three
    // objects are written and the connectors lose their white fill.
    EXPECT_TRUE(RunEditor({&rect, &first, &second}, clearFill));
    EXPECT_EQ(rect.FillColor, clNoColor);
    EXPECT_EQ(first.FillColor, clNoColor);
    EXPECT_EQ(second.FillColor, clNoColor);
    // Applied where nothing changes, it is no change.
    EXPECT_FALSE(RunEditor({&rect, &first, &second}, clearFill));
    // The Left shown typed again aligns every object to it; sizes stay.
    EXPECT_TRUE(RunEditor({&rect, &other}, [](TPropertyEditorForm& form) {
        const QString shown = form.findChild<QLineEdit*>(QStringLiteral("Left"))->text();
        Type(form, "Left", shown);
    }));
    // Left shows 0, the first object's; typing it again moves `other` from 5040 to 0 while its
    // width of 5040, its top and its bottom stay.
    EXPECT_EQ(other.GetPositionRect(), (TRect{0, 700, 5040, 3220}));
    EXPECT_EQ(rect.GetPositionRect(), (TRect{0, 0, 2520, 2520}));
}

TEST(PropertyEditorFormTest, AnchorsAndTabsFromTheUser) {
    TRectangleObject rect;
    rect.Anchors = akScaleHorizontal;
    // LastTab is static: the form opens on the tab it holds, and the tab shown at close is written
    // back to it.
    TPropertyEditorForm::LastTab = 1;
    EXPECT_TRUE(RunEditor({&rect}, [](TPropertyEditorForm& form) {
        EXPECT_EQ(form.Tabs()->currentIndex(), 1);
        form.Tabs()->setCurrentIndex(0);
        // Clicking Anchor0 replaces the horizontal scaling with akLeft alone, and Anchor4 shows
        // unchecked at once.
        form.findChild<QCheckBox*>(QStringLiteral("Anchor0"))->click();
        EXPECT_FALSE(form.findChild<QCheckBox*>(QStringLiteral("Anchor4"))->isChecked());
    }));
    EXPECT_EQ(rect.Anchors, akLeft);
    EXPECT_EQ(TPropertyEditorForm::LastTab, 0);

    // Curves scale only; outside a group the caption is greyed.
    TCurveLineObject curve;
    // For a curve only checkboxes 4 and 5 are enabled, in a group or not; Caption2 is drawn in the
    // disabled colour only outside a group.
    for (const bool inGroup : {false, true}) {
        TPropertyEditorForm form(curve, {.InGroup = inGroup});
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(form.findChild<QCheckBox*>(QStringLiteral("Anchor%1").arg(i))->isEnabled(), i >= 4) << i;
        const QPalette palette = form.findChild<QLabel*>(QStringLiteral("Caption2"))->palette();
        EXPECT_EQ(palette.color(QPalette::WindowText) == palette.color(QPalette::Disabled, QPalette::WindowText),
                  !inGroup);
    }
}

}  // namespace
}  // namespace quillary
