// quillary-cli: the headless companion of the editor (inspect, convert, render, evaluate).
#include "app/cli/CliCommand.h"

#include <QString>
#include <QtGlobal>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

using quillary::cli::cliCommands;

namespace {

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: quillary-cli COMMAND [ARGUMENTS]\n"
                 "       quillary-cli --help | --version\n\n"
                 "Works on Quillary diagrams without a window.\n");
    if (!cliCommands().empty()) std::fprintf(out, "\nCommands:\n");
    for (const auto& c : cliCommands()) {
        std::fprintf(out, "  %.*s %.*s\n      %.*s\n", int(c.name.size()), c.name.data(),
                     int(c.usage.size()), c.usage.data(), int(c.summary.size()), c.summary.data());
    }
}

// The toolkit's own notes (a missing session, font fallbacks) are no output of this program,
// whose results go to standard output and whose messages it prints itself; only a fatal
// error of the toolkit is still shown before it ends the program.
void dropToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "quillary-cli: %s\n", qPrintable(message));
}

// A large document is hundreds of thousands of small heap blocks, and in a fresh process
// most of the time of reading and writing it went into first touches of their pages
// (convert of 400,000 objects: 2.2 times faster with huge pages). glibc backs its heap with
// transparent huge pages when its tunables ask for it, and reads them only at start, so
// the document commands restart themselves once with them set. A setting of the user's
// own is left alone; when the restart fails, the command goes on as it is.
void UseHugePagesForTheHeap(std::string_view command, char** argv) {
    if (command != "info" && command != "convert" && command != "render") return;
    if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
    if (::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(dropToolkitMessages);
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        printHelp(stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("quillary-cli %s\n", QUILLARY_VERSION);
        return 0;
    }
    UseHugePagesForTheHeap(first, argv);
    for (const auto& c : cliCommands()) {
        if (c.name == first) return c.run(std::span<char* const>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "quillary-cli: unknown command '%s' (see --help)\n", argv[1]);
    return 2;
}
