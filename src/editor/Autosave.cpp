/*
 * Keeps each running editor's autosave in a per-user folder as files sharing a random stem: the
 * document, its original name and a lock file. The process holds an flock on that lock file while
 * it lives. Orphans lists the documents whose lock can be taken. RemoveOrphan and Adopt take that
 * lock again before touching the files, so a copy that grabbed the orphan in between wins.
 */
#include "editor/Autosave.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "document/DiagramContainer.h"
#include "foundation/Exception.h"

namespace quillary {
namespace {

constexpr const char* Prefix = "autosave-";

QString NameFile(const QString& stem) { return stem + ".name"; }
QString LockFile(const QString& stem) { return stem + ".lock"; }
QString DocumentFile(const QString& stem) { return stem + ".qyd"; }
QString StemOf(const QString& documentFile) { return documentFile.chopped(4); }

// Opens a lock file and takes its lock without waiting; -1 when a running copy holds it.
int TakeLock(const QString& path, int extraFlags = 0) {
    // O_CREAT lets a missing lock file be recreated, 0600 limits it to the owner, and O_CLOEXEC
    // keeps the descriptor, and with it the lock, out of executed children.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | extraFlags, 0600);
    if (handle < 0) return -1;
    // The lock counts only while the name still leads to the locked file: another copy may
    // have removed an unused lock file between our open and flock.
    struct stat opened {}, named {};
    // LOCK_NB makes flock fail at once when another descriptor holds the lock. The inode and
    // device comparison catches a file that was unlinked and recreated under the same name.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0 || ::fstat(handle, &opened) != 0 ||
        ::stat(QFile::encodeName(path).constData(), &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
        ::close(handle);
        return -1;
    }
    return handle;
}

void RemoveFiles(const QString& stem) {
    QFile::remove(DocumentFile(stem));
    QFile::remove(NameFile(stem));
}

}  // namespace

QString AutosaveFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored in favour of the home default.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    return base + "/quillary";
}

TAutosave::TAutosave(QString folder, qint64 processId) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
    // Only the owner may list or enter the folder.
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (processId < 0) processId = QCoreApplication::applicationPid();
    // O_EXCL makes the name this copy's own even when another copy had the same ID.
    for (int attempt = 0; attempt < 100 && lockHandle_ < 0; ++attempt) {
        // Each attempt draws a new base-36 random part; after 100 failures lockHandle_ stays -1
        // and Save throws.
        stem_ = folder_ + '/' + Prefix + QString::number(processId) + '-' +
                QString::number(QRandomGenerator::system()->generate(), 36);
        lockHandle_ = TakeLock(LockFile(stem_), O_EXCL);
    }
}

// The lock file is removed only when no document file exists, that is, when the copy never saved
// or discarded its copy.
TAutosave::~TAutosave() {
    // A copy left behind keeps its lock file, so that it stays recognisable.
    if (!QFileInfo::exists(FilePath())) QFile::remove(LockFile(stem_));
    Release();
}

void TAutosave::Release() {
    if (lockHandle_ >= 0) ::close(lockHandle_);
    lockHandle_ = -1;
}

QString TAutosave::FilePath() const { return DocumentFile(stem_); }

void TAutosave::Save(const TDiagramContainer& document, const QString& documentName) {
    if (lockHandle_ < 0) throw Exception("The folder " + QFile::encodeName(folder_).toStdString() + " cannot be written");
    // The document is written first, then the name through QSaveFile, which replaces the old name
    // file only on commit.
    document.SaveToFile(QFile::encodeName(FilePath()).toStdString());
    QSaveFile name(NameFile(stem_));
    if (!name.open(QIODevice::WriteOnly) || name.write(documentName.toUtf8()) < 0 || !name.commit())
        throw Exception(name.errorString().toStdString());
}

void TAutosave::Discard() { RemoveFiles(stem_); }

std::vector<TAutosave::TOrphan> TAutosave::Orphans(const QString& folder) {
    // Lock files of copies that ended before writing anything are of no use to anyone.
    for (const QFileInfo& file : QDir(folder).entryInfoList({QString(Prefix) + "*.lock"}, QDir::Files)) {
        const QString stem = StemOf(file.absoluteFilePath());
        if (QFileInfo::exists(DocumentFile(stem))) continue;
        const int lock = TakeLock(file.absoluteFilePath());
        if (lock < 0) continue;
        QFile::remove(NameFile(stem));
        QFile::remove(file.absoluteFilePath());
        ::close(lock);
    }
    std::vector<TOrphan> orphans;
    const QFileInfoList files = QDir(folder).entryInfoList({QString(Prefix) + "*.qyd"}, QDir::Files);
    for (const QFileInfo& file : files) {
        const QString stem = StemOf(file.absoluteFilePath());
        const int lock = TakeLock(LockFile(stem));
        // The lock is taken only to test that it is free and is released at once; RemoveOrphan and
        // Adopt take it again.
        if (lock < 0) continue;
        ::close(lock);
        // Saved is the document file's modification time, the key of the newest-first sort below.
        TOrphan orphan{file.absoluteFilePath(), {}, file.lastModified()};
        QFile name(NameFile(stem));
        // At most 4096 bytes are read, and an unreadable name file leaves DocumentName empty.
        if (name.open(QIODevice::ReadOnly)) orphan.DocumentName = QString::fromUtf8(name.read(4096));
        orphans.push_back(orphan);
    }
    std::sort(orphans.begin(), orphans.end(), [](const TOrphan& a, const TOrphan& b) { return a.Saved > b.Saved; });
    return orphans;
}

void TAutosave::RemoveOrphan(const TOrphan& orphan) {
    const QString stem = StemOf(orphan.FilePath);
    const int lock = TakeLock(LockFile(stem));
    // A running copy holds it, so the files stay.
    if (lock < 0) return;
    RemoveFiles(stem);
    QFile::remove(LockFile(stem));
    ::close(lock);
}

bool TAutosave::Adopt(const TOrphan& orphan) {
    const QString stem = StemOf(orphan.FilePath);
    const int lock = TakeLock(LockFile(stem));
    if (lock < 0) return false;
    // This copy's own files and lock file go first, since the stem is about to point at the
    // orphan; the orphan's lock then stays open for this copy's lifetime.
    RemoveFiles(stem_);
    QFile::remove(LockFile(stem_));
    Release();
    stem_ = stem;
    lockHandle_ = lock;
    return true;
}

}  // namespace quillary
