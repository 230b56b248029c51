/*
 * Keeps a linear undo history as whole-layer snapshots in memory streams. RecordChange names the
 * last snapshot after the change just made and appends the new state, so the state before the
 * first change must be put in with PushSnapshot. undoCount_ indexes the current state and
 * redoCount_ counts the states after it; Step restores a neighbouring state into the layer.
 */
#include "editor/UndoHistory.h"

#include "document/DiagramLayer.h"
#include "foundation/MemStream.h"

namespace quillary {

TUndoHistory::TUndoHistory() = default;
TUndoHistory::~TUndoHistory() = default;

void TUndoHistory::Clear() {
    entries_.clear();
    undoCount_ = 0;
    redoCount_ = 0;
}

void TUndoHistory::PushSnapshot(const TDiagramLayer& layer) {
    if (UndoLevels <= 0) return;
    auto snapshot = std::make_unique<TMemStream>();
    layer.SaveToStream(*snapshot);
    entries_.push_back({std::string(), std::move(snapshot)});
}

void TUndoHistory::RecordChange(std::string description, const TDiagramLayer& layer) {
    if (redoCount_ != 0) {
        const size_t drop = std::min(size_t(redoCount_), entries_.size());
        entries_.erase(entries_.end() - std::ptrdiff_t(drop), entries_.end());
        redoCount_ = 0;
    }
    if (UndoLevels <= 0) return;
    ++undoCount_;
    // Trims from the front: with UndoLevels 5, the sixth change takes undoCount_ from 6 back to 5
    // and drops the oldest snapshot, leaving six.
    while (undoCount_ > UndoLevels) {
        --undoCount_;
        if (!entries_.empty()) entries_.erase(entries_.begin());
    }
    if (description.ends_with("...")) description.resize(description.size() - 3);
    // The last entry is the state before this change, so it is the one that gets the change's
    // description.
    if (!entries_.empty()) entries_.back().Description = std::move(description);
    PushSnapshot(layer);
}

bool TUndoHistory::Step(int step, TDiagramLayer& layer) {
    if (UndoLevels <= 0) {
        Clear();
        return false;
    }
    if ((step < 0 ? undoCount_ : redoCount_) == 0) return false;
    const int target = undoCount_ + step;
    if (target < 0 || target >= SnapshotCount()) return false;
    undoCount_ = target;
    // An undo (-1) adds one redo step and a redo (+1) takes one away.
    redoCount_ -= step;
    TMemStream& snapshot = *entries_[size_t(target)].Snapshot;
    snapshot.SetPosition(0);
    layer.RestoreSnapshot(snapshot);
    return true;
}

std::string TUndoHistory::UndoCaption() const {
    if (undoCount_ < 1 || undoCount_ > SnapshotCount()) return "Undo";
    return "Undo " + Description(undoCount_ - 1);
}

std::string TUndoHistory::RedoCaption() const {
    if (redoCount_ < 1 || undoCount_ >= SnapshotCount()) return "Redo";
    return "Redo " + Description(undoCount_);
}

}  // namespace quillary
