#pragma once

#include <exception>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillary {

// The program's file version as "major.minor.release build", from the application's
// version; empty when it has none.
QString ProgramVersionText();

// The message with a full stop appended where the sentence lacks one.
QString WithFullStop(const QString& message);

// Ordinary errors go to the standard error box; internal faults (broken program logic,
// arithmetic faults, exceptions of unknown kind) offer a bug report.
enum class TErrorKind { Ordinary, InternalFault };

struct TExceptionInfo {
    QString Message;
    TErrorKind Kind = TErrorKind::Ordinary;
    QString ClassName;  // the exception's type
};

TExceptionInfo DescribeException(std::exception_ptr error);

// What a bug report says besides the fixed lines.
struct TBugReport {
    QString Message;
    QString ExceptionLine;  // "Exception address: ..." or, for C++ exceptions, their class
    QStringList StackTrace;
    QString CaughtBy;
    QString ActiveForm;
};

// The report's lines: application and version, the message, the request to describe what
// happened, the exception, stack, catcher, active window and system version.
QStringList BugReportLines(const TBugReport& report);

// The per-user folder for bug reports: $XDG_STATE_HOME/Oxvane/Quillary.
QString DefaultBugReportFolder();
QString BugReportFolder();
void SetBugReportFolder(const QString& folder);

// Writes the report into a new file of the report folder; its path, or empty on failure.
QString SaveBugReport(const QStringList& lines);

// A mailto: address with the report's subject and body (lines joined by CR LF).
QUrl BugReportMailUrl(const QStringList& lines);

// The handler of every exception that reaches the event loop: ordinary errors in the
// error box, internal faults in a box offering to ignore, to send a bug report or to end
// the program. catcherClass names the object whose event handling failed.
void ReportException(std::exception_ptr error, const char* catcherClass = nullptr);

}  // namespace quillary
