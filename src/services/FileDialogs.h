#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <vector>

namespace quillary {

enum class TFileDialogOption {
    AllowMultiSelect = 1,  // open: several files, returned one per line
    FileMustExist = 2,     // open: only existing files
    OverwritePrompt = 4,   // save: ask before replacing a file
};
Q_DECLARE_FLAGS(TFileDialogOptions, TFileDialogOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFileDialogOptions)

// One entry of a filter string "Description|*.ext;*.ext2|Description|*.ext3".
struct TFileFilter {
    QString Description;
    QStringList Patterns;
};

std::vector<TFileFilter> ParseFileFilter(const QString& filter);

// Qt's form of a filter entry, "Description (*.ext *.ext2)"; a pattern list already ending
// the description is replaced, not repeated.
QString QtNameFilter(const TFileFilter& filter);

// The 1-based filter a save dialog preselects for a name with this extension: 1 + the
// number of "|" before the first "*.EXT" in the upper-cased filter, halved; 1 when absent.
int FilterIndexForExtension(const QString& filter, const QString& extension);

// The extension a save dialog appends to a name typed without one: the selected filter's
// own extension when its first pattern names one, else fallbackExtension. Names that
// have an extension are returned unchanged.
QString AppendFilterExtension(const QString& fileName, const TFileFilter& selected, const QString& fallbackExtension);

// The system's open dialog, owned by the main window. A name ending in "/" starts the
// dialog in that folder; any other name is proposed in its own folder.
bool ExecuteOpenDialog(QString& fileName, const QString& filter, TFileDialogOptions options = {});

// The system's save dialog, owned by the main window. A given name is proposed without
// its extension, its extension preselects the matching filter and is the one appended
// when the user types none. With OverwritePrompt the user confirms replacing the file
// finally named, extension included.
bool ExecuteSaveDialog(QString& fileName, const QString& filter,
                       TFileDialogOptions options = TFileDialogOption::OverwritePrompt);

}  // namespace quillary
