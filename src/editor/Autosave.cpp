#include "editor/Autosave.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include "document/DiagramContainer.h"

namespace quillary {
namespace {

constexpr const char* Prefix = "autosave-";

QString NameFile(const QString& documentFile) { return documentFile.chopped(4) + ".name"; }
QString LockFile(const QString& documentFile) { return documentFile.chopped(4) + ".lock"; }

}  // namespace

QString AutosaveFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    return base + "/quillary";
}

TAutosave::TAutosave(QString folder) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    stem_ = folder_ + '/' + Prefix + QString::number(QCoreApplication::applicationPid());
    lock_ = std::make_unique<QLockFile>(stem_ + ".lock");
    lock_->setStaleLockTime(0);
    lock_->tryLock(0);
}

TAutosave::~TAutosave() = default;

QString TAutosave::FilePath() const { return stem_ + ".qyd"; }

bool TAutosave::Save(const TDiagramContainer& document, const QString& documentName) {
    try {
        document.SaveToFile(QFile::encodeName(FilePath()).toStdString());
        QSaveFile name(NameFile(FilePath()));
        if (!name.open(QIODevice::WriteOnly)) return false;
        name.write(documentName.toUtf8());
        return name.commit();
    } catch (const std::exception&) {
        return false;
    }
}

void TAutosave::Discard() {
    QFile::remove(FilePath());
    QFile::remove(NameFile(FilePath()));
}

std::vector<TAutosave::TOrphan> TAutosave::Orphans(const QString& folder) {
    std::vector<std::pair<QDateTime, TOrphan>> found;
    const QFileInfoList files = QDir(folder).entryInfoList({QString(Prefix) + "*.qyd"}, QDir::Files);
    for (const QFileInfo& file : files) {
        QLockFile lock(LockFile(file.absoluteFilePath()));
        lock.setStaleLockTime(0);
        // A lock that can be taken belongs to no running copy.
        if (!lock.tryLock(0)) continue;
        TOrphan orphan{file.absoluteFilePath(), {}};
        QFile name(NameFile(orphan.FilePath));
        if (name.open(QIODevice::ReadOnly)) orphan.DocumentName = QString::fromUtf8(name.read(4096));
        found.emplace_back(file.lastModified(), orphan);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<TOrphan> orphans;
    for (auto& entry : found) orphans.push_back(entry.second);
    return orphans;
}

void TAutosave::RemoveOrphan(const TOrphan& orphan) {
    QFile::remove(orphan.FilePath);
    QFile::remove(NameFile(orphan.FilePath));
    QFile::remove(LockFile(orphan.FilePath));
}

}  // namespace quillary
