#pragma once

// The dialog that binds the program's file types to it: one box per extension of a filter
// list. TFormatAssociateRegisterForm also installs or removes the thumbnailer.

#include "services/StyleForm.h"

#include <memory>
#include <vector>

#include <QString>

class QCheckBox;
class QPushButton;
class QScrollArea;

namespace quillary {

// The list every caller passes: diagrams and template palettes.
QString StandardFormatFilter();

// One box of the dialog, as read from a filter list.
struct TFormatChoice {
    QString Caption;  // "Diagram (*.qyd)"
    int IconIndex = 0;
};
// The extensions of the descriptions of a filter list ("description|pattern|" pairs), each
// "*." + extension ending at a blank, ")", "," or ";"; pair j takes iconIndexes[min(j, last)].
std::vector<TFormatChoice> FormatChoices(const QString& filterList, const std::vector<int>& iconIndexes);
// What a box's caption says: the extension (".qyd") and the description ("Diagram").
QString ExtensionOfCaption(const QString& caption);
QString DescriptionOfCaption(const QString& caption);

class TFormatAssociateForm : public TStyleForm {
    Q_OBJECT
public:
    TFormatAssociateForm(const std::vector<TFormatChoice>& choices, bool firstRun, bool checkAll,
                         QWidget* owner = nullptr);

    const std::vector<QCheckBox*>& Boxes() const { return boxes_; }
    QCheckBox* DescriptionBox() const { return descriptionBox_; }
    QPushButton* AssociateButton() const { return associateButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* AllButton() const { return allButton_; }
    QPushButton* NoneButton() const { return noneButton_; }

protected:
    // Binds the checked types and unbinds the unchecked ones bound to this program; a
    // failure is shown and the dialog stays open. False after a failure.
    virtual bool AssociateButtonClick();

private:
    void SelectButtonClick(bool all);

    QScrollArea* scrollBox_ = nullptr;
    std::vector<QCheckBox*> boxes_;
    QCheckBox* descriptionBox_ = nullptr;
    QPushButton* associateButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* allButton_ = nullptr;
    QPushButton* noneButton_ = nullptr;
};

// Also writes the thumbnailer entry when every box is checked, and removes it otherwise.
class TFormatAssociateRegisterForm : public TFormatAssociateForm {
    Q_OBJECT
public:
    using TFormatAssociateForm::TFormatAssociateForm;

protected:
    bool AssociateButtonClick() override;
};

enum class TFormatAssociateClass { Plain, Register };

// The dialog for the filter list, centred on the main window when one is shown, else on
// the screen; null when the list names no extension.
std::unique_ptr<TFormatAssociateForm> CreateFormatAssociation(TFormatAssociateClass formClass,
                                                              const QString& filterList,
                                                              const std::vector<int>& iconIndexes,
                                                              bool firstRun, bool checkAll);
// Creates the dialog and shows it modally; the dialog's result, or -1 when none was shown.
int ShowFormatAssociation(TFormatAssociateClass formClass, const QString& filterList,
                          const std::vector<int>& iconIndexes, bool firstRun, bool checkAll);

}  // namespace quillary
