/*
 * Builds the modal prompts for one number, with a value edit inside the text-input dialog. OK goes
 * through accept, which closes the dialog only for a valid edit; otherwise it asks the dialog's
 * refusal callback why and shows that reason in an error box, leaving the dialog open. The refusal
 * callbacks evaluate the text again to tell an evaluation error apart from a range error.
 */
#include "expr/InputValue.h"

#include "expr/ExpressionEval.h"
#include "expr/ValueEdit.h"
#include "services/MessageBox.h"

#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <exception>
#include <optional>

namespace quillary {

namespace {

// The value of the edit's text, or the message of the evaluation error (which moves the
// caret to where the error was found).
std::optional<long double> EvaluateForRefusal(TValueEdit& edit, QString& message) {
    try {
        return EvaluateExpression(edit.ExpressionText());
    } catch (const EExpressionError& error) {
        // Error positions are 1-based and the caret index is 0-based; a position of 0 or less
        // carries no place, so the caret stays where it is.
        if (error.Position > 0) edit.setCursorPosition(error.Position - 1);
        message = QString::fromLatin1(error.what());
    } catch (const std::exception& error) {
        // Any other exception from the evaluation also becomes a refusal message instead of
        // escaping from accept.
        message = QString::fromLatin1(error.what());
    }
    return std::nullopt;
}

QString RangeMessage(const QString& min, const QString& max) {
    return QStringLiteral("Value not in allowed range: [%1 - %2]").arg(min, max);
}

}  // namespace

QString FloatRefusal(TFloatEdit& edit) {
    QString message;
    // A text that evaluates but is still not valid is reported as out of range, with the bounds
    // written in the edit's own format.
    if (!EvaluateForRefusal(edit, message)) return message;
    return RangeMessage(edit.FormatValue(edit.Min()), edit.FormatValue(edit.Max()));
}

TInputValueDialog::TInputValueDialog(const QString& caption, const QString& prompt, TValueEdit* edit,
                                     int width, std::function<QString()> refusal)
    : TInputTextDialog(caption, prompt, edit, width), valueEdit_(edit), refusal_(std::move(refusal)) {}

void TInputValueDialog::accept() {
    if (valueEdit_->Valid()) {
        TInputTextDialog::accept();
        return;
    }
    // Back into the field before the reason is found, so that entering it does not select
    // over the caret placed at an expression error.
    valueEdit_->setFocus();
    const QString message = refusal_();
    ShowMessageBox(message, TMessageType::Error, Buttons({TMessageButton::OK}));
}

bool InputInteger(const QString& caption, const QString& prompt, std::int32_t& value, std::int32_t min,
                  std::int32_t max, int width, std::int32_t spinIncrement) {
    // The dialog takes over the edit, so it is not deleted here; the refusal lambda captures the
    // raw pointer and is only called while the dialog is alive.
    auto* edit = new TIntegerEdit;
    edit->SetMin(min);
    edit->SetMax(max);
    edit->SetValue(value);
    edit->SetSpinIncrement(spinIncrement);
    TInputValueDialog dialog(caption, prompt, edit, width, [edit] {
        QString message;
        const auto number = EvaluateForRefusal(*edit, message);
        if (!number) return message;
        // 1/0 is no number at all rather than a fraction.
        if (!std::isfinite(*number)) return QStringLiteral("Invalid floating point operation");
        // A finite value that WholeNumberOf does not accept gets the integer-specific message;
        // anything left over is reported as out of range.
        if (!WholeNumberOf(*number))
            return QStringLiteral("Value must be integer");
        return RangeMessage(QString::number(edit->Min()), QString::number(edit->Max()));
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    // Read only after Accepted, so `value` changes only on OK.
    value = edit->Value();
    return true;
}

bool InputFloat(const QString& caption, const QString& prompt, long double& value, long double min,
                long double max, int width, long double spinIncrement) {
    auto* edit = new TFloatEdit;
    edit->SetMin(min);
    edit->SetMax(max);
    edit->SetValue(value);
    edit->SetSpinIncrement(spinIncrement);
    TInputValueDialog dialog(caption, prompt, edit, width, [edit] { return FloatRefusal(*edit); });
    if (dialog.exec() != QDialog::Accepted) return false;
    value = edit->Value();
    return true;
}

}  // namespace quillary
