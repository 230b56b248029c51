#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

class QLockFile;

namespace quillary {

class TDiagramContainer;

// $XDG_STATE_HOME/quillary (default ~/.local/state/quillary).
QString AutosaveFolder();

// A modified document's copy in the per-user state folder, never beside the document.
// Each running copy owns its files through a lock, so the files of a copy that ended
// without removing them can be told apart and offered for recovery.
class TAutosave {
public:
    explicit TAutosave(QString folder = AutosaveFolder());
    ~TAutosave();

    QString FilePath() const;
    // Writes the document (atomically) and the name of its file; quiet on failure.
    bool Save(const TDiagramContainer& document, const QString& documentName);
    void Discard();

    struct TOrphan {
        QString FilePath;      // the autosaved document
        QString DocumentName;  // the file it was a copy of, empty for a new document
    };
    // Autosaves of copies that are no longer running, newest first.
    static std::vector<TOrphan> Orphans(const QString& folder = AutosaveFolder());
    static void RemoveOrphan(const TOrphan& orphan);

private:
    QString folder_;
    QString stem_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace quillary
