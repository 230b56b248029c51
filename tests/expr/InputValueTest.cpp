/*
 * Drives the modal prompts InputInteger and InputFloat through test::WhenModal, which hands the
 * open prompt to a callback while the blocking call runs. Keys go into the prompt's TValueEdit.
 * Each text that a press of Enter or OK refuses raises an error box, which ErrorBoxRecorder
 * answers and records. The tests then compare the returned flag, the out value and the recorded
 * messages in order. The last test grabs the rendered prompt and checks its pixels.
 */
#include "expr/InputValue.h"

#include "expr/ExpressionEval.h"
#include "expr/ValueEdit.h"
#include "services/MessageBox.h"

#include "../services/ModalDriver.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

namespace quillary {
namespace {

// Answers every error box that appears from now on with OK, keeping its caption and text,
// until the object goes away.
class ErrorBoxRecorder {
public:
    // A timer polls because each error box runs its own modal event loop; timer events are still
    // delivered inside that nested loop, so the box can be answered from there.
    ErrorBoxRecorder() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            // The prompt is itself the active modal widget while no box is open, so the cast
            // filters it out and only a visible TMessageDialog is answered.
            if (!box || !box->isVisible()) return;
            Messages << box->windowTitle() + ": " + box->TextLabel()->text();
            box->DefaultButton()->click();
        });
        timer_.start(5);
    }

    QStringList Messages;

private:
    // Destroyed with the recorder, which ends the polling.
    QTimer timer_;
};

// Replaces the prompt's text by `text` as typed, then presses Enter.
void Enter(TInputValueDialog& prompt, const QString& text) {
    // The text is selected first, so the keys replace the current value rather than being inserted
    // at the caret.
    TValueEdit* edit = prompt.ValueEdit();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The allowed range is 1 to 5. Each text is refused with its own message: "7" is out of range,
// "2.5" is not whole, "1/0" is an invalid operation and "3+*2" has an unexpected '*'. The final
// "w3*2" is accepted.
TEST(InputValue, IntegerPromptRefusesOkUntilTheValueIsValid) {
    ErrorBoxRecorder errors;
    bool stillOpen = true;
    test::WhenModal([&](QWidget* modal) {
        auto& prompt = dynamic_cast<TInputValueDialog&>(*modal);
        EXPECT_EQ(prompt.ValueEdit()->text(), "2");
        EXPECT_EQ(prompt.ValueEdit()->selectedText(), "2");
        EXPECT_TRUE(prompt.ValueEdit()->HasSpinButtons());
        Enter(prompt, "7");
        Enter(prompt, "2.5");
        Enter(prompt, "1/0");
        // The text is typed without Enter, and OK is then pressed, so the OK path reads and
        // refuses the text just as Enter does.
        prompt.ValueEdit()->selectAll();
        QTest::keyClicks(prompt.ValueEdit(), "3+*2");
        prompt.OkButton()->setFocus();  // as a click on it would
        QTest::keyClick(prompt.OkButton(), Qt::Key_Space);
        // Once the box closes, focus goes back to the edit and not to the OK button.
        EXPECT_EQ(prompt.focusWidget(), prompt.ValueEdit());
        prompt.activateWindow();  // the offscreen platform does not do it when the box closes
        EXPECT_TRUE(QTest::qWaitForWindowActive(&prompt));
        EXPECT_TRUE(prompt.ValueEdit()->hasFocus());
        EXPECT_EQ(prompt.ValueEdit()->cursorPosition(), 2) << "the caret goes to the error";
        EXPECT_FALSE(prompt.ValueEdit()->hasSelectedText());
        stillOpen = prompt.isVisible();
        Enter(prompt, "w3*2");
    });
    std::int32_t page = 2;
    const char* const definition = ":w3=2;";
    // The definition throws because no value follows it, yet w3 is left defined as 2 in the shared
    // table. That is why "w3*2" later reads as 4.
    EXPECT_THROW(EvaluateExpression(definition), EExpressionError);
    ASSERT_TRUE(InputInteger("Go to page", "Page number:", page, 1, 5, 120, 1));
    EXPECT_TRUE(stillOpen);
    // 4 is w3 (2) times 2.
    EXPECT_EQ(page, 4);
    EXPECT_EQ(errors.Messages, QStringList({"Error: Value not in allowed range: [1 - 5]",
                                            "Error: Value must be integer", "Error: Invalid floating point operation",
                                            "Error: Unexpected character: *"}));
}

TEST(InputValue, CancelLeavesTheValueAlone) {
    // The loop variable only selects the way of cancelling: Escape is typed into the edit, and
    // Key_Return stands for a click on Cancel.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        test::WhenModal([key](QWidget* modal) {
            auto& prompt = dynamic_cast<TInputValueDialog&>(*modal);
            QTest::keyClicks(prompt.ValueEdit(), "9");
            if (key == Qt::Key_Return)
                prompt.CancelButton()->click();
            else
                QTest::keyClick(prompt.ValueEdit(), key);
        });
        std::int32_t value = 3;
        // Either way the call returns false and the typed "9" never reaches the value.
        EXPECT_FALSE(InputInteger("Caption", "Prompt:", value, 0, 10, 120, 0));
        EXPECT_EQ(value, 3);
    }
}

// 2^40 and -2^40 are far outside 32 bits. Both are reported as out of range instead of wrapping
// into the range, because the evaluated number is compared before any conversion.
TEST(InputValue, IntegerPromptComparesHugeResultsAsNumbers) {
    ErrorBoxRecorder errors;
    test::WhenModal([](QWidget* modal) {
        auto& prompt = dynamic_cast<TInputValueDialog&>(*modal);
        Enter(prompt, "2^40");
        Enter(prompt, "-2^40");
        // reject closes the prompt as Cancel does, so InputInteger returns false.
        prompt.reject();
    });
    std::int32_t value = 0;
    EXPECT_FALSE(InputInteger("Caption", "Prompt:", value, -10, 10, 120, 0));
    EXPECT_EQ(errors.Messages, QStringList({"Error: Value not in allowed range: [-10 - 10]",
                                            "Error: Value not in allowed range: [-10 - 10]"}));
}

// The start value 0.1 lies below the minimum 0.5, so the prompt opens showing 0.5.
TEST(InputValue, FloatPromptShowsItsRangeInTheFieldFormat) {
    ErrorBoxRecorder errors;
    test::WhenModal([](QWidget* modal) {
        auto& prompt = dynamic_cast<TInputValueDialog&>(*modal);
        EXPECT_EQ(prompt.ValueEdit()->text(), "0.5");
        Enter(prompt, "3");
        Enter(prompt, "1/0");
        Enter(prompt, "sqrt(-1)");
        Enter(prompt, "1,25*1.5");
    });
    long double value = 0.1L;  // clamped into the range
    ASSERT_TRUE(InputFloat("Resolution", "Scale:", value, 0.5L, 2.125L, 120, 0));
    // "1,25*1.5" is accepted with ',' and '.' both read as decimal points: 1.25 * 1.5 = 1.875.
    EXPECT_EQ(value, 1.875L);
    // The upper bound 2.125 is shown through the field's "0.##" picture, and that exact tie rounds
    // up to 2.13. Here "1/0" is reported as out of range, while the integer prompt reports it as
    // an invalid operation.
    EXPECT_EQ(errors.Messages, QStringList({"Error: Value not in allowed range: [0.5 - 2.13]",
                                            "Error: Value not in allowed range: [0.5 - 2.13]",
                                            "Error: Invalid floating point operation"}));
}

// The prompt as the user sees it with bad text: the text in maroon, clear of the spin
// buttons. The picture is left in the test folder for a look.
TEST(InputValue, FloatPromptWithBadTextRendersMaroonText) {
    QImage picture;
    QRect buttons;
    QRect field;
    test::WhenModal([&](QWidget* modal) {
        auto& prompt = dynamic_cast<TInputValueDialog&>(*modal);
        TValueEdit* edit = prompt.ValueEdit();
        // With right alignment the text lies next to the spin buttons, which is where it could run
        // underneath them.
        edit->setAlignment(Qt::AlignRight);
        edit->selectAll();
        // The unfinished expression cannot be read, so the edit shows it in maroon.
        QTest::keyClicks(edit, "12,5*(3+");
        field = edit->geometry();
        const auto* up = edit->findChild<QToolButton*>("SpinUp");
        // The rectangle starts at the up button, mapped into the prompt's coordinates, and is edit
        // height minus 4 tall, so it covers both buttons.
        buttons = QRect(edit->mapTo(&prompt, up->pos()), QSize(up->width(), edit->height() - 4));
        // The grab is taken while the prompt is still shown, before reject closes it.
        picture = prompt.grab().toImage();
        prompt.reject();
    });
    long double value = 10;
    EXPECT_FALSE(InputFloat("Export resolution", "Resolution (dots per inch):", value, 1, 2400, 160, 10));

    const QString path = QDir(QString::fromStdString(testing::TempDir())).filePath("input_float_bad_text.png");
    ASSERT_TRUE(picture.save(path));
    std::cout << "picture: " << path.toStdString() << "\n";

    // The grabbed image may have more pixels than the widget has logical units. Dividing by the
    // ratio maps each pixel back to the coordinates of field and buttons.
    const qreal ratio = picture.devicePixelRatio();
    int maroon = 0;
    int maroonUnderButtons = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Only exact maroon pixels count; anti-aliased edges blend with the background. For
            // that reason the check asks for more than 10 pixels, not an exact number.
            if (picture.pixelColor(x, y) != QColor(128, 0, 0)) continue;
            const QPoint at(int(x / ratio), int(y / ratio));
            EXPECT_TRUE(field.contains(at));
            ++maroon;
            maroonUnderButtons += buttons.contains(at);
        }
    }
    EXPECT_GT(maroon, 10);
    EXPECT_EQ(maroonUnderButtons, 0);
}

}  // namespace
}  // namespace quillary
