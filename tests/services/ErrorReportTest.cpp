/*
 * Tests the error reporting of the services layer, from the single texts up to the dialogs the
 * user sees. The plain functions come first: the full stop rule, the memory access messages
 * written into fixed buffers, the sorting of exceptions into ordinary errors and internal faults,
 * the lines of a bug report, its file and its mail link. The later tests send a User event to
 * TThrowingObject, whose handler throws, and answer the modal TMessageDialog through
 * test::WhenModal, with ReadBox taking a copy of what the box showed before it closes.
 * SetBugReportFolder and the mailto handler are settings for the whole process, so each test that
 * changes them sets them back at its end.
 */
#include "services/ErrorReport.h"

#include <unistd.h>

#include <optional>
#include <utility>
#include <stdexcept>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "QtPrinting.h"
#include "foundation/Exception.h"
#include "services/CrashHandler.h"
#include "services/MessageBox.h"
#include "services/ReportText.h"

namespace quillary {
namespace {

// A full stop is added after a letter, a digit or a question mark, non-ASCII letters included, and
// never after other punctuation. An empty message stays empty.
TEST(ErrorReport, FullStopAfterLettersDigitsAndQuestionMarks) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Invalid diagram", "Invalid diagram."},
        {"Really?", "Really?."},
        {"Page 5", "Page 5."},
        {"Done!", "Done!"},
        {"(see above)", "(see above)"},
        {"Ends.", "Ends."},
        {"Größe ä", "Größe ä."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WithFullStop(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
}

// The accessed addresses 8 and 1023 count as NIL pointers and 1024 does not. A code address equal
// to the accessed one, as with 0x10, reads as a call through NIL. An empty module name drops the
// "in module" part.
TEST(ErrorReport, MemoryAccessMessages) {
    const struct {
        std::uintptr_t code, accessed;
        const char* module;
        bool write;
        const char* message;
    } cases[] = {
        {0x401000, 8, "quillary", false,
         "Invalid access to memory location in module 'quillary'. Read of NIL pointer"},
        {0x401000, 1023, "", true, "Invalid access to memory location. Write of NIL pointer"},
        {0x10, 0x10, "quillary", false, "Invalid access to memory location in module 'quillary'. NIL function or method call"},
        {0x401000, 0x7fff0000, "", true, "Invalid access to memory location: Write"},
        {0x401000, 1024, "libQt6Core.so.6", false, "Invalid access to memory location in module 'libQt6Core.so.6': Read"},
    };
    for (const auto& c : cases) {
        // 256 characters hold the longest expected message here.
        char buffer[256];
        report::TReportWriter out(buffer);
        report::AppendMemoryAccessMessage(out, c.code, c.accessed, c.module, c.write);
        EXPECT_EQ(out.Text(), c.message);
    }

    // With room for only eight characters, the address 0x1234 keeps just the leading zeros of its
    // padded form. The writer cuts the text instead of writing past the buffer, and the padding is
    // wider than eight digits.
    char small[8];
    report::TReportWriter cut(small);
    cut.AppendAddress(0x1234);
    EXPECT_EQ(cut.Text(), "00000000");
}

// The program's own Exception and EInOutError, std::runtime_error and std::bad_alloc are ordinary
// errors. Logic errors, overflow, a bad optional access and any thrown non-exception value are
// internal faults. bad_alloc is shown as "Out of memory" and the thrown int as "Unknown
// exception".
TEST(ErrorReport, KindsOfExceptions) {
    const struct {
        std::exception_ptr error;
        TErrorKind kind;
        const char* message;
    } cases[] = {
        {std::make_exception_ptr(Exception("Invalid diagram")), TErrorKind::Ordinary, "Invalid diagram"},
        {std::make_exception_ptr(EInOutError("Cannot open file")), TErrorKind::Ordinary, "Cannot open file"},
        {std::make_exception_ptr(std::runtime_error("Disk full")), TErrorKind::Ordinary, "Disk full"},
        {std::make_exception_ptr(std::bad_alloc()), TErrorKind::Ordinary, "Out of memory"},
        {std::make_exception_ptr(std::out_of_range("List index out of bounds (5)")), TErrorKind::InternalFault,
         "List index out of bounds (5)"},
        {std::make_exception_ptr(std::overflow_error("Integer overflow")), TErrorKind::InternalFault,
         "Integer overflow"},
        {std::make_exception_ptr(std::bad_optional_access()), TErrorKind::InternalFault, "bad optional access"},
        {std::make_exception_ptr(42), TErrorKind::InternalFault, "Unknown exception"},
    };
    for (const auto& c : cases) {
        const TExceptionInfo info = DescribeException(c.error);
        EXPECT_EQ(info.Kind, c.kind) << c.message;
        EXPECT_EQ(info.Message, c.message);
    }
    EXPECT_EQ(DescribeException(std::make_exception_ptr(std::out_of_range("x"))).ClassName, "std::out_of_range");
    EXPECT_EQ(DescribeException(std::make_exception_ptr(42)).ClassName, "int");
}

TEST(ErrorReport, LinesFileAndMail) {
    QCoreApplication::setApplicationVersion("2.5.1");
    // The version text is the application version followed by " 0".
    EXPECT_EQ(ProgramVersionText(), "2.5.1 0");

    TBugReport report;
    report.Message = "List index out of bounds (5).";
    report.ExceptionLine = "Exception class: std::out_of_range";
    report.CaughtBy = "TDrawingArea";
    const QStringList lines = BugReportLines(report);
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines[0].startsWith("Application: services_widgets_test 2.5.1 0"));
    EXPECT_EQ(lines[1], report.Message);
    EXPECT_EQ(lines[3], "Please describe what you did do before the error occurred:");
    EXPECT_EQ(lines[6], "(You cannot expect a direct reply to this bug report, but it will be used to make the next "
                        "version better!)");
    EXPECT_EQ(lines[9], "Exception class: std::out_of_range");
    EXPECT_EQ(lines[10], "Caught by: TDrawingArea");
    EXPECT_TRUE(lines[11].startsWith("Linux version: "));
    for (int empty : {2, 4, 5, 7, 8}) EXPECT_TRUE(lines[empty].isEmpty()) << empty;

    QTemporaryDir folder;
    // The reports subfolder does not exist yet. The saved path lies inside it, so saving creates
    // the folder.
    SetBugReportFolder(folder.filePath("reports"));
    const QString path = SaveBugReport(lines);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(folder.filePath("reports/bug-report-")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the lines joined by newlines, with one more newline at the end.
    EXPECT_EQ(file.readAll(), (lines.join('\n') + '\n').toUtf8());

    const QUrl mail = BugReportMailUrl(lines);
    EXPECT_EQ(mail.scheme(), "mailto");
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Oxvane Bug report");
    // In the mail body the lines are joined by CRLF, and the CRLF stays percent-encoded in the
    // encoded URL.
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), lines.join("\r\n"));
    EXPECT_TRUE(mail.toEncoded().contains("%0D%0A"));
    // Resets the folder for the whole process so that later tests do not save into this temporary
    // one.
    SetBugReportFolder({});
}

// With bug-report-1700000000.txt already present, the first call for that second gets the suffix
// -2 and the second gets -3, because -2 exists by then. The earlier file keeps its text.
TEST(ErrorReport, ReportsOfTheSameSecondKeepEachOther) {
    QTemporaryDir folder;
    const QString prefix = folder.filePath("bug-report-");
    QFile existing(prefix + "1700000000.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier report");
    existing.close();

    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        char path[4096];
        // Returns an open POSIX descriptor, or a negative value on failure, and puts the chosen
        // path into the buffer. The caller closes the descriptor.
        const int fd = report::CreateReportFile(prefix.toStdString(), 1700000000, path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "new", 3), 3);
        close(fd);
        paths << QString::fromUtf8(path);
    }
    EXPECT_EQ(paths, (QStringList{prefix + "1700000000-2.txt", prefix + "1700000000-3.txt"}));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "earlier report");

    // Saved one after the other, most likely within one second.
    SetBugReportFolder(folder.filePath("saved"));
    const QString first = SaveBugReport({"first"});
    const QString second = SaveBugReport({"second"});
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    for (const auto& [path, text] : {std::pair{first, "first\n"}, std::pair{second, "second\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text);
        // Saved reports cannot be read by the group or by others.
        EXPECT_EQ(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    }
    SetBugReportFolder({});
}

// An object whose event handling fails the way a command of the editor might.
class TThrowingObject : public QObject {
public:
    std::function<void()> fail;
    int handled = 0;

protected:
    // Only User events reach fail; all other events go on to QObject. The count goes up before
    // fail runs, so an event whose handler throws is still counted.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++handled;
        if (fail) fail();
        return true;
    }
};

// Catches the URLs the program hands to the desktop.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler calls a slot by its name, so the name open must stay as it is.
    void open(const QUrl& url) { urls << url; }
};

// A copy of the box's title, text and button captions, which can still be checked after the box
// has closed.
struct Shown {
    QString title, text;
    QStringList captions;
};

Shown ReadBox(TMessageDialog* box) {
    Shown shown{box->windowTitle(), box->TextLabel()->text(), {}};
    for (const QPushButton* button : box->ButtonWidgets()) shown.captions << button->text();
    return shown;
}

TEST(ReportException, EventLoopShowsTheErrorAndGoesOn) {
    TThrowingObject object;
    object.fail = [] { throw Exception("Invalid diagram"); };
    std::optional<Shown> shown;
    // The handler is set before sendEvent because the box is shown modally from inside that call,
    // which only returns once the box has closed.
    test::WhenModal<TMessageDialog>([&shown](TMessageDialog* modal) {
        shown = ReadBox(modal);
        // Return triggers the focused OK button.
        QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
    });
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&object, &event);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Error");
    EXPECT_EQ(shown->text, "Invalid diagram.");
    EXPECT_EQ(shown->captions, QStringList{"OK"});

    // With no failure the second delivery is handled normally, so the event handling goes on after
    // the error.
    object.fail = nullptr;
    QCoreApplication::sendEvent(&object, &event);
    EXPECT_EQ(object.handled, 2);
}

TEST(ReportException, InternalFaultOffersTheBugReport) {
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    QTemporaryDir folder;
    SetBugReportFolder(folder.path());

    TThrowingObject object;
    object.fail = [] { throw std::out_of_range("List index out of bounds (5)"); };
    std::optional<Shown> shown;
    test::WhenModal<TMessageDialog>([&shown](TMessageDialog* modal) {
        shown = ReadBox(modal);
        // Escape chooses Ignore, which saves nothing and hands no mail link to the desktop.
        QTest::keyClick(modal->focusWidget(), Qt::Key_Escape);  // Ignore
    });
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&object, &event);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "List index out of bounds (5)");
    EXPECT_EQ(shown->captions, (QStringList{"&Ignore", "Send bug report", "Terminate application"}));
    EXPECT_TRUE(catcher.urls.isEmpty());

    test::WhenModal<TMessageDialog>([](TMessageDialog* modal) {
        // The second button is "Send bug report": it saves one file into the folder and passes a
        // mailto link to the catcher.
        QTest::mouseClick(modal->ButtonWidgets()[1], Qt::LeftButton);
    });
    QCoreApplication::sendEvent(&object, &event);
    ASSERT_EQ(catcher.urls.size(), 1);
    const QString body = QUrlQuery(catcher.urls[0]).queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains("\r\nList index out of bounds (5)\r\n"));
    EXPECT_TRUE(body.contains("Exception class: std::out_of_range"));
    // TThrowingObject declares no Q_OBJECT, so Qt knows its class as QObject, and that is the name
    // the report gives.
    EXPECT_TRUE(body.contains("\r\nCaught by: QObject\r\n"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);

    QDesktopServices::unsetUrlHandler("mailto");
    SetBugReportFolder({});
}

// The marker file holds the encoded path of a report. ShowPendingCrashReport tells the user that
// path, puts it on the clipboard, removes the marker and returns true.
TEST(ReportException, StartAfterACrashTellsWhereTheReportIs) {
    QTemporaryDir folder;
    const QString report = folder.filePath("bug-report-1700000000.txt");
    for (const auto& [path, bytes] : {std::pair{report, QByteArray("report")},
                                      std::pair{PendingCrashMarkerPath(folder.path()), QFile::encodeName(report)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::optional<Shown> told;
    test::WhenModal<TMessageDialog>([&told](TMessageDialog* modal) {
        told = ReadBox(modal);
        modal->DefaultButton()->click();
    });
    EXPECT_TRUE(ShowPendingCrashReport(folder.path()));
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->text.contains(report)) << told->text.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
    // Told once; a marker naming no report tells nothing.
    EXPECT_FALSE(QFile::exists(PendingCrashMarkerPath(folder.path())));
    // With the marker gone, the second call finds nothing to tell. A marker whose text names no
    // existing report, like 100000 x's, is not shown either.
    EXPECT_FALSE(ShowPendingCrashReport(folder.path()));
    QFile stale(PendingCrashMarkerPath(folder.path()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(100000, 'x'));
    stale.close();
    EXPECT_FALSE(ShowPendingCrashReport(folder.path()));
}

TEST(ReportException, FailedMailHandOffTellsWhereTheReportIs) {
    // With no mailto handler and no mail program, the hand-off fails and a second box opens from
    // within the first.
    QDesktopServices::unsetUrlHandler("mailto");  // the test platform starts no mail program
    QTemporaryDir folder;
    SetBugReportFolder(folder.path());
    TThrowingObject object;
    object.fail = [] { throw std::logic_error("Broken"); };
    std::optional<Shown> told;
    test::WhenModal<TMessageDialog>([&told](TMessageDialog* choice) {
        // The second handler is set inside the first one, before the click, because the box about
        // the failed mail opens while that click is being handled.
        test::WhenModal<TMessageDialog>([&told](TMessageDialog* modal) {
            told = ReadBox(modal);
            modal->DefaultButton()->click();
        });
        QTest::mouseClick(choice->ButtonWidgets()[1], Qt::LeftButton);
    });
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&object, &event);

    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(folder.path()).filePath(files.first());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title, "Error");
    EXPECT_TRUE(told->text.startsWith("Error while trying to send e-mail: no mail program could be started."))
        << told->text.toStdString();
    EXPECT_TRUE(told->text.contains(path)) << told->text.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    SetBugReportFolder({});
}

}  // namespace
}  // namespace quillary

#include "ErrorReportTest.moc"
