/*
 * Builds the paste-special dialog: a caption, the offered lines with nothing selected, and
 * OK/Cancel. OK stays disabled until a row is selected, and a double click accepts at once. After
 * exec the caller reads the picked row with Choice().
 */
#include "editor/PasteSpecialForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillary {

TPasteSpecialForm::TPasteSpecialForm(const QStringList& lines, QWidget* owner) : TStyleForm(owner) {
    setWindowTitle("Paste special");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Paste clipboard contents as:", this);
    list_ = new QListWidget(this);
    list_->addItems(lines);
    // Row -1 leaves no current item, so the user has to pick a line before OK can enable.
    list_->setCurrentRow(-1);
    label->setBuddy(list_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This runs on every selection change, so clearing the selection disables OK again.
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { buttons_->button(QDialogButtonBox::Ok)->setEnabled(Choice() >= 0); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int TPasteSpecialForm::Choice() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

}  // namespace quillary
