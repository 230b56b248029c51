#pragma once

#include <cstdint>

#include "services/StyleForm.h"

class QListWidget;
class QPushButton;

namespace quillary {

class TEditorDocument;

// The Rearrange pages dialog: moves, deletes and renames pages of the document at once
// (there is no Cancel). The caller leaves the active page before and shows the selected
// page after (TEditorDocument::LeavePage, ShowPage).
class TRearrangePagesForm : public TStyleForm {
    Q_OBJECT
public:
    TRearrangePagesForm(TEditorDocument& document, std::int32_t selected, QWidget* parent);

    std::int32_t SelectedIndex() const;
    bool Changed() const { return changed_; }

    void MoveSelected(int step);
    // Asks "Delete diagram page?" first; the last page stays.
    void DeleteSelected();
    // Asks for the title; empty gives back the automatic one.
    void RenameSelected();

    QListWidget* PageList() const { return list_; }
    QPushButton* UpButton() const { return up_; }
    QPushButton* DownButton() const { return down_; }
    QPushButton* DeleteButton() const { return delete_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lines from `first` on show their pages' titles where they now stand.
    void RefreshLines(std::int32_t first);
    void Select(std::int32_t index);
    void UpdateButtons();

    TEditorDocument& doc_;
    QListWidget* list_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* delete_;
    QPushButton* rename_;
    bool changed_ = false;
};

}  // namespace quillary
