// quillary-cli render FILE [--page N] [--dpi D] [--antialias|--no-antialias] -o OUT.png
// quillary-cli export FILE OUT.{png,jpg,bmp,gif,svg,pdf,emf,wmf} [--page N] [--dpi D]
#include "app/cli/DocumentCommands.h"

#include "document/DiagramContainer.h"
#include "foundation/Exception.h"
#include "output/PageExport.h"

#include <QGuiApplication>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace quillary::cli {

// Returns null when an application object already exists, so the caller's pointer owns nothing and
// the existing one stays in charge. Otherwise the offscreen platform is chosen unless
// QT_QPA_PLATFORM is already set. argc and argv are static because QGuiApplication keeps
// references to them for as long as it lives.
std::unique_ptr<QGuiApplication> EnsureGuiApplication() {
    if (QGuiApplication::instance()) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quillary-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

namespace {

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    // The whole text must be consumed: "12x" and "" both fail. For double, "nan" and "inf" parse,
    // which is why RunRender checks the range separately.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Defaults when no option is given: page 1, 96 dpi, antialiasing on.
struct TPageRequest {
    std::string Input;
    std::string Output;
    int PageNumber = 1;
    double Dpi = 96;
    bool Antialias = true;
};

// Reads an option both commands take at args[i] (and its value); false where args[i] is none.
bool ParsePageOption(std::span<char* const> args, std::size_t& i, TPageRequest& request, bool& valid) {
    const std::string_view a = args[i];
    // A "--page" or "--dpi" in the last position has no value, so it is not taken here. Both
    // callers then reject it because it starts with "-".
    const bool hasValue = i + 1 < args.size();
    if (a == "--page" && hasValue)
        valid = ParseNumber(args[++i], request.PageNumber);
    else if (a == "--dpi" && hasValue)
        valid = ParseNumber(args[++i], request.Dpi);
    else if (a == "--antialias" || a == "--no-antialias")
        request.Antialias = a == "--antialias";
    else
        return false;
    // True means args[i] was consumed, with i already moved onto the option's value if it has one.
    // valid may still be false after a bad number, which ends the callers' loops.
    return true;
}

// Loads the document and writes the page with Write; errors go to standard error.
template <typename WriteFn>
int WritePage(const TPageRequest& request, WriteFn write) {
    try {
        TDiagramContainer document;
        document.LoadFromFile(request.Input);
        // Pages are numbered from 1. "--page 3" on a two-page document throws "No page 3 in "FILE"
        // (2 pages)" before any GUI object is made.
        if (request.PageNumber < 1 || request.PageNumber > document.Count())
            throw Exception("No page " + std::to_string(request.PageNumber) + " in \"" + request.Input +
                            "\" (" + std::to_string(document.Count()) + " pages)");
        // Held until this function returns, so any application created here outlives the write
        // call.
        const auto app = EnsureGuiApplication();
        TExportOptions options;
        options.PageIndex = request.PageNumber - 1;
        options.Dpi = request.Dpi;
        options.Antialias = request.Antialias;
        // Progress is drawn only when standard error is a terminal, so redirected logs get no
        // carriage-return noise.
        if (isatty(STDERR_FILENO)) {
            // Each percentage once; the end may be reported more than once.
            options.Progress = [shown = -1](double done) mutable {
                // Truncates, so 0.995 shows as 99. The "\r" redraws the same terminal line.
                const int percent = int(done * 100);
                if (percent == shown) return;
                shown = percent;
                std::fprintf(stderr, "\r%3d%%", percent);
                if (percent >= 100) std::fputc('\n', stderr);
            };
        }
        write(document, request.Output, options);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int RunRender(std::span<char* const> args) {
    TPageRequest request;
    bool valid = true;
    for (std::size_t i = 0; i < args.size() && valid; ++i) {
        if (ParsePageOption(args, i, request, valid)) continue;
        const std::string_view a = args[i];
        if (a == "-o" && i + 1 < args.size())
            request.Output = args[++i];
        else if (request.Input.empty() && !a.starts_with("-"))
            request.Input = a;
        else
            valid = false;
    }
    // !(Dpi >= 1) also rejects NaN, and the upper bound rejects "inf". For example "--dpi 0.5" or
    // "--dpi 20000" both print the usage line.
    if (!valid || request.Input.empty() || request.Output.empty() || !(request.Dpi >= 1) ||
        request.Dpi > 10000) {
        std::fprintf(stderr,
                     "usage: quillary-cli render FILE [--page N] [--dpi D] [--antialias|--no-antialias] "
                     "-o OUT.png\n");
        return 2;
    }
    return WritePage(request, ExportPagePng);
}

// The first bare argument is the input and the second is the output. A third bare argument, or any
// dash argument that ParsePageOption does not take, makes the command line invalid.
int RunExport(std::span<char* const> args) {
    TPageRequest request;
    bool valid = true;
    for (std::size_t i = 0; i < args.size() && valid; ++i) {
        if (ParsePageOption(args, i, request, valid)) continue;
        const std::string_view a = args[i];
        if (a.starts_with("-"))
            valid = false;
        else if (request.Input.empty())
            request.Input = a;
        else if (request.Output.empty())
            request.Output = a;
        else
            valid = false;
    }
    if (!valid || request.Input.empty() || request.Output.empty()) {
        std::fprintf(stderr,
                     "usage: quillary-cli export FILE OUT.{png,jpg,bmp,gif,svg,pdf,emf,wmf} [--page N] [--dpi D] "
                     "[--no-antialias]\n");
        return 2;
    }
    return WritePage(request, ExportPage);
}

}  // namespace quillary::cli
