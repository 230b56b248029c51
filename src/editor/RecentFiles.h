#pragma once

#include <QString>
#include <QStringList>

namespace quillary {

// The recent documents, most recent first, at most MaxCount.
class TRecentFiles {
public:
    static constexpr int MaxCount = 5;

    // From the "RecentFileList" setting, paths joined by "|".
    void Load(const QString& joined);
    QString Joined() const { return paths_.join('|'); }
    const QStringList& Paths() const { return paths_; }

    // Puts the path at the front (moved there when listed already) and drops the entries
    // beyond MaxCount.
    void Add(const QString& path);

    // Menu caption of entry index: its number counted from the oldest, then the file name
    // without folder and extension, "&" doubled.
    QString Caption(int index) const;

    // Whether an entry can be opened: an existing file, or one on a network or removable
    // mount whose absence may be temporary.
    static bool EntryEnabled(const QString& path);

private:
    QStringList paths_;
};

}  // namespace quillary
