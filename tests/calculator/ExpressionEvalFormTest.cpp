/*
 * Drives the expression evaluator dialog through its own actions and widgets instead of real user
 * input. Each check writes text into the memo, runs the execute action and reads the result label,
 * while the symbol list model is checked row by row against the symbol table. Double clicks,
 * Return, Delete and letter keys go to the list view. OpenCalculator shows the form modally, so
 * its checks queue their actions with OnNextModal before the call that blocks.
 */
#include "calculator/ExpressionEvalForm.h"

#include "calculator/PlotForm.h"
#include "expr/ExpressionEval.h"
#include "services/InputText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace quillary {
namespace {

// Runs `action` on the modal window that the next call opens, once it is up.
void OnNextModal(std::function<void(QWidget&)> action) {
    // A zero-delay timer fires only once the event loop runs, which here is the loop of the modal
    // window opened by the next call, so this must be queued before that call.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        // If no modal window is up when the timer fires, the test fails here and the action is
        // skipped.
        ASSERT_NE(modal, nullptr);
        action(*modal);
    });
}

class ExpressionEvalFormTest : public testing::Test {
protected:
    // table_ is declared before form_, so it is built first and the form can hold it by reference.
    // With ErrorOnUndefined set, an unknown name such as PI gives "Undefined symbol" rather than a
    // value.
    ExpressionEvalFormTest() : form_(table_) { table_.ErrorOnUndefined = true; }

    QString Evaluate(const QString& text) {
        form_.ExpressionMemo()->setPlainText(text);
        form_.ActionRunExecute();
        return form_.ResultLabel()->text();
    }
    int Caret() const { return form_.ExpressionMemo()->textCursor().position(); }
    // IndexOf gives -1 for a name that is not in the table, which is how deletions are checked.
    int RowOf(const std::string& name) const { return table_.IndexOf(name); }
    // Column 0 holds a symbol's caption and column 1 its description or current value.
    QString Cell(int row, int column) const {
        return form_.SymbolList()->data(form_.SymbolList()->index(row, column), Qt::DisplayRole).toString();
    }
    void Select(const std::string& name) {
        form_.ListView()->setCurrentIndex(form_.SymbolList()->index(RowOf(name), 0));
    }
    // This maps the view's current row back through the table, so it relies on list rows being in
    // table order.
    std::string CurrentName() const { return table_.Get(form_.ListView()->currentIndex().row()); }

    TSymbolTable table_;
    TExpressionEvalForm form_;
};

TEST_F(ExpressionEvalFormTest, ShowsResultsAndListsDefinitions) {
    const int before = form_.SymbolList()->rowCount();
    // ":a=2; a*3" defines a as 2 and returns 6. Because 6 is a whole number up to 255, the label
    // adds its hex and 8-digit binary forms.
    EXPECT_EQ(Evaluate(":a=2; a*3"), "6     Hex: 6     Bin: 00000110");
    EXPECT_EQ(form_.LastValue(), 6);
    // Only the new symbol a adds a row.
    ASSERT_EQ(form_.SymbolList()->rowCount(), before + 1);
    EXPECT_EQ(Cell(RowOf("a"), 0), "a");
    EXPECT_EQ(Cell(RowOf("a"), 1), "2");
    // Fractions are shown fixed to 12 decimals, very small values in 15-digit scientific form,
    // zero as plain 0 and division by zero as INF.
    EXPECT_EQ(Evaluate("1/3"), "0.333333333333");
    EXPECT_EQ(Evaluate("1e-5"), "1.00000000000000E-5");
    EXPECT_EQ(Evaluate("0"), "0");
    EXPECT_EQ(Evaluate("1/0"), "INF");
}

// Each case gives the message the label must show and the caret position where the error points.
// For "1+\n2 3" the newline counts as one character, so the caret lands at 2 + 1 + 2 = 5, just
// before the 3.
TEST_F(ExpressionEvalFormTest, ErrorsShowTheirMessageAndPlaceTheCaret) {
    const struct {
        const char* text;
        const char* message;
        int caret;  // -1: left where it was
    } cases[] = {
        {"2 3", "Operator expected", 2},
        {"1+\n2 3", "Operator expected", 5},
        {"*2", "Unexpected character: *", 0},
        {"pi+PI", "Undefined symbol: PI", 5},
        {"0/0", "Invalid floating point operation", -1},
        {"", "Expression is empty", -1},
        {"sin (0)", "( expected", 3},
    };
    for (const auto& test : cases) {
        // The caret is reset to 0 before each run, so a case that leaves the caret alone cannot
        // pass by keeping where an earlier case put it.
        form_.ExpressionMemo()->setPlainText(test.text);
        QTextCursor cursor = form_.ExpressionMemo()->textCursor();
        cursor.setPosition(0);
        form_.ExpressionMemo()->setTextCursor(cursor);
        form_.ActionRunExecute();
        EXPECT_EQ(form_.ResultLabel()->text(), test.message) << test.text;
        if (test.caret >= 0) {
            EXPECT_EQ(Caret(), test.caret) << test.text;
        }
    }
    // Deep nesting is one more message, not a crash.
    EXPECT_EQ(Evaluate(QString(400, u'(') + "1"), "Expression is nested too deeply");
}

TEST_F(ExpressionEvalFormTest, ListCaptionsAndDescriptions) {
    // f and h must be defined before the list is read, so that user functions appear next to the
    // built-ins.
    Evaluate(":f(t)=t^2; :h()=pi*2; 1");
    const struct {
        const char* name;
        const char* caption;
        const char* description;
    } cases[] = {
        {"sin", "sin(x)", "Standard function"},
        {"sqrt", "sqrt(x)", "Square root"},
        {"num.root", "num.root(expression,x)", "Root of expression in x"},
        {"num.solve", "num.solve(equation,x)", "Solve equation in x"},
        {"num.Guess", "num.Guess", "0.500000001"},
        {"inf", "inf", "INF"},
        {"f", "f(t)", "t^2"},
        {"h", "h", "pi*2"},
    };
    // A function caption lists its parameters and its description is its body, but h has no
    // parameters and so shows without brackets. A value shows its formatted number.
    for (const auto& test : cases) {
        const int row = RowOf(test.name);
        ASSERT_GE(row, 0) << test.name;
        EXPECT_EQ(Cell(row, 0), test.caption);
        EXPECT_EQ(Cell(row, 1), test.description);
    }
}

// Deleting removes a symbol from both the list and the table. Resetting brings back the built-ins,
// drops user symbols such as w, and leaves one row per table entry.
TEST_F(ExpressionEvalFormTest, DeleteAndResetSymbols) {
    Evaluate(":w=7; 1");
    Select("pi");
    form_.DeleteSymbolItemClick();
    EXPECT_EQ(RowOf("pi"), -1);
    EXPECT_EQ(Evaluate("pi"), "Undefined symbol: pi");
    form_.ActionResetSymbolsExecute();
    EXPECT_GE(RowOf("pi"), 0);
    EXPECT_EQ(RowOf("w"), -1);
    EXPECT_EQ(form_.SymbolList()->rowCount(), table_.Count());
    // The Delete key on the list does the same.
    Select("e");
    QTest::keyClick(form_.ListView(), Qt::Key_Delete);
    EXPECT_EQ(RowOf("e"), -1);
}

// With the caret at the end, each insertion appends. Functions add "name(" and values add the bare
// name, so the memo reads "1+sin(pinum.root(".
TEST_F(ExpressionEvalFormTest, DoubleClickInsertsNamesAtTheCaret) {
    form_.ExpressionMemo()->setPlainText("1+");
    form_.ExpressionMemo()->moveCursor(QTextCursor::End);
    Select("sin");
    form_.ListViewDblClick();
    Select("pi");
    form_.ListViewDblClick();
    Select("num.root");
    QTest::keyClick(form_.ListView(), Qt::Key_Return);
    EXPECT_EQ(form_.ExpressionMemo()->toPlainText(), "1+sin(pinum.root(");
}

// Double-clicking a value opens a "Change value" prompt filled with the current value. The
// accepted text is evaluated as an expression, so "1+1" stores 2 and the list cell shows the new
// value.
TEST_F(ExpressionEvalFormTest, ChangeValueOfAParameter) {
    Select("num.Guess");
    OnNextModal([](QWidget& modal) {
        auto& prompt = dynamic_cast<TInputTextDialog&>(modal);
        EXPECT_EQ(prompt.windowTitle(), "Change value");
        EXPECT_EQ(prompt.Edit()->text(), "0.500000001");
        prompt.Edit()->setText("1+1");
        prompt.accept();
    });
    form_.ListViewDblClick();
    EXPECT_EQ(dynamic_cast<TSymbolValue*>(table_.FindSymbol("num.Guess"))->Value, 2);
    EXPECT_EQ(Cell(RowOf("num.Guess"), 1), "2");
}

TEST_F(ExpressionEvalFormTest, ChangeValueWithBadTextKeepsTheValue) {
    Select("num.Guess");
    OnNextModal([](QWidget& modal) {
        auto& prompt = dynamic_cast<TInputTextDialog&>(modal);
        prompt.Edit()->setText("2 3");
        // This is queued from inside the prompt, before accept, so it fires in the error box's own
        // loop. Rejecting that box keeps the old value.
        OnNextModal([](QWidget& error) { static_cast<QDialog&>(error).reject(); });  // the error box
        prompt.accept();
    });
    form_.ListViewDblClick();
    EXPECT_EQ(dynamic_cast<TSymbolValue*>(table_.FindSymbol("num.Guess"))->Value, 0.500000001L);
}

// Shift+G jumps to the first name that starts with a capital G. A plain g with no lower-case match
// moves to the name that follows in list order.
TEST_F(ExpressionEvalFormTest, LetterKeysJumpByCase) {
    QTest::keyClick(form_.ListView(), Qt::Key_G, Qt::ShiftModifier);
    EXPECT_EQ(CurrentName(), "Gb");
    // No lower-case name starts with g among the built-ins: the next name after it.
    QTest::keyClick(form_.ListView(), Qt::Key_G);
    EXPECT_EQ(CurrentName(), "inf");
    // Gz is defined so that a capital-G name exists after gamma, showing that a plain g still
    // picks the lower-case name.
    Evaluate(":gamma=1; :Gz=2; 1");
    QTest::keyClick(form_.ListView(), Qt::Key_G);
    EXPECT_EQ(CurrentName(), "gamma");
    QTest::keyClick(form_.ListView(), Qt::Key_S);
    EXPECT_EQ(CurrentName(), "sin");
    // The jump both moves the current index and selects that row.
    EXPECT_TRUE(form_.ListView()->selectionModel()->isRowSelected(RowOf("sin"), {}));
    // Past the last name nothing moves.
    QTest::keyClick(form_.ListView(), Qt::Key_Z);
    EXPECT_EQ(CurrentName(), "sin");
}

// The title argument sets the window title, and the default title is used when it is left out. The
// call returns the last value run. The second call returns 0 because nothing is run, even though
// the memo still holds "20+1" from before.
TEST(OpenCalculatorTest, KeepsTheMemoTextAndReturnsTheLastValue) {
    TSymbolTable table;
    OnNextModal([](QWidget& modal) {
        auto& form = dynamic_cast<TExpressionEvalForm&>(modal);
        EXPECT_EQ(form.windowTitle(), "Sums");
        form.ExpressionMemo()->setPlainText("20+1");
        form.ActionRunExecute();
        form.reject();
    });
    EXPECT_EQ(OpenCalculator(&table, "Sums"), 21);
    OnNextModal([](QWidget& modal) {
        auto& form = dynamic_cast<TExpressionEvalForm&>(modal);
        EXPECT_EQ(form.windowTitle(), "Expression evaluator");
        EXPECT_EQ(form.ExpressionMemo()->toPlainText(), "20+1");
        form.reject();
    });
    EXPECT_EQ(OpenCalculator(&table), 0);
}

}  // namespace
}  // namespace quillary
