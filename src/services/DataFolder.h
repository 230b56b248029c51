#pragma once

#include <QString>

namespace quillary {

// The file every installation ships in its data folder, by which the folder is known.
inline constexpr char DefaultPaletteFile[] = "Flowchart.qyt";

// The folder of read-only data (palettes, language files, word lists, help): the
// executable's own folder when it holds the default palette (a portable installation or
// the build tree), else "../share/quillary" beside it when that does (an installed one),
// else the executable's folder. Paths end without "/".
QString FindDataFolder(const QString& executableFolder);

// FindDataFolder for the running program (needs the application object).
QString DataFolder();

}  // namespace quillary
