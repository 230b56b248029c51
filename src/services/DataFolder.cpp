/*
 * Locates the read-only data folder by probing candidate folders beside the executable for the
 * default palette file.
 */
#include "services/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillary {

QString FindDataFolder(const QString& executableFolder) {
    const QString candidates[] = {
        QDir::cleanPath(executableFolder),
        QDir::cleanPath(executableFolder + QStringLiteral("/../share/quillary")),
    };
    for (const QString& folder : candidates)
        if (QFileInfo(QDir(folder).filePath(QLatin1String(DefaultPaletteFile))).isFile()) return folder;
    // Neither candidate holds the palette, so the executable's own folder, cleaned, is used
    // anyway.
    return candidates[0];
}

QString DataFolder() { return FindDataFolder(QCoreApplication::applicationDirPath()); }

}  // namespace quillary
