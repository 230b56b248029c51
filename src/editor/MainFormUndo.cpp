// Undo and redo of the edited layer, and the count of unsaved changes.
#include <QAction>

#include "document/DiagramLayer.h"
#include "editor/MainForm.h"

namespace quillary {

void TMainForm::ClearUndo() {
    UndoList.Clear();
    MarkActionsDirty();
}

void TMainForm::PushUndoSnapshot() {
    UndoList.UndoLevels = Options.UndoLevels;
    UndoList.PushSnapshot(GetActiveLayer());
}

void TMainForm::SetUndoCaptions() {
    for (auto [name, caption] : {std::pair{"UndoAction", UndoList.UndoCaption()},
                                 std::pair{"RedoAction", UndoList.RedoCaption()}}) {
        QAction* action = Action(name);
        const QString text = QString::fromStdString(caption);
        // The menu keeps its accelerator on the first letter.
        action->setText('&' + text);
        action->setStatusTip(text);
        action->setToolTip(text);
    }
}

void TMainForm::CountChange() {
    ++ModifiedCount;
    if (ModifiedCount <= 0) ModifiedCount = UndoList.UndoCount() + 1;
}

void TMainForm::RecordChange(const std::string& description, bool) {
    UndoList.UndoLevels = Options.UndoLevels;
    const bool historyOn = UndoList.UndoLevels > 0;
    UndoList.RecordChange(description, GetActiveLayer());
    if (historyOn) SetUndoCaptions();
    CountChange();
    MarkActionsDirty();
    InvalidateCanvas();
}

void TMainForm::UndoStep(int step) {
    FinishNudge();
    // Nothing may point into the objects the snapshot replaces, and a drag under way ends
    // without a step of its own.
    SetActiveObject(nullptr);
    DragPoint.X = NoPoint;
    DragChanged = false;
    UndoList.UndoLevels = Options.UndoLevels;
    if (UndoList.Step(step, GetActiveLayer())) {
        ModifiedCount += step;
    }
    SetUndoCaptions();
    InvalidateCanvas();
    MarkActionsDirty();
}

}  // namespace quillary
