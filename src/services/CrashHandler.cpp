#include "services/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include <QDir>

#include "services/ErrorReport.h"
#include "services/ReportText.h"

namespace quillary {

namespace {

using report::TReportWriter;

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
constexpr int MaxFrames = 20;
// The handler and the signal trampoline stand above the faulting frame.
constexpr int HandlerFrames = 2;

// Everything the handler needs is prepared here, outside the signal.
char reportPathPrefix[4096];
char reportHead[2048];      // the application line
char reportSystemLine[256]; // the system version line
std::array<char, 1 << 16> alternateStack;

void CopyText(char* target, size_t capacity, const QByteArray& text) {
    const size_t count = std::min(capacity - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), count);
    target[count] = '\0';
}

struct FaultPlace {
    std::uintptr_t code = 0;
    bool write = false;
};

FaultPlace PlaceOfFault(void* context) {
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

void AppendMessage(TReportWriter& out, int signal, const siginfo_t* info, const FaultPlace& place) {
    if (signal == SIGFPE) {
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
    if (!text.empty() && report::NeedsFullStop(char32_t(std::uint8_t(text.back())))) out.Append('.');
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written <= 0) return;
        text.remove_prefix(size_t(written));
    }
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
    static char reportBuffer[16384];
    static char pathBuffer[sizeof reportPathPrefix + 32];
    const FaultPlace place = PlaceOfFault(context);

    TReportWriter report(reportBuffer);
    report.Append(reportHead);
    report.Append('\n');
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

    void* frames[MaxFrames + HandlerFrames];
    const int count = backtrace(frames, MaxFrames + HandlerFrames);
    if (count > HandlerFrames) {
        report.Append(report::StackTraceLabel);
        report.Append('\n');
        for (int i = HandlerFrames; i < count; ++i) {
            report::AppendDescribedAddress(report, std::uintptr_t(frames[i]));
            report.Append('\n');
        }
    }
    report.Append(reportSystemLine);
    report.Append('\n');

    TReportWriter path(pathBuffer);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    path.Append(reportPathPrefix);
    path.AppendDecimal(std::uint64_t(now.tv_sec));
    path.Append(".txt");
    path.Append('\0');
    const int fd = open(pathBuffer, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteAll(fd, report.Text());
        close(fd);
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
    raise(signal);
}

}  // namespace

void InstallCrashHandler(const QString& reportFolder) {
    QDir().mkpath(reportFolder);
    CopyText(reportPathPrefix, sizeof reportPathPrefix,
             QFile::encodeName(QDir(reportFolder).filePath(QStringLiteral("bug-report-"))));

    // The fixed lines come from the same place as those of reports sent from the error box.
    const QStringList lines = BugReportLines({});
    CopyText(reportHead, sizeof reportHead, lines.first().toUtf8());
    CopyText(reportSystemLine, sizeof reportSystemLine, lines.last().toUtf8());

    // Loads the unwinder now; it could not be loaded inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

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
