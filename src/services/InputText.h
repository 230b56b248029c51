#pragma once

#include "services/StyleForm.h"

class QLineEdit;
class QPushButton;

namespace quillary {

// The one-line text prompt: a prompt label, an edit box holding the text (all selected),
// OK (default) and Cancel (Escape) centred below.
class TInputTextDialog : public TStyleForm {
    Q_OBJECT
public:
    // width is in horizontal dialog units.
    TInputTextDialog(const QString& caption, const QString& prompt, const QString& text, int width = 180,
                     bool password = false);

    QLineEdit* Edit() const { return edit_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    // For prompts whose field is a line edit of another kind; takes over `edit`.
    TInputTextDialog(const QString& caption, const QString& prompt, QLineEdit* edit, int width);

private:
    QLineEdit* edit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

// Runs the prompt: true and the new text on OK, false and the text unchanged otherwise.
bool InputText(const QString& caption, const QString& prompt, QString& text, int width = 180, bool password = false);

}  // namespace quillary
