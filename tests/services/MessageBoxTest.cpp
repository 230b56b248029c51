/*
 * Exercises the message dialog. The tests cover which buttons a set yields, their order, the
 * default and Escape buttons, accelerator letters, the help button, captions, text layout and
 * copying. They also cover the choice box, which numbers free captions, and the input-text dialog.
 * Most boxes are built with ForButtons or ForChoices and shown without a modal loop, so keys can
 * be sent and result() read afterwards. The blocking Show functions are answered through
 * test::WhenModal.
 */
#include "services/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "QtPrinting.h"
#include "services/InputText.h"

namespace quillary {
namespace {

using Kind = TMessageButton;

// Captions come in the order the box keeps its buttons, which the layout checks show is left to
// right.
QStringList Captions(const TMessageDialog& box) {
    QStringList captions;
    for (const QPushButton* button : box.ButtonWidgets()) captions << button->text();
    return captions;
}

void PressKey(QDialog& dialog, Qt::Key key) {
    // Falls back to the dialog itself when nothing has focus, so the key still reaches the
    // dialog's own handling.
    QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
    QTest::keyClick(target, key);
}

// One parameter row. Results use the mr constants, and mrNone means the key left the box open.
struct ButtonSetCase {
    const char* name;
    TMessageButtons set;
    QStringList captions;
    const char* defaultCaption;  // nullptr: none
    const char* escapeCaption;   // nullptr: Escape does nothing
    int enterResult;
    int escapeResult;
};

class MessageBoxButtons : public ::testing::TestWithParam<ButtonSetCase> {};

TEST_P(MessageBoxButtons, OrderDefaultAndEscape) {
    const ButtonSetCase& c = GetParam();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // A fresh box is built for each key, since either key may close the previous one.
        auto box = TMessageDialog::ForButtons("Save changes?", TMessageType::Confirm, c.set, 0);
        EXPECT_EQ(Captions(*box), c.captions);
        const auto& buttons = box->ButtonWidgets();
        // Buttons sit in one row without overlap, each strictly right of the one before.
        for (size_t i = 1; i < buttons.size(); ++i) {
            EXPECT_LT(buttons[i - 1]->geometry().right(), buttons[i]->geometry().left());
            EXPECT_EQ(buttons[i - 1]->y(), buttons[i]->y());
        }
        EXPECT_EQ(box->DefaultButton() ? box->DefaultButton()->text() : QString(),
                  c.defaultCaption ? QString(c.defaultCaption) : QString());
        EXPECT_EQ(box->EscapeButton() ? box->EscapeButton()->text() : QString(),
                  c.escapeCaption ? QString(c.escapeCaption) : QString());

        box->show();
        PressKey(*box, key);
        const int expected = key == Qt::Key_Return ? c.enterResult : c.escapeResult;
        // The box is hidden exactly when the key produced a result.
        EXPECT_EQ(box->isVisible(), expected == mrNone) << (key == Qt::Key_Return ? "Enter" : "Escape");
        EXPECT_EQ(box->result(), expected) << (key == Qt::Key_Return ? "Enter" : "Escape");
    }
}

// The box sets the order, not the list given to Buttons(): Cancel, No, Yes in gives Yes, No,
// Cancel out. Without Cancel, No takes Escape in a yes/no box, and a lone OK takes both keys. Sets
// with Abort or the to-all buttons have no Escape button. With every kind set at once, OK is
// default over Yes.
INSTANTIATE_TEST_SUITE_P(
    Sets, MessageBoxButtons,
    ::testing::Values(
        ButtonSetCase{"YesNoCancel", Buttons({Kind::Cancel, Kind::No, Kind::Yes}), {"&Yes", "&No", "Cancel"}, "&Yes",
                      "Cancel", mrYes, mrCancel},
        ButtonSetCase{"AbortRetryIgnore", Buttons({Kind::Abort, Kind::Retry, Kind::Ignore}),
                      {"&Retry", "&Ignore", "&Abort"}, "&Retry", nullptr, mrRetry, mrNone},
        ButtonSetCase{"YesNo", Buttons({Kind::Yes, Kind::No}), {"&Yes", "&No"}, "&Yes", "&No", mrYes, mrNo},
        ButtonSetCase{"OK", Buttons({Kind::OK}), {"OK"}, "OK", "OK", mrOk, mrOk},
        ButtonSetCase{"OKCancel", Buttons({Kind::OK, Kind::Cancel}), {"OK", "Cancel"}, "OK", "Cancel", mrOk, mrCancel},
        ButtonSetCase{"YesAllNoToAll", Buttons({Kind::NoToAll, Kind::All, Kind::YesToAll, Kind::Yes}),
                      {"&Yes", "Yes to &All", "N&o to All", "&All"}, "&Yes", nullptr, mrYes, mrNone},
        ButtonSetCase{"AllKinds", 0x07FF,
                      {"&Yes", "&No", "Yes to &All", "N&o to All", "&All", "OK", "&Retry", "&Ignore", "&Abort",
                       "Cancel", "&Help"},
                      "OK", "Cancel", mrOk, mrCancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBox, HelpButtonDoesNotCloseAndFrameGivesCancel) {
    int shownContext = -1;
    // The help handler is global, so it is cleared at the end and later tests see none.
    SetHelpContextHandler([&shownContext](int context) { shownContext = context; });
    auto box = TMessageDialog::ForButtons("Text", TMessageType::Information, Buttons({Kind::Help}), 1234);
    box->show();
    // Help hands the box's context number to the handler and leaves the box open.
    QTest::mouseClick(box->ButtonWidgets().front(), Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(shownContext, 1234);
    // Closing through the window frame counts as Cancel.
    box->close();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), mrCancel);
    SetHelpContextHandler(nullptr);
}

TEST(MessageBox, CaptionTextAndLayout) {
    const struct {
        TMessageType type;
        const char* caption;
    } types[] = {{TMessageType::Warning, "Warning"},
                 {TMessageType::Error, "Error"},
                 {TMessageType::Information, "Information"},
                 {TMessageType::Confirm, "Confirm"},
                 {TMessageType::Custom, "Quillary"}};
    // A custom box takes the application display name as caption and shows no icon. The ampersand
    // appears literally because the text is plain, not rich.
    for (const auto& t : types) {
        auto box = TMessageDialog::ForButtons("Fish & Chips", t.type, Buttons({Kind::OK}), 0);
        EXPECT_EQ(box->windowTitle(), t.caption);
        EXPECT_EQ(box->TextLabel()->text(), "Fish & Chips");
        EXPECT_FALSE(box->TextLabel()->acceptRichText());
        // The text starts after the icon, except in a custom box, which has none.
        EXPECT_EQ(box->TextLabel()->x() > 40, t.type != TMessageType::Custom);
    }

    // Four hundred words must wrap. The text stays within half the screen width, runs over several
    // lines and ends above the buttons.
    const QString longText = QString("word ").repeated(400);
    auto box = TMessageDialog::ForButtons(longText, TMessageType::Error, Buttons({Kind::OK}), 0);
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->TextLabel()->width(), screen.width() / 2);
    EXPECT_GT(box->TextLabel()->height(), 3 * box->fontMetrics().height());
    EXPECT_LT(box->TextLabel()->geometry().bottom(), box->ButtonWidgets().front()->y());
    // Centres are compared in four-pixel steps, which allows for rounding in frame sizes.
    EXPECT_EQ(box->frameGeometry().center().x() / 4, screen.center().x() / 4);
}

TEST(MessageBox, TextTallerThanTheScreenScrollsAndLongWordsWrap) {
    struct Case {
        const char* name;
        QString text;
        bool scrolls;
    };
    // Only the two thousand lines are too tall, so only they scroll. The 300-character word and
    // the long path wrap instead of scrolling sideways.
    const Case cases[] = {
        {"many lines", QString("line\n").repeated(2000) + "last", true},
        {"one long word", QString("x").repeated(300), false},
        {"long path", "The bug report was saved to /" + QString("folder/").repeated(60) + "bug-report.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = TMessageDialog::ForButtons(c.text, TMessageType::Error, Buttons({Kind::OK}), 0);
        box->show();
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->height(), screen.height());
        EXPECT_LE(box->width(), screen.width());
        const QPushButton* ok = box->ButtonWidgets().front();
        // The OK button's bottom-right pixel, mapped to global coordinates, must lie on the screen
        // so the button can always be reached.
        EXPECT_TRUE(screen.contains(ok->mapToGlobal(QPoint(ok->width() - 1, ok->height() - 1))));
        TMessageText* text = box->TextLabel();
        EXPECT_EQ(text->verticalScrollBar()->maximum() > 0, c.scrolls);
        EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);  // nothing sticks out sideways
        EXPECT_GT(text->height(), 2 * box->fontMetrics().height());
    }
}

TEST(MessageBox, TextCanBeSelectedAndCopied) {
    auto box = TMessageDialog::ForButtons("Saved to /tmp/report.txt", TMessageType::Information, Buttons({Kind::OK}), 0);
    box->show();
    TMessageText* text = box->TextLabel();
    // Making the text selectable does not take focus from the default button.
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(box->focusWidget(), box->DefaultButton());  // Enter still answers the box
    // Ctrl+C on the box copies the whole message, or what is selected of it.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box->focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Saved to /tmp/report.txt");
    // Positions 9 to 13 select "/tmp", since "Saved to " is nine characters long.
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(9);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    QTest::keyClick(box->focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/tmp");
    // Copying does not close the box.
    EXPECT_TRUE(box->isVisible());
}

TEST(MessageBox, BareAcceleratorLettersAnswerTheBox) {
    struct Case {
        TMessageButtons set;
        Qt::Key key;
        int result;  // mrNone: the box stays open
    };
    // A letter pressed without Alt presses the button whose caption marks it with an ampersand, so
    // O picks "N&o to All". OK and Cancel carry no marks, so C does nothing, and neither does a
    // letter that no caption marks.
    const Case cases[] = {
        {Buttons({Kind::Yes, Kind::No, Kind::Cancel}), Qt::Key_N, mrNo},
        {Buttons({Kind::Yes, Kind::No, Kind::Cancel}), Qt::Key_Y, mrYes},
        {Buttons({Kind::Yes, Kind::No, Kind::NoToAll}), Qt::Key_O, mrNoToAll},
        {Buttons({Kind::Abort, Kind::Retry, Kind::Ignore}), Qt::Key_R, mrRetry},
        {Buttons({Kind::OK, Kind::Cancel}), Qt::Key_C, mrNone},  // no accelerators
        {Buttons({Kind::Yes, Kind::No}), Qt::Key_Q, mrNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        auto box = TMessageDialog::ForButtons("Replace?", TMessageType::Confirm, c.set, 0);
        box->show();
        QTest::keyClick(box->focusWidget(), c.key);
        EXPECT_EQ(box->isVisible(), c.result == mrNone);
        if (c.result != mrNone) {
            EXPECT_EQ(box->result(), c.result);
        }
    }
}

TEST(MessageBox, BoxIsAtLeastAsWideAsItsCaption) {
    // The display name is saved and restored so the long caption does not leak into later tests.
    const QString saved = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QString("Very long program caption ").repeated(3));
    auto box = TMessageDialog::ForButtons("x", TMessageType::Custom, Buttons({Kind::OK}), 0);
    // Measured in the font Qt keeps for subwindow title bars; the box must be wider than its
    // caption in that font.
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GT(box->width(), title.horizontalAdvance(box->windowTitle()));
    QGuiApplication::setApplicationDisplayName(saved);
}

// ForChoices results are the one-based position of the pressed caption.
TEST(ChoiceBox, EscapeNumberIsClampedAndFrameGivesZero) {
    const QStringList captions{"&Ignore", "Send bug report", "Terminate application"};
    const struct {
        int escapeNumber;
        int escapeResult;
    } cases[] = {{5, 3}, {0, 1}, {1, 1}, {2, 2}, {-7, 1}};
    for (const auto& c : cases) {
        auto box = TMessageDialog::ForChoices("Broken", TMessageType::Error, captions, c.escapeNumber);
        EXPECT_EQ(Captions(*box), captions);
        // The first choice is the default in each case.
        EXPECT_EQ(box->DefaultButton(), box->ButtonWidgets().front());
        box->show();
        PressKey(*box, Qt::Key_Escape);
        EXPECT_EQ(box->result(), c.escapeResult) << c.escapeNumber;
    }

    auto box = TMessageDialog::ForChoices("Broken", TMessageType::Error, captions, 1);
    box->show();
    // Closing through the frame gives 0, which no button produces.
    box->close();
    EXPECT_EQ(box->result(), 0);

    test::WhenModal<TMessageDialog>([](TMessageDialog* modal) {
        QTest::mouseClick(modal->ButtonWidgets()[1], Qt::LeftButton);
    });
    // The modal form numbers buttons the same way, so the second button returns 2.
    EXPECT_EQ(ShowChoiceBox("Broken", TMessageType::Error, captions, 1), 2);
}

TEST(ShowMessageBox, ReturnsThePressedButton) {
    test::WhenModal<TMessageDialog>(
        [](TMessageDialog* modal) { QTest::keyClick(modal->focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(ShowMessageBox("Replace?", TMessageType::Confirm, Buttons({Kind::Yes, Kind::No, Kind::Cancel})), mrYes);
    test::WhenModal<TMessageDialog>(
        [](TMessageDialog* modal) { QTest::keyClick(modal->focusWidget(), Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageBox("Replace?", TMessageType::Confirm, Buttons({Kind::Yes, Kind::No})), mrNo);
}

TEST(InputText, OkTakesTheTypedTextCancelKeepsTheOld) {
    // The text is passed in and out through the reference.
    QString text = "Page 1";
    test::WhenModal<TInputTextDialog>([](TInputTextDialog* dialog) {
        // The old text arrives selected, so typing replaces it.
        EXPECT_EQ(dialog->Edit()->selectedText(), "Page 1");
        QTest::keyClicks(dialog->Edit(), "Cover");
        QTest::keyClick(dialog->Edit(), Qt::Key_Return);
    });
    EXPECT_TRUE(InputText("Rename page", "&Name:", text));
    EXPECT_EQ(text, "Cover");

    test::WhenModal<TInputTextDialog>([](TInputTextDialog* dialog) {
        QTest::keyClicks(dialog->Edit(), "Other");
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
    });
    // Escape returns false and leaves the variable holding the last accepted text.
    EXPECT_FALSE(InputText("Rename page", "&Name:", text));
    EXPECT_EQ(text, "Cover");

    // Built directly to check the layout: OK in the left half and Cancel in the right, on one row
    // below the edit. The prompt keeps its accelerator ampersand.
    TInputTextDialog dialog("Rename page", "&Name:", "x");
    const QPushButton* ok = dialog.OkButton();
    const QPushButton* cancel = dialog.CancelButton();
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LT(ok->geometry().right(), dialog.width() / 2);
    EXPECT_GT(cancel->x(), dialog.width() / 2);
    EXPECT_GT(ok->y(), dialog.Edit()->geometry().bottom());
    EXPECT_NE(dialog.findChild<QLabel*>()->text().indexOf('&'), -1);
}

TEST(InputText, PromptWiderThanTheBoxWraps) {
    // A prompt too wide for the box wraps inside the dialog, takes more than two lines and pushes
    // the edit below it.
    TInputTextDialog dialog("Rename page", QString("A long prompt ").repeated(20) + "&Name:", "x");
    const QLabel* prompt = dialog.findChild<QLabel*>();
    EXPECT_LE(prompt->geometry().right(), dialog.width());
    EXPECT_GT(prompt->height(), 2 * prompt->fontMetrics().height());
    EXPECT_GT(dialog.Edit()->y(), prompt->geometry().bottom());
}

}  // namespace
}  // namespace quillary
