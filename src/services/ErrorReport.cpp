/*
 * Turns exceptions into user messages and bug reports. DescribeException rethrows a stored
 * exception to read its message, class and kind. ReportException shows ordinary errors in an error
 * box and offers a choice for internal faults. Sending a report builds its lines with
 * BugReportLines, saves them with SaveBugReport and opens a mailto: URL from BugReportMailUrl.
 * Reports go to the XDG state folder unless SetBugReportFolder has set an override, which every
 * later save reads.
 */
#include "services/ErrorReport.h"

#include <cxxabi.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <functional>
#include <variant>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrlQuery>

#include "foundation/Exception.h"
#include "services/MessageBox.h"
#include "services/ReportText.h"

namespace quillary {

namespace {

constexpr const char* BugReportAddress = "bugreport@oxvane.example";
constexpr const char* BugReportSubject = "Oxvane Bug report";

// A function-local static exists from its first use, whatever order static objects are initialised
// in; empty means the default folder.
QString& ReportFolderOverride() {
    static QString folder;
    return folder;
}

// Converts by the view's length, so the text need not end in a null byte.
QString Latin(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

QString CurrentExceptionClass() {
    // Meaningful only inside a catch clause; null when no exception is being handled.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return {};
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; status 0 means it
    // succeeded, otherwise the mangled name is kept.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                      &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

// The kernel release cut to major.minor: "6.8.0-40-generic" gives "6.8". Empty when uname fails or
// the release does not start with two numbers.
QString SystemVersionText() {
    struct utsname names {};
    if (uname(&names) != 0) return {};
    static const QRegularExpression majorMinor(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const auto match = majorMinor.match(QString::fromLatin1(names.release));
    return match.hasMatch() ? match.captured(1) + u'.' + match.captured(2) : QString();
}

// Faults of the program itself rather than of its input or surroundings.
bool IsInternalFault(const std::exception& e) {
    // One dynamic_cast per standard class; logic_error also covers its subclasses such as
    // invalid_argument and out_of_range. bad_alloc is caught before this is asked.
    return dynamic_cast<const std::logic_error*>(&e) || dynamic_cast<const std::range_error*>(&e) ||
           dynamic_cast<const std::overflow_error*>(&e) || dynamic_cast<const std::underflow_error*>(&e) ||
           dynamic_cast<const std::bad_cast*>(&e) || dynamic_cast<const std::bad_typeid*>(&e) ||
           dynamic_cast<const std::bad_optional_access*>(&e) || dynamic_cast<const std::bad_variant_access*>(&e) ||
           dynamic_cast<const std::bad_function_call*>(&e);
}

// Hands the report to the mail program. When none could be started the user is told so,
// and where the saved report lies; its path is put on the clipboard.
void SendBugReport(const QStringList& lines) {
    // Saved before mail is tried, so a copy exists whether or not a mail program starts.
    const QString path = SaveBugReport(lines);
    // When the mail program opens, the user is not told of the saved file.
    if (QDesktopServices::openUrl(BugReportMailUrl(lines))) return;
    QString text = QStringLiteral("Error while trying to send e-mail: no mail program could be started.");
    if (path.isEmpty()) {
        text += QStringLiteral("\nThe bug report could not be saved either.");
    } else {
        QGuiApplication::clipboard()->setText(path);
        text += QStringLiteral("\nThe bug report was saved to %1\nIts path has been copied to the clipboard.").arg(path);
    }
    ShowMessageBox(text, TMessageType::Error, Buttons({TMessageButton::OK}));
}

}  // namespace

QString ProgramVersionText() {
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(QCoreApplication::applicationVersion());
    if (!match.hasMatch()) return {};
    // An optional group that did not match captures an empty string, which counts as 0.
    auto part = [&match](int i) { return match.captured(i).isEmpty() ? 0 : match.captured(i).toInt(); };
    return QStringLiteral("%1.%2.%3 %4").arg(part(1)).arg(part(2)).arg(part(3)).arg(part(4));
}

QString WithFullStop(const QString& message) {
    if (message.isEmpty()) return message;
    // right(2) takes two UTF-16 units, so a surrogate pair at the end becomes one code point and
    // last() is the message's final character.
    const QList<uint> characters = message.right(2).toUcs4();
    return report::NeedsFullStop(char32_t(characters.last())) ? message + u'.' : message;
}

// Rethrowing is the only way to inspect an exception_ptr. bad_alloc derives from std::exception,
// so its clause must come first; it keeps the default Ordinary kind and gets the plain error box.
TExceptionInfo DescribeException(std::exception_ptr error) {
    TExceptionInfo info;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        info.Message = QStringLiteral("Out of memory");
        // Read while still inside the handler, where CurrentExceptionClass can see the exception.
        info.ClassName = CurrentExceptionClass();
    } catch (const std::exception& e) {
        info.Message = QString::fromUtf8(e.what());
        info.Kind = IsInternalFault(e) ? TErrorKind::InternalFault : TErrorKind::Ordinary;
        info.ClassName = CurrentExceptionClass();
    } catch (...) {
        info.Message = QStringLiteral("Unknown exception");
        // Anything not derived from std::exception is treated as an internal fault.
        info.Kind = TErrorKind::InternalFault;
        info.ClassName = CurrentExceptionClass();
    }
    return info;
}

QStringList BugReportLines(const TBugReport& report) {
    // Without an application object (early start-up) the executable is asked directly.
    const QString executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                            : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // Only the last path component is kept: "/opt/app/bin/editor" gives "editor".
    const QString application = QFileInfo(executable).fileName();
    QStringList lines;
    lines << Latin(report::ApplicationLabel) + application + u' ' + ProgramVersionText();
    lines << report.Message;
    // Empty strings become blank lines in the joined report, which leaves room under the prompt
    // for the user's own description.
    lines << QString() << Latin(report::DescribePrompt);
    lines << QString() << QString() << Latin(report::ReplyNote);
    lines << QString() << QString() << report.ExceptionLine;
    // The label comes before all stack lines. A part left empty is omitted together with its
    // label.
    if (!report.StackTrace.isEmpty()) lines << Latin(report::StackTraceLabel) << report.StackTrace;
    if (!report.CaughtBy.isEmpty()) lines << Latin(report::CaughtByLabel) + report.CaughtBy;
    if (!report.ActiveForm.isEmpty()) lines << Latin(report::ActiveFormLabel) + report.ActiveForm;
    // Always present, even when SystemVersionText is empty.
    lines << Latin(report::SystemVersionLabel) + SystemVersionText();
    return lines;
}

QString DefaultBugReportFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories must be absolute; an unset or relative value falls back to
    // ~/.local/state.
    if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Oxvane/Quillary");
}

QString BugReportFolder() {
    // The override is read on each call, so SetBugReportFolder affects every later save.
    return ReportFolderOverride().isEmpty() ? DefaultBugReportFolder() : ReportFolderOverride();
}

void SetBugReportFolder(const QString& folder) { ReportFolderOverride() = folder; }

QString SaveBugReport(const QStringList& lines) {
    const QString folder = BugReportFolder();
    // mkpath creates missing parents and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) return {};
    // Encoded in the file-system encoding because the file is created and written with POSIX
    // calls.
    const QByteArray prefix = QFile::encodeName(folder + QStringLiteral("/bug-report-"));
    // The buffer into which the created file's name is written: the prefix plus 64 more bytes.
    std::vector<char> path(size_t(prefix.size()) + 64);
    const int fd = report::CreateReportFile(prefix.toStdString(), std::uint64_t(QDateTime::currentSecsSinceEpoch()),
                                            path);
    if (fd < 0) return {};
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    std::string_view rest(bytes.constData(), size_t(bytes.size()));
    bool written = true;
    // Partial writes continue from where they stopped and EINTR retries. A zero or failed write
    // ends the loop with written false.
    while (written && !rest.empty()) {
        const ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) rest.remove_prefix(size_t(count));
    }
    // fsync and close come before "&& written", so both run even after a failed write and the
    // descriptor is always closed.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    const QString name = QFile::decodeName(path.data());
    // A report that was not fully written is deleted, so failure leaves no truncated file behind.
    if (!written) QFile::remove(name);
    return written ? name : QString();
}

QUrl BugReportMailUrl(const QStringList& lines) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(BugReportAddress));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(BugReportSubject));
    // Joined with CR LF rather than the saved file's LF.
    query.addQueryItem(QStringLiteral("body"), lines.join(QStringLiteral("\r\n")));
    url.setQuery(query);
    return url;
}

// The whole body is inside try, so reporting an error never throws out of the caller. A failure
// falls back to a bare box, then to standard error.
void ReportException(std::exception_ptr error, const char* catcherClass) {
    try {
        const TExceptionInfo info = DescribeException(error);
        const QString text = WithFullStop(info.Message);
        // Without a QApplication, for instance in a console program, there are no widgets, so the
        // message goes to standard error.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            return;
        }
        if (info.Kind == TErrorKind::Ordinary) {
            ShowMessageBox(text, TMessageType::Error, Buttons({TMessageButton::OK}));
            return;
        }
        const QStringList choices{QStringLiteral("&Ignore"), QStringLiteral("Send bug report"),
                                  QStringLiteral("Terminate application")};
        // Cases 2 and 3 match the second and third captions. Any other result, including 1 or a
        // closed box, ignores the error.
        switch (ShowChoiceBox(text, TMessageType::Error, choices, 1)) {
        case 2: {
            TBugReport report;
            report.Message = text;
            report.ExceptionLine = QStringLiteral("Exception class: ") + info.ClassName;
            if (catcherClass) report.CaughtBy = QString::fromLatin1(catcherClass);
            // Null when no window of the program is active; then ActiveForm stays empty and its
            // line is omitted.
            if (QWidget* active = QApplication::activeWindow())
                report.ActiveForm = QString::fromLatin1(active->metaObject()->className());
            SendBugReport(BugReportLines(report));
            break;
        }
        case 3:
            // Asks the event loop to end; this function returns normally first.
            QCoreApplication::quit();
            break;
        default:
            break;
        }
    } catch (...) {
        try {
            // Built without the failed message text, with only the bare word, so it has the least
            // left to fail.
            QMessageBox box(QMessageBox::Critical, QString(), QStringLiteral("Exception"));
            box.exec();
        } catch (...) {
            std::fputs("Exception\n", stderr);
        }
    }
}

}  // namespace quillary
