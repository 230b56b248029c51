#pragma once

#include <memory>

#include "services/StyleForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quillary {

class TDiagramTextSearch;
class TEditorDocument;

// The modeless Find text dialog: a text, "Match case" and Find next, which shows each hit
// in turn and says "Text not found" at the end (the next press starts over).
class TFindTextForm : public TStyleForm {
    Q_OBJECT
public:
    TFindTextForm(TEditorDocument& document, QWidget* parent);
    ~TFindTextForm() override;

    // The Find text command: any search under way is dropped, the dialog shown.
    void Start();
    void FindNext();

    QLineEdit* TextEdit() const { return textEdit_; }
    QCheckBox* MatchCaseBox() const { return matchCase_; }
    QPushButton* FindNextButton() const { return findNext_; }
    const TDiagramTextSearch* Search() const { return search_.get(); }

private:
    TEditorDocument& doc_;
    std::unique_ptr<TDiagramTextSearch> search_;
    QLineEdit* textEdit_;
    QCheckBox* matchCase_;
    QPushButton* findNext_;
};

}  // namespace quillary
