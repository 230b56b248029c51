#pragma once

// The Help menu's commands.

#include <QString>

class QWidget;

namespace quillary {

// The help shipped in the data folder; the Help command shows only where it exists.
QString HelpFilePath();
// The help file in the system's browser; raises Exception when it cannot be opened.
void ShowHelp();
// The About box of the program called title.
void ShowAbout(QWidget* parent, const QString& title);
// The maker's update page, told the program's version.
void CheckForUpdates();

}  // namespace quillary
