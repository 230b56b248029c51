#pragma once

#include "services/StyleForm.h"

#include <QStringList>

class QDialogButtonBox;
class QListWidget;

namespace quillary {

// Paste special: the user picks one of the offered lines; OK waits for a choice and a
// double click confirms one.
class TPasteSpecialForm : public TStyleForm {
    Q_OBJECT
public:
    explicit TPasteSpecialForm(const QStringList& lines, QWidget* owner = nullptr);

    QListWidget* List() const { return list_; }
    // The chosen line, -1 for none.
    int Choice() const;

private:
    QListWidget* list_;
    QDialogButtonBox* buttons_;
};

}  // namespace quillary
