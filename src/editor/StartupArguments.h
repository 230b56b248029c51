#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace quillary {

// What the command line asks the editor to do at its first show.
struct TStartupPlan {
    enum TKind { NewDocument, FirstRun, Associate, Palette, Document };
    TKind Kind = NewDocument;
    QString DocumentPath;  // full path (Document)
    QString PalettePath;   // full path of a palette (Palette, or argument 2 of Document)
};

// args excludes the program name. fileExists is asked about the first argument only.
TStartupPlan PlanStartup(const QStringList& args, const std::function<bool(const QString&)>& fileExists);

bool HasExtension(const QString& path, const QString& extension);

}  // namespace quillary
