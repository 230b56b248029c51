#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <QStringList>

#include "services/StyleForm.h"

#include <QTextEdit>

class QPushButton;

namespace quillary {

// The caption and icon of a message box.
enum class TMessageType { Warning, Error, Information, Confirm, Custom };

// Button kinds in the order in which they stand from left to right.
enum class TMessageButton { Yes, No, YesToAll, NoToAll, All, OK, Retry, Ignore, Abort, Cancel, Help };

// A set of buttons: bit i selects the kind of value i.
using TMessageButtons = std::uint16_t;

constexpr TMessageButtons Buttons(std::initializer_list<TMessageButton> kinds) {
    TMessageButtons set = 0;
    for (TMessageButton kind : kinds) set |= TMessageButtons(1u << unsigned(kind));
    return set;
}

// Results of the program's dialogs; closing a message box by its frame gives mrCancel.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// The text of a message box: plain text that wraps at word boundaries or, for words too
// long for a line, anywhere; selectable and copyable; scrolled when taller than its place.
class TMessageText : public QTextEdit {
    Q_OBJECT
public:
    explicit TMessageText(const QString& text, QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    // The height the text takes at a width.
    int HeightForWidth(int width) const;
};

// Opens the help topic of a message box's help context; set by the editor.
void SetHelpContextHandler(std::function<void(int helpContext)> handler);

// The message box and the choice box: a text, an icon and a row of buttons in the order
// given, centred on the screen. Escape presses the Escape button, or does nothing when
// there is none.
class TMessageDialog : public TStyleForm {
    Q_OBJECT
public:
    struct ButtonSpec {
        QString Caption;
        int Result = mrNone;  // mrNone: the button does not close the box (Help)
    };

    // The box of ShowMessageBox.
    static std::unique_ptr<TMessageDialog> ForButtons(const QString& text, TMessageType type,
                                                      TMessageButtons buttons, int helpContext);
    // The box of ShowChoiceBox.
    static std::unique_ptr<TMessageDialog> ForChoices(const QString& text, TMessageType type,
                                                      const QStringList& captions, int escapeNumber);

    const std::vector<QPushButton*>& ButtonWidgets() const { return buttons_; }
    QPushButton* DefaultButton() const { return defaultButton_; }
    QPushButton* EscapeButton() const { return escapeButton_; }
    TMessageText* TextLabel() const { return textLabel_; }

    // Closing by the window frame.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TMessageDialog(const QString& text, TMessageType type, const std::vector<ButtonSpec>& buttons,
                   int defaultIndex, int escapeIndex, int closeResult, int helpContext);

    std::vector<QPushButton*> buttons_;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* escapeButton_ = nullptr;
    TMessageText* textLabel_ = nullptr;
    int closeResult_;
};

// Runs a modal message box and returns the pressed button's result.
int ShowMessageBox(const QString& text, TMessageType type, TMessageButtons buttons, int helpContext = 0);

// Runs a modal box with the given captions; the first button is the default, the button
// numbered escapeNumber (1-based, clamped to the list) the Escape button. Returns the
// 1-based number of the pressed button, 0 when the box was closed by its frame.
int ShowChoiceBox(const QString& text, TMessageType type, const QStringList& captions, int escapeNumber);

// Centres a window on the screen it is on.
void CenterOnScreen(QWidget& window);

}  // namespace quillary
