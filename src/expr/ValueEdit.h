#pragma once

#include <QColor>
#include <QLineEdit>

#include <cstdint>
#include <optional>
#include <string>

class QToolButton;

namespace quillary {

class TSymbolTable;

// The whole number an integer field takes for an evaluated result: the nearest one, or
// none when the result is farther than 1e-4 from it (or not finite).
std::optional<long double> WholeNumberOf(long double exact);

// A one-line numeric field: its text is evaluated as an expression against the
// program-wide symbol table on every keystroke. Bad or out-of-range text is only shown
// in `InvalidTextColor`; `Value` then keeps its last valid value (or takes the nearest
// bound). With a non-zero spin increment the field has up/down buttons, and the arrow keys
// and the mouse wheel spin it. The text alignment is QLineEdit's.
class TValueEdit : public QLineEdit {
    Q_OBJECT

public:
    // Reads the text as a plain number instead of an expression.
    bool SimpleValue() const { return simpleValue_; }
    void SetSimpleValue(bool simple) { simpleValue_ = simple; }
    QColor InvalidTextColor() const { return invalidTextColor_; }
    void SetInvalidTextColor(const QColor& color);
    // The wheel focuses and spins value edits under the pointer anywhere in the window.
    bool FocusOnMouseWheel() const { return focusOnMouseWheel_; }
    void SetFocusOnMouseWheel(bool focus);
    // The whole text is selected when the field gets the focus other than by a click or
    // by the activation of its window.
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool select) { autoSelect_ = select; }

    // The text reads as a value within the range; true after every change made by code.
    bool Valid() const { return valid_; }
    bool HasSpinButtons() const { return upButton_ != nullptr; }

    // The text as the evaluator reads it: one byte per character.
    std::string ExpressionText() const;

    // One spin step up or down, as the buttons, the arrow keys and the wheel do it;
    // `fine` (Shift held) takes a tenth of a positive float increment.
    void Spin(bool up, bool fine);

signals:
    // The value changed through typing or spinning, or the text became invalid.
    void OnChangeValue();

protected:
    explicit TValueEdit(QWidget* parent);

    // The number the text stands for, or false when it reads as none (integer edits
    // also reject results that are not whole numbers).
    virtual bool ReadNumber(const std::string& text, long double& number) const = 0;
    // -1 below the range, +1 above it, 0 inside; compared before any conversion.
    virtual int RangeSide(long double number) const = 0;
    // Takes a number inside the range, or the bound on `side`, as the value without
    // rewriting the text; true when the value changed.
    virtual bool StoreNumber(long double number) = 0;
    virtual bool StoreBound(int side) = 0;
    // Applies one spin step through the clamping value setter.
    virtual void SpinValue(bool up, bool fine) = 0;

    // Shows a value set by code: normal colour, `Valid`, the new text; no notification.
    void WriteText(const QString& text);
    // Creates or removes the spin buttons.
    void SetSpinButtons(bool present);

    TSymbolTable& Symbols() const { return symbols_; }

    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ReadText();
    void ShowValid(bool valid);
    void PlaceSpinButtons();
    void RegisterWheelHandler();

    TSymbolTable& symbols_;
    bool simpleValue_ = false;
    QColor invalidTextColor_{128, 0, 0};
    bool focusOnMouseWheel_ = true;
    bool autoSelect_ = true;
    bool focusPendingSinceShown_ = false;  // shown, and no focus since
    bool valid_ = true;
    QPalette normalPalette_;
    QToolButton* upButton_ = nullptr;
    QToolButton* downButton_ = nullptr;
    int wheelRemainder_ = 0;
};

// A value edit holding a 32-bit integer; by default in [0, 100] without spin buttons.
class TIntegerEdit : public TValueEdit {
    Q_OBJECT

public:
    explicit TIntegerEdit(QWidget* parent = nullptr);

    std::int32_t Value() const { return value_; }
    // Clamps into [Min, Max] and rewrites the text.
    void SetValue(std::int32_t value);
    std::int32_t Min() const { return min_; }
    void SetMin(std::int32_t min);
    std::int32_t Max() const { return max_; }
    void SetMax(std::int32_t max);
    // 0 none; s > 0 adds or subtracts s; s < 0 multiplies or divides (toward zero) by |s|.
    std::int32_t SpinIncrement() const { return spinIncrement_; }
    void SetSpinIncrement(std::int32_t increment);

protected:
    bool ReadNumber(const std::string& text, long double& number) const override;
    int RangeSide(long double number) const override;
    bool StoreNumber(long double number) override;
    bool StoreBound(int side) override;
    void SpinValue(bool up, bool fine) override;

private:
    std::int32_t value_ = 0;
    std::int32_t min_ = 0;
    std::int32_t max_ = 100;
    std::int32_t spinIncrement_ = 0;
};

// A value edit holding an extended real shown through `FormatString` ("0.##": at most
// two decimals); by default in [0, 100] without spin buttons.
class TFloatEdit : public TValueEdit {
    Q_OBJECT

public:
    explicit TFloatEdit(QWidget* parent = nullptr);

    long double Value() const { return value_; }
    // Clamps into [Min, Max] (NaN gives Max) and rewrites the text, unless the value is
    // already shown and valid.
    void SetValue(long double value);
    long double Min() const { return min_; }
    void SetMin(long double min);
    long double Max() const { return max_; }
    void SetMax(long double max);
    // 0 none; s > 0 adds or subtracts s (a tenth with Shift); s < 0 multiplies or
    // divides by |s|.
    long double SpinIncrement() const { return spinIncrement_; }
    void SetSpinIncrement(long double increment);
    QString FormatString() const { return formatString_; }
    void SetFormatString(const QString& format);

    // `value` as this edit shows it.
    QString FormatValue(long double value) const;

protected:
    bool ReadNumber(const std::string& text, long double& number) const override;
    int RangeSide(long double number) const override;
    bool StoreNumber(long double number) override;
    bool StoreBound(int side) override;
    void SpinValue(bool up, bool fine) override;

private:
    void WriteValue();

    long double value_ = 0;
    long double min_ = 0;
    long double max_ = 100;
    long double spinIncrement_ = 0;
    QString formatString_ = QStringLiteral("0.##");
};

}  // namespace quillary
