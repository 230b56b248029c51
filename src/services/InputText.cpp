/*
 * Builds the one-line text prompt, laid out by hand in dialog units of the message font. The
 * public constructor makes a plain line edit and hands it to the protected one, which reparents it
 * and places the label, edit and buttons from top to bottom. InputText runs the prompt modally and
 * copies the text back only on OK.
 */
#include "services/InputText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "services/DialogUnits.h"
#include "services/MessageBox.h"

namespace quillary {

TInputTextDialog::TInputTextDialog(const QString& caption, const QString& prompt, const QString& text, int width,
                                   bool password)
    : TInputTextDialog(caption, prompt, new QLineEdit(text), width) {
    // Set after the delegated constructor has already selected and focused the edit.
    if (password) edit_->setEchoMode(QLineEdit::Password);
}

TInputTextDialog::TInputTextDialog(const QString& caption, const QString& prompt, QLineEdit* edit, int width)
    : edit_(edit) {
    SetThemedBackground(true);
    setWindowTitle(caption);
    const QFont font = MessageFont();
    setFont(font);
    const TDialogUnits units(font);
    const int clientWidth = units.X(width);
    const int left = units.X(8);

    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setText(prompt);
    // A prompt wider than the box wraps, at word boundaries where it can.
    label->setWordWrap(true);
    // The label spans the client width less both margins; heightForWidth makes it tall enough for
    // every wrapped line of the prompt.
    const int labelWidth = clientWidth - 2 * left;
    label->setGeometry(left, units.Y(8), labelWidth, label->heightForWidth(labelWidth));

    // The edit arrives without a parent from the public constructor; from here the dialog owns and
    // deletes it.
    edit_->setParent(this);
    // bottom() is the label's last pixel row, so +1 is the first row below it.
    edit_->setGeometry(left, label->geometry().bottom() + 1 + units.Y(3), clientWidth - 2 * left,
                       edit_->sizeHint().height());
    edit_->selectAll();
    edit_->setFocus();

    const int buttonTop = edit_->geometry().bottom() + 1 + units.Y(9);
    const int buttonWidth = units.X(50);
    const int buttonHeight = units.Y(14);
    const int centre = clientWidth / 2;
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    // OK ends 2 units left of the centre and Cancel starts 2 units right of it, leaving a 4-unit
    // gap.
    okButton_->setGeometry(centre - units.X(2) - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setGeometry(centre + units.X(2), buttonTop, buttonWidth, buttonHeight);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    // The height ends 8 units below the buttons, matching the 8-unit top margin.
    setFixedSize(clientWidth, buttonTop + buttonHeight + units.Y(8));
    CenterOnScreen(*this);
}

bool InputText(const QString& caption, const QString& prompt, QString& text, int width, bool password) {
    TInputTextDialog dialog(caption, prompt, text, width, password);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Read before the dialog, and with it the edit, is destroyed at the end of the scope.
    text = dialog.Edit()->text();
    return true;
}

}  // namespace quillary
