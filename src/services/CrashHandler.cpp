/*
 * Writes a bug report when the process faults with SIGSEGV, SIGBUS or SIGFPE, and shows it on the
 * next start. InstallCrashHandler must run before any fault: it fills fixed-size buffers with the
 * report paths and fixed report lines, records the calling thread's stack bottom, loads the
 * unwinder and installs the handler on an alternate stack. The handler formats into static
 * buffers, writes the report file, leaves its path in a marker file, prints the message to
 * standard error and re-raises the signal. ShowPendingCrashReport reads that marker and deletes
 * it.
 */
#include "services/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "services/ErrorReport.h"
#include "services/MessageBox.h"
#include "services/ReportText.h"

namespace quillary {

namespace {

using report::TReportWriter;

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
constexpr int MaxFrames = 20;
// Frames of the handler itself above the faulting one: the handler and the signal
// trampoline, more under a sanitizer.
constexpr int MaxHandlerFrames = 8;
constexpr int PlainHandlerFrames = 2;

// Everything the handler needs is prepared here, outside the signal.
char reportPathPrefix[4096];
char pendingMarkerPath[4096];  // where the path of the last crash's report is left
char reportHead[2048];      // the application line
char reportSystemLine[256]; // the system version line
char reportBuildLine[256];  // the executable's build id line, or empty
std::array<char, 1 << 16> alternateStack;
// The lowest address the main thread's stack may grow to; a fault near it is an overflow.
std::uintptr_t stackLimit = 0;
constexpr std::uintptr_t StackLimitReach = 1 << 20;

void CopyText(char* target, size_t capacity, const QByteArray& text) {
    // Keeps at most capacity - 1 bytes and always ends with a null, so a 5000-byte path into a
    // 4096-byte buffer keeps its first 4095 bytes.
    const size_t count = std::min(capacity - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), count);
    target[count] = '\0';
}

struct FaultPlace {
    std::uintptr_t code = 0;
    bool write = false;
};

FaultPlace PlaceOfFault(void* context) {
    // Where the register layout is unknown, code stays 0 and write stays false; AArch64 yields
    // only the program counter.
    FaultPlace place;
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    place.code = std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    place.write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;  // page-fault error code: write access
#elif defined(__aarch64__)
    place.code = std::uintptr_t(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
#endif
    return place;
}

bool IsStackOverflow(int signal, const siginfo_t* info) {
    const auto address = std::uintptr_t(info->si_addr);
    // A fault counts when it lies within 1 MiB on either side of the recorded limit, so 4096 bytes
    // below the limit counts but 2 MiB above it does not. With no limit recorded, the answer is
    // always no.
    return signal == SIGSEGV && stackLimit != 0 && address + StackLimitReach >= stackLimit &&
           address < stackLimit + StackLimitReach;
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    default: return "signal";
    }
}

void AppendMessage(TReportWriter& out, int signal, const siginfo_t* info, const FaultPlace& place) {
    if (info->si_code <= 0) {
        // Sent with kill or raise: nothing went wrong at the place it arrived.
        out.Append(SignalName(signal));
        out.Append(" sent by process ");
        out.AppendDecimal(std::uint64_t(info->si_pid));
    } else if (IsStackOverflow(signal, info)) {
        out.Append("Stack overflow");
    } else if (signal == SIGFPE) {
        if (info->si_code == FPE_INTDIV)
            out.Append("Division by zero");
        else if (info->si_code == FPE_INTOVF)
            out.Append("Integer overflow");
        else
            out.Append("Floating point error");
    } else {
        report::AppendMemoryAccessMessage(out, place.code, std::uintptr_t(info->si_addr),
                                          report::ModuleFileName(place.code), place.write);
    }
    const std::string_view text = out.Text();
    // The message was appended last, so the report's last byte is the message's last byte; a full
    // stop is added only where NeedsFullStop asks for one.
    if (!text.empty() && report::NeedsFullStop(char32_t(std::uint8_t(text.back())))) out.Append('.');
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        // Stops at the first write that fails or writes nothing; after a partial write it goes on
        // with the rest.
        if (written <= 0) return;
        text.remove_prefix(size_t(written));
    }
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
    // Static, so the 16 KiB report does not take its room from the 64 KiB alternate stack the
    // handler runs on.
    static char reportBuffer[16384];
    static char pathBuffer[sizeof reportPathPrefix + 32];
    const FaultPlace place = PlaceOfFault(context);

    TReportWriter report(reportBuffer);
    report.Append(reportHead);
    report.Append('\n');
    // The start of the message is kept so that the message alone can be printed to standard error
    // at the end.
    const size_t messageStart = report.Text().size();
    AppendMessage(report, signal, info, place);
    const std::string_view message = report.Text().substr(messageStart);
    report.Append("\n\n");
    report.Append(report::DescribePrompt);
    report.Append("\n\n\n");
    report.Append(report::ReplyNote);
    report.Append("\n\n\n");
    report.Append(report::ExceptionAddressLabel);
    report::AppendDescribedAddress(report, place.code);
    report.Append('\n');

    // Room for MaxFrames plus the handler's own frames, so that 20 frames below the fault remain
    // after those are skipped.
    void* frames[MaxFrames + MaxHandlerFrames];
    const int count = backtrace(frames, int(std::size(frames)));
    // The trace starts at the faulting instruction; frames above it belong to the handler.
    int first = 0;
    while (first < count && std::uintptr_t(frames[first]) != place.code) ++first;
    // When the faulting address is not in the trace, the two plain handler frames are skipped, or
    // every frame if fewer than two were taken.
    if (first == count) first = std::min(count, PlainHandlerFrames);
    if (first < count) {
        report.Append(report::StackTraceLabel);
        report.Append('\n');
        for (int i = first; i < count && i < first + MaxFrames; ++i) {
            report::AppendDescribedAddress(report, std::uintptr_t(frames[i]));
            report.Append('\n');
        }
    }
    if (reportBuildLine[0] != '\0') {
        report.Append(reportBuildLine);
        report.Append('\n');
    }
    report.Append(reportSystemLine);
    report.Append('\n');

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The current time in seconds goes into the file name; pathBuffer is what is later printed and
    // left in the marker as the report's path.
    const int fd = report::CreateReportFile(reportPathPrefix, std::uint64_t(now.tv_sec), pathBuffer);
    if (fd >= 0) {
        WriteAll(fd, report.Text());
        close(fd);
        // For the next start, which tells the user where the report is.
        const int marker = open(pendingMarkerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (marker >= 0) {
            WriteAll(marker, std::string_view(pathBuffer));
            close(marker);
        }
    }

    WriteAll(STDERR_FILENO, message);
    if (fd >= 0) {
        WriteAll(STDERR_FILENO, "\nThe bug report was saved to ");
        WriteAll(STDERR_FILENO, std::string_view(pathBuffer));
    }
    WriteAll(STDERR_FILENO, "\n");

    // End with the signal itself, so the parent sees how the program died.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // The handler runs with its own signal blocked, so the raised signal waits until the handler
    // returns, and then the default action ends the process.
    raise(signal);
}

}  // namespace

QString PendingCrashMarkerPath(const QString& reportFolder) {
    return QDir(reportFolder).filePath(QStringLiteral("last-crash"));
}

bool ShowPendingCrashReport(const QString& reportFolder) {
    QFile marker(PendingCrashMarkerPath(reportFolder));
    if (!marker.open(QIODevice::ReadOnly)) return false;
    // Reads no more than a path the handler could have written. The marker is removed before the
    // box is shown, so each crash is reported only once.
    const QByteArray name = marker.read(sizeof reportPathPrefix + 64);
    marker.close();
    marker.remove();
    const QString path = QFile::decodeName(name);
    // A missing or empty marker, or a report file that no longer exists, shows nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    QGuiApplication::clipboard()->setText(path);
    ShowMessageBox(QStringLiteral("The program ended unexpectedly last time.\nThe bug report was saved to %1\n"
                                  "Its path has been copied to the clipboard.")
                       .arg(path),
                   TMessageType::Error, Buttons({TMessageButton::OK}));
    return true;
}

void InstallCrashHandler(const QString& reportFolder) {
    QDir().mkpath(reportFolder);
    CopyText(reportPathPrefix, sizeof reportPathPrefix,
             QFile::encodeName(QDir(reportFolder).filePath(QStringLiteral("bug-report-"))));
    CopyText(pendingMarkerPath, sizeof pendingMarkerPath, QFile::encodeName(PendingCrashMarkerPath(reportFolder)));

    // The fixed lines come from the same place as those of reports sent from the error box.
    const QStringList lines = BugReportLines({});
    // BugReportLines with no details gives the application line first and the system line last;
    // lines longer than the buffers are cut.
    CopyText(reportHead, sizeof reportHead, lines.first().toUtf8());
    CopyText(reportSystemLine, sizeof reportSystemLine, lines.last().toUtf8());
    const std::string buildId = report::ExecutableBuildId();
    if (!buildId.empty()) {
        CopyText(reportBuildLine, sizeof reportBuildLine,
                 QByteArray::fromStdString(std::string(report::BuildIdLabel) + buildId));
    }

    pthread_attr_t attributes;
    // Records the calling thread's lowest stack address; if this fails, stackLimit stays 0 and no
    // fault is called a stack overflow.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) stackLimit = std::uintptr_t(low);
        pthread_attr_destroy(&attributes);
    }

    // Loads the unwinder now; it could not be loaded inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    // The alternate stack, set for the calling thread, lets the handler run even when the fault
    // came from exhausting the normal stack; SA_ONSTACK below selects it.
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : CrashSignals) sigaction(signal, &action, nullptr);
}

}  // namespace quillary
