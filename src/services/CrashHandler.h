#pragma once

#include <QString>

namespace quillary {

// Catches the crash signals (segmentation fault, bus error, floating-point exception):
// the handler writes the bug report with the stack trace into a new file of reportFolder,
// names it on standard error and ends the program with the signal. Call once at start-up,
// after the application's name and version are set.
void InstallCrashHandler(const QString& reportFolder);

}  // namespace quillary
