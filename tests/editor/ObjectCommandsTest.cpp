// The object commands without a window: what a wheel step on a style button sets and says.
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "document/DiagramLayer.h"
#include "document/PropertyObject.h"
#include "editor/CommandRegistry.h"
#include "editor/EditorDocument.h"
#include "editor/ObjectCommands.h"
#include "editor/PictureFiles.h"
#include "expr/InputValue.h"
#include "expr/ValueEdit.h"
#include "objects/Shapes.h"
#include "services/MessageBox.h"

#include "ModalDriver.h"

namespace quillary {
namespace {

// Each case presets one default-style property, sends a single style command with a wheel delta
// and checks three things: the stored value, that StyleApplied fired exactly once, and the hint
// text if the case has one. A delta of 120 is one wheel notch up and -120 one notch down.
TEST(ObjectCommandsTest, AWheelStepOnAStyleButtonSetsTheDefaultWithinItsLimitsAndSaysSo) {
    struct Case {
        const char* Name;
        int Property;
        std::int32_t DisplayUnits;
        std::int32_t Before;
        int Delta;
        std::int32_t After;
        const char* Hint;  // none: the status bar keeps its text
    };
    // The cases give the scales. Line width 889 reads as 4.0, and one notch up stores 1111, which
    // reads 5.0. 22225 is the top at 100.0 and 0 is the bottom; both hold against a notch outward.
    // Corner radius goes from 2520 to 5040 on a notch up, which reads 2.00 mm. With DisplayUnits 2
    // the hint is in inches, and a notch down from 64008 clamps at 0. A notch on either colour
    // clears it to clNoColor and gives no hint. For line ends the second byte is the size, held
    // within 1 to 100, while the low byte stays.
    const Case cases[] = {
        {"width up", piLineWidth, 0, 889, 120, 1111, "Line width: 5.0 \u00bc points"},
        {"width at most 100", piLineWidth, 0, 22225, 120, 22225, "Line width: 100.0 \u00bc points"},
        {"width at least 0", piLineWidth, 0, 0, -120, 0, "Line width: 0.0 \u00bc points"},
        {"radius in mm", piCornerRadius, 0, 2520, 120, 5040, "Corner radius: 2.00 mm"},
        {"radius in inches", piCornerRadius, 2, 64008, -120, 0, "Corner radius: 0.00 \""},
        {"fill cleared", piFillColor, 0, clRed, 120, clNoColor, nullptr},
        {"line colour cleared", piLineColor, 0, clRed, -120, clNoColor, nullptr},
        {"end size up", piLineEnd, 0, 0x31 | 3 << 8, 120, 0x31 | 4 << 8, "Arrow 1, size=4"},
        {"end size at most 100", piLineEnd, 0, 0x31 | 100 << 8, 120, 0x31 | 100 << 8, "Arrow 1, size=100"},
        {"start size at least 1", piLineStart, 0, 0x52 | 1 << 8, -120, 0x52 | 1 << 8, "UML has a, size=1"},
    };
    QWidget window;
    TCommandRegistry commands(&window);
    TImageEditorPaths paths;
    // Each case gets a fresh document, options and command object, so its DisplayUnits and default
    // style cannot reach the next case. Only the window, registry and paths are shared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditorOptions options;
        options.DisplayUnits = c.DisplayUnits;
        TEditorDocument doc(options);
        doc.New();
        TObjectCommands objects(doc, commands, options, paths, &window);
        QSignalSpy hints(&objects, &TObjectCommands::HintChanged);
        QSignalSpy applied(&objects, &TObjectCommands::StyleApplied);
        doc.DefaultStyle().SetProperty(c.Property, c.Before);

        objects.ExecuteStyle(c.Property, c.Delta);
        EXPECT_EQ(doc.DefaultStyle().GetProperty(c.Property).AsInt(), c.After);
        EXPECT_EQ(applied.count(), 1);
        // ASSERT rather than EXPECT, so first() below is never read from an empty spy. A null Hint
        // expects no signal at all.
        ASSERT_EQ(hints.count(), c.Hint ? 1 : 0);
        if (c.Hint) {
            // The first emission's first argument is the hint text.
            EXPECT_EQ(hints.first().first().toString(), QString(c.Hint));
        }
    }
}

// The prompts of a click on a style button and of Any angle read expressions and refuse
// values out of range with the value edits' message, keeping the prompt open.
TEST(ObjectCommandsTest, StylePromptsTakeExpressionsAndRefuseValuesOutOfRange) {
    struct Case {
        const char* Name;
        const char* Command;  // a style property when empty
        int Property;
        const char* Shown;
        const char* OutOfRange;
        const char* Refusal;
        const char* Typed;
        std::int32_t After;
    };
    // Shown is the prompt's text for the preset value: 889 shows as 4, corner radius 2520 as 1,
    // and 45 for the rotation. Typed text is evaluated: 2*4 stores 1778, twice 889, and 3/2 stores
    // 3780, one and a half times 2520. The rotation case is checked by the box's shape, not by
    // After.
    const Case cases[] = {
        {"line width", "", piLineWidth, "4", "150", "Value not in allowed range: [0 - 100]", "2*4", 1778},
        {"corner radius", "", piCornerRadius, "1", "-1", "Value not in allowed range: [0 - 852176.05]", "3/2", 3780},
        {"any angle", "RotateAction", 0, "45", "2000", "Value not in allowed range: [-1000 - 1000]", "45*2", 0},
    };
    QWidget window;
    TCommandRegistry commands(&window);
    TImageEditorPaths paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditorOptions options;
        TEditorDocument doc(options);
        doc.New();
        TObjectCommands objects(doc, commands, options, paths, &window);
        // Both values are preset in every case so that the Shown texts are known.
        doc.DefaultStyle().SetProperty(piLineWidth, 889);
        doc.DefaultStyle().SetProperty(piCornerRadius, 2520);
        QStringList refusals;
        // The refusal box opens modally from inside the prompt's own modal loop. A timer polling
        // every 5 ms catches it, records its text and presses its default button to get back to
        // the prompt.
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            refusals << box->TextLabel()->text();
            box->DefaultButton()->click();
        });
        boxes.start(5);
        bool stayedOpen = false;
        // The out-of-range text is typed first, then the valid one. selectAll makes each replace
        // the whole field.
        test::WhenModal<TInputValueDialog>([&](TInputValueDialog* prompt) {
            EXPECT_EQ(prompt->ValueEdit()->text(), QString(c.Shown));
            for (const char* text : {c.OutOfRange, c.Typed}) {
                prompt->ValueEdit()->selectAll();
                QTest::keyClicks(prompt->ValueEdit(), text);
                QTest::keyClick(prompt->ValueEdit(), Qt::Key_Return);
                // The prompt still being visible right after Return on the out-of-range value
                // shows that the refusal kept it open.
                if (text == c.OutOfRange) stayedOpen = prompt->isVisible();
            }
        });
        // A non-empty Command selects the rotation prompt, which needs an active object to turn.
        if (*c.Command) {
            doc.GetActiveLayer().Add(TRectangleObject::CreateStyled(nullptr));
            TBaseObject& box = doc.GetActiveLayer().Object(0);
            box.P1 = {0, 0};
            // The box is 25200 wide and 5040 high. A quarter turn swaps the extents, so its width
            // becomes 5040.
            box.P2 = {25200, 5040};
            doc.SetActiveObject(&box);
            objects.RotateSelectedBy(c.Command);
            EXPECT_EQ(box.P2.X - box.P1.X, 5040) << "turned a quarter";
        } else {
            objects.ExecuteStyle(c.Property, 0);
            EXPECT_EQ(doc.DefaultStyle().GetProperty(c.Property).AsInt(), c.After);
        }
        EXPECT_TRUE(stayedOpen);
        // Joining with '|' would show any second refusal as extra text, so exactly one refusal,
        // for the out-of-range value, is expected.
        EXPECT_EQ(refusals.join(u'|').toStdString(), c.Refusal);
    }
}

}  // namespace
}  // namespace quillary
