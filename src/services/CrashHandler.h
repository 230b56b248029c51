#pragma once

#include <QString>

namespace quillary {

// Catches the crash signals (segmentation fault, bus error, floating-point exception):
// the handler writes the bug report with the stack trace into a new file of reportFolder,
// names it on standard error, leaves its path in the folder's pending-crash marker and
// ends the program with the signal. Stack overflows are caught on an alternate stack. Call
// once at start-up, after the application's name and version are set.
void InstallCrashHandler(const QString& reportFolder);

// The file in which the crash handler leaves the path of the last crash's report.
QString PendingCrashMarkerPath(const QString& reportFolder);

// At start-up, after a crash: tells the user where the crash's bug report was saved and
// puts its path on the clipboard; the marker is removed. False when there was none.
bool ShowPendingCrashReport(const QString& reportFolder);

}  // namespace quillary
