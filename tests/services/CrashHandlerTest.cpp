#include "services/CrashHandler.h"

#include <csignal>
#include <cstdint>

#include <QDir>
#include <QFile>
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
    EXPECT_TRUE(report.contains("\nLinux version: "));
}

TEST(CrashHandlerDeathTest, ArithmeticSignalEndsTheProgramToo) {
    QTemporaryDir folder;
    EXPECT_EXIT(
        {
            InstallCrashHandler(folder.path());
            std::raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "Floating point error\\.");
    EXPECT_TRUE(OnlyReport(folder.path()).contains("\nFloating point error.\n"));
}

}  // namespace
}  // namespace quillary
