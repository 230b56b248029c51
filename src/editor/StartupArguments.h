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
    bool NewWindow = false;  // a window of its own even when another copy shows the document
};

// args excludes the program name; a leading "--new-window" asks for a window of its own.
// fileExists is asked about the first remaining argument only.
TStartupPlan PlanStartup(QStringList args, const std::function<bool(const QString&)>& fileExists);

// The arguments of a copy started to show `path` in a new window.
QStringList NewWindowArguments(const QString& path);

bool HasExtension(const QString& path, const QString& extension);

}  // namespace quillary
