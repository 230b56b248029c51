#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillary {

class TDiagramLayer;
class TMemStream;

// The undo history of the edited layer: whole-layer snapshots, uncompressed, one per
// state. Entry i holds state i and the description of the change from state i to i + 1.
class TUndoHistory {
public:
    TUndoHistory();
    ~TUndoHistory();

    // The most steps kept; 0 or less switches history off.
    int UndoLevels = 5;

    int UndoCount() const { return undoCount_; }
    int RedoCount() const { return redoCount_; }
    int SnapshotCount() const { return int(entries_.size()); }
    const std::string& Description(int index) const { return entries_[size_t(index)].Description; }

    void Clear();
    // Appends a snapshot of the layer with an empty description (nothing with history off).
    void PushSnapshot(const TDiagramLayer& layer);
    // After a change of the layer: drops the redo branch, names the step and snapshots the
    // new state, dropping the oldest beyond UndoLevels.
    void RecordChange(std::string description, const TDiagramLayer& layer);
    // Moves one step back (-1) or forward (+1) and restores that state into the layer.
    // False when there is no such step; with history switched off any old history is
    // dropped instead, so no stale state stays reachable.
    bool Step(int step, TDiagramLayer& layer);

    // "Undo %s" / "Redo %s" as the state now stands, or the bare verb.
    std::string UndoCaption() const;
    std::string RedoCaption() const;

private:
    struct TEntry {
        std::string Description;
        std::unique_ptr<TMemStream> Snapshot;
    };
    std::vector<TEntry> entries_;
    int undoCount_ = 0;
    int redoCount_ = 0;
};

}  // namespace quillary
