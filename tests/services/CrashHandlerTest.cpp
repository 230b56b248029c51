#include "services/CrashHandler.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Exported, so that the report can name it.
extern "C" __attribute__((noinline)) int QuillaryTestReadNearNull(std::uintptr_t address) {
    return *reinterpret_cast<volatile int*>(address);
}

namespace quillary {
namespace {

// The address comes through a volatile variable so the compiler cannot see the fault.
volatile std::uintptr_t nearNull = 16;

QString OnlyReport(const QString& folder) {
    const QStringList files = QDir(folder).entryList({"bug-report-*.txt"}, QDir::Files);
    if (files.size() != 1) return QString("%1 report files").arg(files.size());
    QFile file(QDir(folder).filePath(files.first()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CrashHandlerDeathTest, SegmentationFaultWritesTheReportAndEnds) {
    QTemporaryDir folder;
    EXPECT_EXIT(
        {
            InstallCrashHandler(folder.path());
            QuillaryTestReadNearNull(nearNull);
        },
        ::testing::KilledBySignal(SIGSEGV),
        "Invalid access to memory location in module 'services_crash_test'\\. Read of NIL pointer\\.\n"
        "The bug report was saved to .*bug-report-");

    const QString report = OnlyReport(folder.path());
    const QStringList lines = report.split('\n');
    ASSERT_GT(lines.size(), 12) << report.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Application: services_crash_test")) << report.toStdString();
    EXPECT_EQ(lines[1], "Invalid access to memory location in module 'services_crash_test'. Read of NIL pointer.");
    EXPECT_EQ(lines[3], "Please describe what you did do before the error occurred:");
    EXPECT_TRUE(lines[9].startsWith("Exception address: ")) << report.toStdString();
    EXPECT_TRUE(lines[9].endsWith(", QuillaryTestReadNearNull")) << report.toStdString();
    EXPECT_EQ(lines[10], "Stack trace: ");
    EXPECT_TRUE(lines[11].endsWith(", QuillaryTestReadNearNull")) << report.toStdString();
    // Frames name their module and the offset into it, which do not change from run to run.
    EXPECT_TRUE(lines[11].startsWith("services_crash_test+")) << report.toStdString();
    EXPECT_TRUE(report.contains(QRegularExpression("\nBuild ID: [0-9a-f]{16,}\nLinux version: "))) << report.toStdString();

    // The next start learns where the report is.
    QFile marker(PendingCrashMarkerPath(folder.path()));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QStringList reports = QDir(folder.path()).entryList({"bug-report-*.txt"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(QString::fromUtf8(marker.readAll()), QDir(folder.path()).filePath(reports.first()));
}

// Deep enough to run out of any stack; the array keeps each frame large and the call
// from becoming a loop.
volatile int neverReached = -1;

extern "C" __attribute__((noinline)) int QuillaryTestRecurse(int depth) {
    if (depth == neverReached) return 0;
    volatile char frame[1024];
    frame[0] = char(depth);
    return QuillaryTestRecurse(depth + 1) + frame[0];
}

TEST(CrashHandlerDeathTest, StackOverflowIsToldApart) {
    QTemporaryDir folder;
    EXPECT_EXIT(
        {
            InstallCrashHandler(folder.path());
            QuillaryTestRecurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "^Stack overflow\\.\nThe bug report was saved to ");
    EXPECT_TRUE(OnlyReport(folder.path()).contains("\nStack overflow.\n"));
}

volatile int zero = 0;
volatile int seven = 7;  // 1 / x compiles to no division at all

// The processor's own trap, not the sanitizer's report of it.
__attribute__((noinline, no_sanitize("undefined"))) int Divide(int a, int b) { return a / b; }

TEST(CrashHandlerDeathTest, ArithmeticFaultsAndSentSignalsAreToldApart) {
    struct Case {
        const char* name;
        std::function<void()> crash;
        int signal;
        std::string message;  // a regular expression
    };
    const Case cases[] = {
        {"division", [] { std::printf("%d", Divide(seven, zero)); }, SIGFPE, "Division by zero\\."},
        {"raised", [] { std::raise(SIGFPE); }, SIGFPE, "SIGFPE sent by process [0-9]+\\."},
        {"killed", [] { kill(getpid(), SIGSEGV); }, SIGSEGV, "SIGSEGV sent by process [0-9]+\\."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        EXPECT_EXIT(
            {
                InstallCrashHandler(folder.path());
                c.crash();
            },
            ::testing::KilledBySignal(c.signal), "^" + c.message);
        EXPECT_TRUE(OnlyReport(folder.path()).contains(QRegularExpression("\n" + QString::fromStdString(c.message) + "\n")));
    }
}

}  // namespace
}  // namespace quillary
