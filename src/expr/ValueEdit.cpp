/*
 * Numeric line edits whose typed text is read as a number, checked against a range and stored,
 * with invalid text only recoloured. Each user edit runs ReadText, which asks the subclass in turn
 * to parse (ReadNumber), to classify against the range (RangeSide) and to store (StoreNumber or
 * StoreBound), then emits OnChangeValue. Values set by code go through WriteText, and setText does
 * not emit textEdited, so they never loop back into ReadText. Buttons, arrow keys and the wheel
 * all end in Spin, whose SpinValue clamps through SetValue. valid_ and normalPalette_ are shared
 * by ReadText, ShowValid and WriteText.
 */
#include "expr/ValueEdit.h"

#include "expr/ExpressionEval.h"
#include "expr/FloatFormat.h"
#include "expr/NumberText.h"
#include "expr/WheelFocus.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <exception>
#include <string_view>

namespace quillary {

namespace {

// Width of each spin button in pixels; it also sets the right text margin, so the text never runs
// under the buttons.
constexpr int SpinButtonWidth = 15;

// 99 fits no base, so the single test `digit >= base` rejects any other character in decimal and
// hex alike, e.g. 'g' (99 >= 16) or a trailing blank.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// A 32-bit integer in the usual plain syntax: leading blanks, an optional sign, then
// decimal digits or '$' / "0x" and up to 32 bits of hexadecimal ones (wrapping into the
// sign as two's complement). Nothing may follow.
bool ReadPlainInteger(std::string_view text, long double& number) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-", "$" or "0x", is not a number.
    if (i == text.size()) return false;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= base) return false;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
        // Checked after every digit, so the magnitude stays far below the 64-bit limit and long
        // inputs stop early.
        if (magnitude > 0xFFFFFFFFu) return false;
    }
    if (base == 10) {
        // The decimal range is asymmetric: "-2147483648" is accepted, "2147483648" is not.
        if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
        number = negative ? -static_cast<long double>(magnitude) : static_cast<long double>(magnitude);
    } else {
        // Hex digits are read as a 32-bit pattern: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
        const auto bits = static_cast<long double>(static_cast<std::int32_t>(std::uint32_t(magnitude)));
        number = negative ? -bits : bits;
    }
    return true;
}

// A plain decimal real: blanks around it, an optional sign, the first ',' as the point.
bool ReadPlainFloat(std::string_view text, long double& number) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    // The closing find_last_not_of cannot fail here, because a non-blank was found at `first`.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.front() == '+') {
        text.remove_prefix(1);
        // Only one sign: "+-5" and a lone "+" are rejected before the decimal reader sees them.
        if (text.empty() || text.front() == '-') return false;
    }
    // Only a numeral: the number reader would also take words such as "nan".
    if (text.find_first_not_of("0123456789.,eE+-") != std::string_view::npos) return false;
    return ParseDecimalNumber(text, number);
}

// A number of the expression language, or false on any failure.
bool Evaluate(const std::string& text, TSymbolTable& table, long double& number) {
    // Any std::exception from evaluation means "no number", and a NaN result (line below) counts
    // the same.
    try {
        number = EvaluateExpression(text, &table);
    } catch (const std::exception&) {
        return false;
    }
    return !std::isnan(number);
}

}  // namespace

std::optional<long double> WholeNumberOf(long double exact) {
    // Example: 2.99995 gives 3, while 2.9 (0.1 away) gives none and the integer edit shows its
    // text as invalid.
    const long double whole = std::nearbyint(exact);
    // Also none for infinities, whose difference is NaN.
    if (!(std::fabs(whole - exact) <= 1e-4L)) return std::nullopt;
    return whole;
}

// ---- TValueEdit -------------------------------------------------------------------------

TValueEdit::TValueEdit(QWidget* parent) : QLineEdit(parent), symbols_(SymbolTable()) {
    // Only user edits are read: text written by code never passes through here.
    connect(this, &QLineEdit::textEdited, this, &TValueEdit::ReadText);
}

// When the text is already invalid, the new colour is applied at once, on top of the saved normal
// palette.
void TValueEdit::SetInvalidTextColor(const QColor& color) {
    invalidTextColor_ = color;
    if (!valid_) ShowValid(false);
}

// Turning the option on installs the window's wheel handler (if buttons exist and the field is
// visible); turning it off only clears the flag here.
void TValueEdit::SetFocusOnMouseWheel(bool focus) {
    focusOnMouseWheel_ = focus;
    RegisterWheelHandler();
}

// Unreadable text notifies only on the change from valid to invalid, so further bad keystrokes
// stay silent. Out-of-range text takes the bound and notifies only if that changed the value.
// Readable in-range text always notifies, even when the value is unchanged.
void TValueEdit::ReadText() {
    long double number = 0;
    if (!ReadNumber(ExpressionText(), number)) {
        if (valid_) {
            ShowValid(false);
            emit OnChangeValue();
        }
        return;
    }
    // Example: an integer edit with range [0, 100] and "150" typed: side is 1, the value becomes
    // 100, and "150" stays in the invalid colour.
    if (const int side = RangeSide(number); side != 0) {
        if (valid_) ShowValid(false);
        if (StoreBound(side)) emit OnChangeValue();
        return;
    }
    if (!valid_) ShowValid(true);
    StoreNumber(number);
    emit OnChangeValue();
}

void TValueEdit::ShowValid(bool valid) {
    // The palette is captured only while valid, before it is replaced, so the saved normal palette
    // never holds the invalid colour.
    if (valid_) normalPalette_ = palette();
    if (valid) {
        setPalette(normalPalette_);
    } else {
        QPalette invalid = normalPalette_;
        invalid.setColor(QPalette::Text, invalidTextColor_);
        setPalette(invalid);
    }
    valid_ = valid;
}

// Since setText emits textChanged and not textEdited, neither ReadText nor OnChangeValue runs.
void TValueEdit::WriteText(const QString& text) {
    if (!valid_) ShowValid(true);
    setText(text);
}

std::string TValueEdit::ExpressionText() const {
    // Characters beyond Latin-1 become '?', which no expression accepts.
    return text().toLatin1().toStdString();
}

void TValueEdit::Spin(bool up, bool fine) {
    SpinValue(up, fine);
    // SpinValue rewrote the text, so the caret goes back to its end.
    setCursorPosition(int(text().size()));
    emit OnChangeValue();
}

void TValueEdit::SetSpinButtons(bool present) {
    if (present == HasSpinButtons()) return;
    if (!present) {
        delete upButton_;
        delete downButton_;
        upButton_ = downButton_ = nullptr;
        setTextMargins(0, 0, 0, 0);
        return;
    }
    // Buttons are children of the edit, so Qt destroys them with it. Auto-repeat makes holding a
    // button repeat clicks.
    const auto makeButton = [this](bool up) {
        auto* button = new QToolButton(this);
        button->setObjectName(up ? QStringLiteral("SpinUp") : QStringLiteral("SpinDown"));
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, this, [this, up] {
            // The clicked signal carries no modifiers, so Shift is read from the keyboard state at
            // the moment of the click.
            Spin(up, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        });
        button->show();
        return button;
    };
    upButton_ = makeButton(true);
    downButton_ = makeButton(false);
    PlaceSpinButtons();
    // A hidden field is registered later by showEvent.
    if (isVisible()) RegisterWheelHandler();
}

void TValueEdit::PlaceSpinButtons() {
    if (!HasSpinButtons()) return;
    // Example: a framed field 100 by 24 gives left 81, an up button at y 2 with height 10, a down
    // button at y 11 with height 11, and a right margin of 20.
    const int inset = hasFrame() ? 4 : 1;
    const int left = width() - SpinButtonWidth - inset;
    const int height = this->height() - 4;
    const int upHeight = (height + 1) / 2;
    upButton_->setGeometry(left, 2, SpinButtonWidth, upHeight);
    // The two halves overlap by one pixel, as a spin button pair does.
    downButton_->setGeometry(left, 2 + upHeight - 1, SpinButtonWidth, height - upHeight + 1);
    // The text ends before the buttons, whatever the alignment.
    const int rightMargin = SpinButtonWidth + inset + 1;
    // This runs on every resize, so the margins are set only when they differ.
    if (textMargins().right() != rightMargin) setTextMargins(0, 0, rightMargin, 0);
}

void TValueEdit::RegisterWheelHandler() {
    if (focusOnMouseWheel_ && HasSpinButtons() && isVisible()) TFormWheelHandler::Install(window());
}

void TValueEdit::keyPressEvent(QKeyEvent* event) {
    // Without spin buttons the arrow keys keep QLineEdit's caret movement.
    if (HasSpinButtons() && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        Spin(event->key() == Qt::Key_Up, event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    }
    // Enter confirms the text: evaluated once more as confirmed, it may open a window (a
    // plot), which no keystroke does. Enter and Esc stay unhandled here, so they reach the
    // dialog's default and cancel buttons.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !simpleValue_) {
        TConfirmedEvaluation confirmed;
        ReadText();
    }
    QLineEdit::keyPressEvent(event);
}

void TValueEdit::wheelEvent(QWheelEvent* event) {
    if (!HasSpinButtons()) {
        QLineEdit::wheelEvent(event);
        return;
    }
    // wheelRemainder_ persists across events and is passed to TakeWheelSteps. Positive steps spin
    // up, and each step is a full Spin with its own notification.
    const int steps = TakeWheelSteps(*event, wheelRemainder_);
    const bool fine = event->modifiers() & Qt::ShiftModifier;
    for (int i = 0; i < std::abs(steps); ++i) Spin(steps > 0, fine);
    event->accept();
}

void TValueEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering by keyboard or by code selects all, a click places the caret.
    // Activating the window again keeps the selection, but not when the field has had no
    // focus since it was shown: then the window is opening with the focus in the field.
    const Qt::FocusReason reason = event->reason();
    // Examples: Tab or code selects all, a click selects nothing, and re-activating the window
    // keeps the selection. A window opening with the focus already in the field selects all.
    const bool opening = reason == Qt::ActiveWindowFocusReason && focusPendingSinceShown_;
    focusPendingSinceShown_ = false;
    const bool entered = opening || (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
                                     reason != Qt::PopupFocusReason);
    // With AutoSelect off, entering the field clears any old selection.
    if (entered && autoSelect_)
        selectAll();
    else if (entered && hasSelectedText())
        deselect();
}

void TValueEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceSpinButtons();
}

void TValueEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    // Only a show made by the program, not one reported by the window system, resets the pending
    // flag.
    if (!event->spontaneous()) focusPendingSinceShown_ = !hasFocus();
    RegisterWheelHandler();
}

// ---- TIntegerEdit -----------------------------------------------------------------------

TIntegerEdit::TIntegerEdit(QWidget* parent) : TValueEdit(parent) {
    WriteText(QString::number(value_));
}

// The text is rewritten even when the value is unchanged, which also clears an invalid display.
void TIntegerEdit::SetValue(std::int32_t value) {
    if (value > max_)
        value = max_;
    else if (value < min_)
        value = min_;
    value_ = value;
    WriteText(QString::number(value_));
}

void TIntegerEdit::SetMin(std::int32_t min) {
    min_ = min;
    // Raising the minimum above the value pulls the value up and rewrites the text.
    if (value_ < min_) SetValue(min_);
}

void TIntegerEdit::SetMax(std::int32_t max) {
    max_ = max;
    if (value_ > max_) SetValue(max_);
}

void TIntegerEdit::SetSpinIncrement(std::int32_t increment) {
    spinIncrement_ = increment;
    // An increment of 0 removes the buttons.
    SetSpinButtons(increment != 0);
}

bool TIntegerEdit::ReadNumber(const std::string& text, long double& number) const {
    if (SimpleValue()) return ReadPlainInteger(text, number);
    long double exact = 0;
    if (!Evaluate(text, Symbols(), exact)) return false;
    const auto whole = WholeNumberOf(exact);
    if (whole) number = *whole;
    return whole.has_value();
}

int TIntegerEdit::RangeSide(long double number) const {
    return number < min_ ? -1 : number > max_ ? 1 : 0;
}

bool TIntegerEdit::StoreNumber(long double number) {
    // Only numbers inside [min_, max_] or a bound arrive here, and both readers yield whole
    // numbers, so the cast loses nothing.
    const auto value = static_cast<std::int32_t>(number);
    const bool changed = value != value_;
    value_ = value;
    return changed;
}

bool TIntegerEdit::StoreBound(int side) {
    return StoreNumber(side < 0 ? min_ : max_);
}

void TIntegerEdit::SpinValue(bool up, bool /*fine*/) {
    // In 64 bits: neither a step nor a product of two 32-bit values can overflow there.
    const std::int64_t increment = spinIncrement_;
    // Example with increment -10: from 7, up gives 70 and down gives 0 (7 / 10 toward zero). With
    // increment 5, max 100 and value 98, up gives 103, clamped to 100.
    std::int64_t next = value_;
    if (increment > 0)
        next += up ? increment : -increment;
    else if (increment < 0)
        next = up ? next * -increment : next / -increment;
    SetValue(static_cast<std::int32_t>(next > max_ ? max_ : next < min_ ? min_ : next));
}

// ---- TFloatEdit -------------------------------------------------------------------------

TFloatEdit::TFloatEdit(QWidget* parent) : TValueEdit(parent) {
    WriteValue();
}

void TFloatEdit::SetValue(long double value) {
    // NaN is tested first because every comparison with it is false, so it would otherwise pass
    // unclamped.
    if (std::isnan(value) || value > max_)
        value = max_;
    else if (value < min_)
        value = min_;
    // Setting the current value keeps the typed text: "2*0.25" stays rather than becoming "0.5".
    if (value == value_ && Valid()) return;
    value_ = value;
    WriteValue();
}

void TFloatEdit::SetMin(long double min) {
    min_ = min;
    if (value_ < min_) SetValue(min_);
}

void TFloatEdit::SetMax(long double max) {
    max_ = max;
    if (value_ > max_) SetValue(max_);
}

void TFloatEdit::SetSpinIncrement(long double increment) {
    spinIncrement_ = increment;
    SetSpinButtons(increment != 0);
}

void TFloatEdit::SetFormatString(const QString& format) {
    formatString_ = format;
    WriteValue();
}

QString TFloatEdit::FormatValue(long double value) const {
    return FormatFloat(formatString_, value);
}

void TFloatEdit::WriteValue() {
    WriteText(FormatValue(value_));
}

bool TFloatEdit::ReadNumber(const std::string& text, long double& number) const {
    if (SimpleValue()) return ReadPlainFloat(text, number);
    // Any non-NaN result is accepted here, infinities included; the range check comes afterwards
    // in ReadText.
    return Evaluate(text, Symbols(), number);
}

int TFloatEdit::RangeSide(long double number) const {
    return number < min_ ? -1 : number > max_ ? 1 : 0;
}

bool TFloatEdit::StoreNumber(long double number) {
    const bool changed = number != value_;
    value_ = number;
    return changed;
}

bool TFloatEdit::StoreBound(int side) {
    return StoreNumber(side < 0 ? min_ : max_);
}

void TFloatEdit::SpinValue(bool up, bool fine) {
    long double next = value_;
    if (spinIncrement_ > 0) {
        // Example: increment 0.5 with Shift steps by 0.05. With -2, up doubles and down halves,
        // and SetValue clamps the result.
        const long double step = fine ? spinIncrement_ / 10 : spinIncrement_;
        next += up ? step : -step;
    } else if (spinIncrement_ < 0) {
        next = up ? next * -spinIncrement_ : next / -spinIncrement_;
    }
    SetValue(next);
}

}  // namespace quillary
