/*
 * Picks the read-only data folder: the executable's own when it holds help or Flowchart.qyt, else
 * ../share/quillary relative to it if that exists, else the executable's folder.
 */
#include "editor/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillary {

QString DataFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    for (const QString& marker : {QStringLiteral("/help"), QStringLiteral("/Flowchart.qyt")})
        if (QFileInfo::exists(programFolder + marker)) return programFolder;
    const QString shared = QDir::cleanPath(programFolder + "/../share/quillary");
    return QFileInfo::exists(shared) ? shared : programFolder;
}

}  // namespace quillary
