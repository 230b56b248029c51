/*
 * Reads the command line into a TStartupPlan: an optional leading new-window option, then a mode
 * switch, a palette file, or a document path with an optional palette after it. File existence is
 * tested through the fileExists callback passed in.
 */
#include "editor/StartupArguments.h"

#include <QFileInfo>

namespace quillary {
namespace {

const QString NewWindowOption = QStringLiteral("--new-window");

}  // namespace

bool HasExtension(const QString& path, const QString& extension) {
    // Only the file name's last suffix counts, without case: "a.b/x.QYT" matches "qyt", and a name
    // without a dot never matches.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot >= 0 && name.mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0;
}

// The option goes first, the only place PlanStartup looks for it.
QStringList NewWindowArguments(const QString& path) { return {NewWindowOption, path}; }

TStartupPlan PlanStartup(QStringList args, const std::function<bool(const QString&)>& fileExists) {
    TStartupPlan plan;
    if (!args.isEmpty() && args[0] == NewWindowOption) {
        plan.NewWindow = true;
        args.removeFirst();
    }
    // No argument, or an empty first one, leaves the default plan.
    if (args.isEmpty() || args[0].isEmpty()) return plan;
    const QString& first = args[0];
    if (first == "**" || first == "--associate") {
        plan.Kind = TStartupPlan::Associate;
    } else if (first == "*" || first == "--first-run") {
        plan.Kind = TStartupPlan::FirstRun;
    } else if (HasExtension(first, "qyt")) {
        plan.Kind = TStartupPlan::Palette;
        plan.PalettePath = QFileInfo(first).absoluteFilePath();
    } else {
        plan.Kind = TStartupPlan::Document;
        QString name = first;
        // A path with spaces given without quotes arrives as several arguments.
        const bool joined = !fileExists(first) && args.size() > 1;
        // A first part that does not exist, with more parts after it, is joined: "My" and "Plan"
        // give "My Plan".
        if (joined) name = args.join(' ');
        plan.DocumentPath = QFileInfo(name).absoluteFilePath();
        // A second argument counts as a palette only when the path was not joined.
        if (!joined && args.size() > 1 && HasExtension(args[1], "qyt"))
            plan.PalettePath = QFileInfo(args[1]).absoluteFilePath();
    }
    return plan;
}

}  // namespace quillary
