#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace quillary {

class TDiagramContainer;

// $XDG_STATE_HOME/quillary (default ~/.local/state/quillary).
QString AutosaveFolder();

// A modified document's copy in the per-user state folder, never beside the document.
// Each running copy holds an flock on its files' lock file for its whole life, so a file
// whose lock is free is an orphan whatever its name; names carry the process ID only for
// people reading the folder, and a random part keeps them apart when IDs are reused.
class TAutosave {
public:
    explicit TAutosave(QString folder = AutosaveFolder(), qint64 processId = -1);
    // Leaves an undiscarded copy behind, as a crash would.
    ~TAutosave();
    TAutosave(const TAutosave&) = delete;
    TAutosave& operator=(const TAutosave&) = delete;

    QString FilePath() const;
    // Writes the document (atomically) and the name of its file; throws on failure.
    void Save(const TDiagramContainer& document, const QString& documentName);
    void Discard();

    struct TOrphan {
        QString FilePath;      // the autosaved document
        QString DocumentName;  // the file it was a copy of, empty for a new document
        QDateTime Saved;       // when it was written
    };
    // Autosaves of copies that are no longer running, newest first.
    static std::vector<TOrphan> Orphans(const QString& folder = AutosaveFolder());
    // Removes an orphan unless a running copy has taken it meanwhile.
    static void RemoveOrphan(const TOrphan& orphan);
    // Takes an orphan over as this copy's own autosave: it stays until the recovered
    // document is saved or autosaved anew. False when another copy took it first.
    bool Adopt(const TOrphan& orphan);

private:
    void Release();

    QString folder_;
    QString stem_;
    int lockHandle_ = -1;
};

}  // namespace quillary
