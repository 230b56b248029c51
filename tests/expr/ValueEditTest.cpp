/*
 * Tests TIntegerEdit and TFloatEdit, line edits that evaluate their text as an expression, clamp
 * the result into their bounds, show unreadable text in maroon and emit OnChangeValue. The fixture
 * keeps a real window with a vertical layout. Add places an edit in it, and Show makes the window
 * active, so focus, keys and the wheel act as on screen. The tests cover reading typed text,
 * change reports, values set by code, the locale separator, the program-wide symbol table,
 * confirmation by Enter, the plain-number mode, spinning by keys, buttons and the wheel, the
 * placing of the spin buttons, and selection on focus.
 */
#include "expr/ValueEdit.h"

#include "expr/ExpressionEval.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillary {
namespace {

// The edits give this colour to the Text role of their palette when they cannot read their text.
const QColor Maroon(128, 0, 0);

// A shown and active window holding the edits under test, so that focus, keys and the
// wheel behave as on screen.
class ValueEditTest : public testing::Test {
protected:
    void SetUp() override {
        window_.setLayout(new QVBoxLayout);
        window_.resize(240, 200);
    }

    template <class Edit>
    Edit& Add() {
        // The window is the parent, so it owns the edit and deletes it when the fixture ends.
        auto* edit = new Edit(&window_);
        window_.layout()->addWidget(edit);
        return *edit;
    }

    void Show() {
        window_.show();
        // Showing alone does not make the window active. Focus and keys reach only the active
        // window, and the wait lasts until the platform confirms activation.
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // Puts all of `text` but its last character in place without reading it, then types
    // that character: the edit reads exactly `text`, starting from its current value.
    static void TypeLast(QLineEdit& edit, const QString& text) {
        edit.setText(text.chopped(1));
        // end moves the caret to the end without selecting, so the typed character is appended.
        edit.end(false);
        QTest::keyClicks(&edit, text.right(1));
    }

    static void Wheel(QWidget& target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(target.width() / 2.0, target.height() / 2.0);
        // An angle delta of 120 is one notch of the wheel. The pixel delta is empty, and the event
        // is not inverted.
        QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        // The event is sent straight to the target, whatever lies under the pointer.
        QApplication::sendEvent(&target, &event);
    }

    // The caret's right edge as last painted: the edit scrolls its text when it paints.
    static int CursorRight(QLineEdit& edit) {
        edit.grab();
        return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().right();
    }

    // This reads the palette's Text role, the colour the edits change for text they cannot read.
    static QColor TextColor(const QLineEdit& edit) { return edit.palette().color(QPalette::Text); }

    QWidget window_;
};

// The bounds seen here are 0 and 100. "2.5" and "1/0" keep the previous 50, while "150" and "1e30"
// take the nearer bound. "$40" reads as hexadecimal 64, "3,9*10" gives 39, an open parenthesis is
// tolerated, and round turns 2.5 into 2.
TEST_F(ValueEditTest, IntegerEditReadsTypedTextIntoValueBoundsAndColour) {
    auto& edit = Add<TIntegerEdit>();
    const QColor normal = TextColor(edit);
    struct Case {
        const char* text;
        std::int32_t value;
        bool valid;
    } const cases[] = {
        {"2*3", 6, true},
        {"2.5", 50, false},      // not whole: the old value stays
        {"2.00001", 2, true},    // within 1e-4 of a whole number
        {"2.0002", 50, false},
        {"150", 100, false},     // above the range: the nearest bound
        {"-5", 0, false},
        {"1e30", 100, false},    // compared before any conversion to 32 bits
        {"-1e30", 0, false},
        {"1/0", 50, false},      // infinity is no whole number
        {"2+", 50, false},
        {"nosuchname", 50, false},
        {"(1+2", 3, true},
        {"$40", 64, true},
        {"3,9*10", 39, true},
        {"round(2.5)", 2, true},
    };
    for (const auto& test : cases) {
        // Resetting to 50 before each case makes the cases that keep the old value visible.
        edit.SetValue(50);
        TypeLast(edit, test.text);
        EXPECT_EQ(edit.Value(), test.value) << test.text;
        EXPECT_EQ(edit.Valid(), test.valid) << test.text;
        EXPECT_EQ(TextColor(edit), test.valid ? normal : Maroon) << test.text;
        EXPECT_EQ(edit.text(), QString(test.text)) << "the typed text is never rewritten";
    }
}

// A valid read is reported each time. An invalid or clamped read is reported only when it changes
// what was reported before. Trace: "2*" is reported once, while "2*+" and the step back to "2*"
// are not. "2*300" clamps to 100 and is reported, and "2*3000" and "2*300" stay at 100 without a
// report. "2*30" gives 60 and is reported again.
TEST_F(ValueEditTest, ChangeIsReportedOnEveryValidReadButOncePerInvalidStretch) {
    auto& edit = Add<TIntegerEdit>();
    Show();
    QSignalSpy changes(&edit, &TValueEdit::OnChangeValue);
    edit.setFocus();
    // The starting value is selected, so the first key replaces it.
    edit.selectAll();
    struct Step {
        const char* keys;  // typed one by one
        std::int32_t value;
        int reports;  // total so far
    } const steps[] = {
        {"2", 2, 1},
        {"*", 2, 2},   // invalid: reported once
        {"+", 2, 2},   // still invalid: no report
        {"\b", 2, 2},
        {"3", 6, 3},   // valid again
        {"0", 60, 4},
        {"0", 100, 5},  // out of range: the bound differs from the value
        {"0", 100, 5},  // still the bound: no report
        {"\b", 100, 5},
        {"\b", 60, 6},
        {"\b", 6, 7},
    };
    for (const auto& step : steps) {
        for (const char* key = step.keys; *key; ++key) {
            if (*key == '\b')
                QTest::keyClick(&edit, Qt::Key_Backspace);
            else
                QTest::keyClicks(&edit, QString(QChar(*key)));
        }
        EXPECT_EQ(edit.Value(), step.value) << edit.text().toStdString();
        EXPECT_EQ(changes.count(), step.reports) << edit.text().toStdString();
    }
    // A valid text equal to the value is still reported.
    TypeLast(edit, "6");
    EXPECT_EQ(changes.count(), 8);
}

TEST_F(ValueEditTest, ValueSetByCodeRestoresTheTextSilently) {
    auto& edit = Add<TIntegerEdit>();
    const QColor normal = TextColor(edit);
    edit.SetValue(50);
    QSignalSpy changes(&edit, &TValueEdit::OnChangeValue);
    TypeLast(edit, "2*");
    ASSERT_FALSE(edit.Valid());
    ASSERT_EQ(changes.count(), 1);

    // Setting a value by code clears the invalid state, restores the colour and writes the text
    // without any report.
    edit.SetValue(7);
    EXPECT_TRUE(edit.Valid());
    EXPECT_EQ(edit.text(), "7");
    EXPECT_EQ(TextColor(edit), normal);
    EXPECT_EQ(changes.count(), 1);

    // 500 is above the maximum of 100 and is clamped to it.
    edit.SetValue(500);
    EXPECT_EQ(edit.Value(), 100);
    edit.SetValue(50);
    // Moving a bound clamps the current value and rewrites the text, again without a report, as
    // the count of 1 at the end shows.
    edit.SetMax(10);
    EXPECT_EQ(edit.Value(), 10);
    EXPECT_EQ(edit.text(), "10");
    edit.SetMax(100);
    edit.SetMin(20);
    EXPECT_EQ(edit.Value(), 20);
    EXPECT_EQ(edit.text(), "20");
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ValueEditTest, FloatEditReadsTypedTextAndShowsTheLocaleSeparator) {
    // A default-constructed QLocale copies the current default, which is restored at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German));
    auto& edit = Add<TFloatEdit>();
    edit.SetMax(1000);
    edit.SetValue(2.5L);
    EXPECT_EQ(edit.text(), "2,5");
    // In German ',' is the decimal point: 1.5 * 2 = 3.
    TypeLast(edit, "1,5*2");
    EXPECT_EQ(edit.Value(), 3);
    TypeLast(edit, "0.25");
    EXPECT_EQ(edit.Value(), 0.25L);
    // 1/0 gives infinity, which is invalid and is clamped to the maximum of 1000.
    TypeLast(edit, "1/0");
    EXPECT_EQ(edit.Value(), 1000);
    EXPECT_FALSE(edit.Valid());
    EXPECT_EQ(TextColor(edit), Maroon);
    edit.SetValue(1.0L / 3);
    // The default picture shows two decimals with the German ',', while the stored value keeps the
    // full third.
    EXPECT_EQ(edit.text(), "0,33");
    EXPECT_EQ(edit.Value(), 1.0L / 3) << "the shown text does not round the value";
    edit.SetFormatString("0.0000");
    EXPECT_EQ(edit.text(), "0,3333");
    // NaN set by code also ends at the maximum, 1000.
    edit.SetValue(std::numeric_limits<long double>::quiet_NaN());
    EXPECT_EQ(edit.Value(), 1000);
    QLocale::setDefault(previous);
}

TEST_F(ValueEditTest, DefinitionsInTheProgramWideTableReachEveryField) {
    EXPECT_THROW(EvaluateExpression(":w=7;"), EExpressionError);  // defines w, then lacks a value
    auto& integer = Add<TIntegerEdit>();
    auto& real = Add<TFloatEdit>();
    // Both edits evaluate in the one program-wide table, so w, defined by the earlier call, is
    // visible to them.
    TypeLast(integer, "w");
    TypeLast(real, "w/2");
    EXPECT_EQ(integer.Value(), 7);
    EXPECT_EQ(real.Value(), 3.5L);
    // A definition typed into one field is seen by the other.
    TypeLast(integer, ":v=4;v");
    TypeLast(real, "v");
    EXPECT_EQ(integer.Value(), 4);
    EXPECT_EQ(real.Value(), 4);
}

// 'confirmed()' tells whether the evaluation that reads it was confirmed by the user.
class TConfirmationProbe : public TSymbolicFunction {
public:
    // Active() is a bool, so the probe yields 1 during a confirmed evaluation and 0 otherwise.
    long double EvaluateCall(TExpressionScanner&, TSymbolTable&) override { return TConfirmedEvaluation::Active(); }
    std::string GetSyntax() const override { return {}; }
    std::string GetDescription() const override { return {}; }
};

TEST_F(ValueEditTest, OnlyEnterConfirmsTheText) {
    // The probe goes into the program-wide table and is removed at the end, so other tests do not
    // see it.
    SymbolTable().DefineSymbol("confirmed", std::make_shared<TConfirmationProbe>());
    auto& edit = Add<TFloatEdit>();
    Show();
    TypeLast(edit, "confirmed()+2");
    EXPECT_EQ(edit.Value(), 2);  // typing never confirms
    QTest::keyClick(&edit, Qt::Key_Return);
    // Enter evaluates the text again with confirmation active: 1 + 2 = 3.
    EXPECT_EQ(edit.Value(), 3);
    // Confirmation lasts only for that evaluation.
    EXPECT_FALSE(TConfirmedEvaluation::Active());
    SymbolTable().RemoveSymbol("confirmed");
}

// In simple mode the text must be a plain number. Integers allow a sign and leading spaces, and
// hexadecimal is written with '$' or "0x". "$FFFFFFFF" is taken as the 32-bit pattern -1, while
// trailing spaces, expressions and decimals are refused. Floats allow spaces on both sides and
// either separator, but refuse nan, inf and a second separator.
TEST_F(ValueEditTest, SimpleValueReadsPlainNumbersOnly) {
    auto& integer = Add<TIntegerEdit>();
    integer.SetSimpleValue(true);
    // The full 32-bit range keeps the extreme cases from being clamped.
    integer.SetMin(std::numeric_limits<std::int32_t>::min());
    integer.SetMax(std::numeric_limits<std::int32_t>::max());
    struct IntegerCase {
        const char* text;
        bool valid;
        std::int32_t value;
    } const integers[] = {
        {"42", true, 42},        {"  -12", true, -12},         {"+7", true, 7},
        {"$1F", true, 31},       {"0x10", true, 16},           {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647}, {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        {"2147483648", false, 0}, {"$100000000", false, 0},    {"2*3", false, 0},
        {"12 ", false, 0},       {"1.5", false, 0},            {"$", false, 0},
    };
    for (const auto& test : integers) {
        // A refused text keeps this 0, which is what the table's invalid rows expect.
        integer.SetValue(0);
        TypeLast(integer, test.text);
        EXPECT_EQ(integer.Valid(), test.valid) << test.text;
        EXPECT_EQ(integer.Value(), test.value) << test.text;
    }

    auto& real = Add<TFloatEdit>();
    real.SetSimpleValue(true);
    real.SetMin(-1e9L);
    real.SetMax(1e9L);
    struct FloatCase {
        const char* text;
        bool valid;
        long double value;
    } const reals[] = {
        {"1,5", true, 1.5L}, {" 2.25 ", true, 2.25L}, {"-3e2", true, -300}, {"+4", true, 4},
        {"2*3", false, 0},   {"nan", false, 0},       {"inf", false, 0},    {"1,5,0", false, 0},
    };
    for (const auto& test : reals) {
        real.SetValue(0);
        TypeLast(real, test.text);
        EXPECT_EQ(real.Valid(), test.valid) << test.text;
        EXPECT_EQ(real.Value(), test.value) << test.text;
    }
}

TEST_F(ValueEditTest, SpinStepsAddOrMultiply) {
    auto& real = Add<TFloatEdit>();
    real.SetMin(0.01L);
    // A negative increment multiplies and divides by its magnitude: up doubles the value and down
    // halves it, as in 1, 2, 4.
    real.SetSpinIncrement(-2);
    real.SetValue(1);
    real.Spin(true, false);
    EXPECT_EQ(real.Value(), 2);
    real.Spin(true, false);
    EXPECT_EQ(real.Value(), 4);
    real.SetValue(1);
    // Halving 0.015625 gives 0.0078125, which is below the minimum of 0.01, so the value clamps
    // there and stays.
    const long double down[] = {0.5L, 0.25L, 0.125L, 0.0625L, 0.03125L, 0.015625L, 0.01L, 0.01L};
    for (const long double expected : down) {
        real.Spin(false, false);
        EXPECT_EQ(real.Value(), expected);
    }
    EXPECT_EQ(real.text(), "0.01");

    real.SetSpinIncrement(1);
    real.SetValue(1);
    real.Spin(true, true);  // Shift: a tenth of the increment
    EXPECT_NEAR(double(real.Value()), 1.1, 1e-15);
    real.Spin(false, false);
    // A full step down from 1.1 gives 0.1. Neither value is exact in binary, hence the tolerance.
    EXPECT_NEAR(double(real.Value()), 0.1, 1e-15);

    auto& integer = Add<TIntegerEdit>();
    integer.SetSpinIncrement(-2);
    integer.SetValue(7);
    integer.Spin(false, false);
    EXPECT_EQ(integer.Value(), 3);  // division toward zero
    integer.Spin(true, true);       // Shift changes nothing for integers
    // Up multiplies by 2: 3 * 2 = 6.
    EXPECT_EQ(integer.Value(), 6);
    integer.SetSpinIncrement(5);
    integer.SetValue(98);
    integer.Spin(true, false);
    // 98 + 5 = 103, which clamps to the maximum of 100.
    EXPECT_EQ(integer.Value(), 100);
    integer.SetMin(std::numeric_limits<std::int32_t>::min());
    integer.SetMax(std::numeric_limits<std::int32_t>::max());
    integer.SetSpinIncrement(std::numeric_limits<std::int32_t>::min());
    integer.SetValue(std::numeric_limits<std::int32_t>::max());
    integer.Spin(true, false);  // the product would overflow 32 bits
    EXPECT_EQ(integer.Value(), std::numeric_limits<std::int32_t>::max());
    integer.Spin(false, false);
    // Down divides 2147483647 by 2147483648 toward zero, which gives 0.
    EXPECT_EQ(integer.Value(), 0);
}

TEST_F(ValueEditTest, ArrowKeysAndButtonsSpinOnlyWithAnIncrement) {
    auto& real = Add<TFloatEdit>();
    Show();
    real.setFocus();
    real.SetValue(5);
    // With no increment set, Up does nothing, and there are no button children.
    QTest::keyClick(&real, Qt::Key_Up);
    EXPECT_EQ(real.Value(), 5);
    EXPECT_FALSE(real.HasSpinButtons());
    EXPECT_EQ(real.findChild<QToolButton*>(), nullptr);

    real.SetSpinIncrement(1);
    ASSERT_TRUE(real.HasSpinButtons());
    QSignalSpy changes(&real, &TValueEdit::OnChangeValue);
    QTest::keyClick(&real, Qt::Key_Up);
    EXPECT_EQ(real.Value(), 6);
    // Shift steps by a tenth of the increment: 6 - 0.1 = 5.9. The text is rewritten and the caret
    // goes to its end, at 3.
    QTest::keyClick(&real, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(double(real.Value()), 5.9, 1e-15);
    EXPECT_EQ(real.text(), "5.9");
    EXPECT_EQ(real.cursorPosition(), 3);
    EXPECT_EQ(changes.count(), 2);

    auto* up = real.findChild<QToolButton*>("SpinUp");
    auto* down = real.findChild<QToolButton*>("SpinDown");
    ASSERT_TRUE(up && down);
    real.SetValue(5);
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    // The three clicks go 5, 6, 7, 6, and each adds one report, giving 5 in total.
    EXPECT_EQ(real.Value(), 6);
    EXPECT_TRUE(real.hasFocus()) << "the buttons do not take the focus";
    EXPECT_EQ(changes.count(), 5);

    // An increment of 0 removes the buttons again, and Up stops spinning.
    real.SetSpinIncrement(0);
    EXPECT_EQ(real.findChild<QToolButton*>(), nullptr);
    QTest::keyClick(&real, Qt::Key_Up);
    EXPECT_EQ(real.Value(), 6);
}

TEST_F(ValueEditTest, SpinButtonsSitInsideTheRightEdgeAndTextNeverRunsUnderThem) {
    for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignRight}) {
        QWidget window;
        TIntegerEdit edit(&window);
        edit.setAlignment(alignment);
        edit.SetMax(std::numeric_limits<std::int32_t>::max());
        edit.SetSpinIncrement(1);
        edit.setGeometry(10, 10, 90, 25);
        window.show();
        auto* up = edit.findChild<QToolButton*>("SpinUp");
        auto* down = edit.findChild<QToolButton*>("SpinDown");
        ASSERT_TRUE(up && down);
        // Each button is 15 wide, and its right edge is 4 pixels inside the edit. The up button
        // runs from y 2 to 12 and the down button starts at y 12, so they share one row.
        EXPECT_EQ(up->geometry(), QRect(90 - 15 - 4, 2, 15, 11));
        EXPECT_EQ(down->geometry(), QRect(90 - 15 - 4, 12, 15, 11)) << "one pixel of overlap";

        // A ten-digit value and then a long typed expression both make the text scroll, and the
        // caret must stay left of the buttons in both alignments.
        edit.SetValue(2000000000);
        edit.end(false);
        EXPECT_LT(CursorRight(edit), up->x());
        QTest::keyClicks(&edit, "+1111111111-1111111111");
        EXPECT_LT(CursorRight(edit), up->x());

        // Disabling the edit disables its buttons with it.
        edit.setEnabled(false);
        EXPECT_FALSE(up->isEnabled());
        EXPECT_FALSE(down->isEnabled());
    }
}

TEST_F(ValueEditTest, WheelSpinsTheEditAndFocusesEditsUnderThePointer) {
    auto& focused = Add<TIntegerEdit>();
    auto& other = Add<TIntegerEdit>();
    auto& plain = Add<TIntegerEdit>();
    auto& list = Add<QListWidget>();
    auto& slider = Add<QSlider>();
    for (auto* edit : {&focused, &other}) {
        edit->SetSpinIncrement(1);
        edit->SetValue(10);
    }
    list.addItems({"a", "b", "c"});
    slider.setRange(0, 100);
    slider.setSingleStep(5);
    slider.setValue(50);
    Show();
    focused.setFocus();

    // One notch of 120 is one increment, and -240 is two steps down.
    Wheel(focused, 120);
    EXPECT_EQ(focused.Value(), 11);
    Wheel(focused, -240);
    EXPECT_EQ(focused.Value(), 9);
    // Half notches add up: the second 60 completes a notch and spins.
    Wheel(focused, 60);  // half a notch: nothing yet
    EXPECT_EQ(focused.Value(), 9);
    Wheel(focused, 60);
    EXPECT_EQ(focused.Value(), 10);

    Wheel(other, 120);  // takes the focus and spins
    EXPECT_TRUE(other.hasFocus());
    EXPECT_EQ(other.Value(), 11);
    EXPECT_EQ(focused.Value(), 10);

    // An edit without spin buttons ignores the wheel, so the focus stays on the other edit and the
    // value stays 0.
    Wheel(plain, 120);  // no spin buttons: neither focus nor value
    EXPECT_TRUE(other.hasFocus());
    EXPECT_EQ(plain.Value(), 0);

    Wheel(*list.viewport(), 120);
    EXPECT_TRUE(list.hasFocus());

    // Each notch moves the slider by its single step of 5: 50 becomes 45.
    Wheel(slider, 120);  // up decreases
    EXPECT_TRUE(slider.hasFocus());
    EXPECT_EQ(slider.value(), 45);
}

TEST_F(ValueEditTest, WheelWithoutFocusRuleSpinsWithoutFocusing) {
    auto& focused = Add<TIntegerEdit>();
    auto& other = Add<TIntegerEdit>();
    // With this rule off, the wheel spins an edit without taking the focus. Trace: 0 + 1 + 1 - 1 =
    // 1.
    focused.SetFocusOnMouseWheel(false);
    other.SetFocusOnMouseWheel(false);
    focused.SetSpinIncrement(1);
    other.SetSpinIncrement(1);
    Show();
    focused.setFocus();
    Wheel(other, 120);
    Wheel(other, 120);
    Wheel(other, -120);
    EXPECT_TRUE(focused.hasFocus());
    EXPECT_EQ(other.Value(), 1);
}

TEST_F(ValueEditTest, KeyboardEntrySelectsAllUnlessAutoSelectIsOff) {
    auto& first = Add<TIntegerEdit>();
    auto& second = Add<TIntegerEdit>();
    first.SetValue(12);
    second.SetValue(34);
    Show();
    // Entering by Tab selects the whole text.
    second.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(second.selectedText(), "34");
    first.SetAutoSelect(false);
    // With AutoSelect off, entering by Tab leaves nothing selected.
    first.setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(first.hasSelectedText());
}

TEST_F(ValueEditTest, FieldFocusedAsItsWindowOpensSelectsAll) {
    auto& edit = Add<TIntegerEdit>();
    edit.SetValue(56);
    // The edit already has the focus, with nothing selected, before the window opens.
    edit.setFocus();
    edit.deselect();
    Show();
    EXPECT_TRUE(edit.hasFocus());
    EXPECT_EQ(edit.selectedText(), "56");
    // Coming back to the window later keeps where the caret was put.
    edit.setCursorPosition(1);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    EXPECT_FALSE(edit.hasSelectedText());
}

}  // namespace
}  // namespace quillary
