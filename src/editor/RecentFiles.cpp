/*
 * Keeps the recent-document paths as a QStringList, loaded from and joined back into one
 * '|'-separated string, trimmed to MaxCount by Load and Add. It also builds menu captions.
 * EntryEnabled decides whether an entry can be offered: a path starting with "//" or a backslash
 * always can, and a missing file can when its folder lies on a network or removable mount.
 */
#include "editor/RecentFiles.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace quillary {
namespace {

bool OnNetworkOrRemovableMount(const QString& path) {
    // The nearest existing folder decides the mount.
    QFileInfo info(path);
    // Walks up from the file's folder to the nearest one that exists, e.g. /media/usb/docs gone
    // gives /media/usb; a root is its own parent, which ends the loop.
    QString folder = info.absolutePath();
    while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) break;
        folder = parent;
    }
    const QStorageInfo storage(folder);
    if (!storage.isValid()) return false;
    const QByteArray type = storage.fileSystemType();
    static const char* const removable[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                            "davfs", "fuse.gvfsd-fuse", "afs", "vfat", "exfat", "iso9660", "udf"};
    for (const char* name : removable)
        if (type == name) return true;
    const QString root = storage.rootPath();
    // Catches mounts whose file system type is not in the list by where they are mounted.
    return root.startsWith("/media/") || root.startsWith("/run/media/") || root.startsWith("/mnt/");
}

}  // namespace

void TRecentFiles::Load(const QString& joined) {
    // Empty pieces are skipped, so "a||b" gives two entries and an empty setting gives none.
    paths_ = joined.split('|', Qt::SkipEmptyParts);
    while (paths_.size() > MaxCount) paths_.removeLast();
}

void TRecentFiles::Add(const QString& path) {
    // Exact: names differing only in letter case are different files here.
    for (qsizetype i = 0; i < paths_.size(); ++i)
        if (paths_[i] == path) {
            // Moving keeps the order of the other entries.
            paths_.move(i, 0);
            return;
        }
    paths_.prepend(path);
    while (paths_.size() > MaxCount) paths_.removeLast();
}

QString TRecentFiles::Caption(int index) const {
    QString name = QFileInfo(paths_[index]).fileName();
    // dot > 0 keeps a name that starts with a dot, such as ".notes", whole.
    if (const qsizetype dot = name.lastIndexOf('.'); dot > 0) name.truncate(dot);
    name.replace("&", "&&");
    // With 5 entries, index 0 (the newest) is numbered 5.
    return QString::number(paths_.size() - index) + ' ' + name;
}

bool TRecentFiles::EntryEnabled(const QString& path) {
    if (path.isEmpty()) return false;
    if (path.startsWith("//") || path.startsWith('\\')) return true;
    return QFileInfo(path).isFile() || OnNetworkOrRemovableMount(path);
}

}  // namespace quillary
