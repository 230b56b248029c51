#include "app/cli/CliCommand.h"
#include "app/cli/DocumentCommands.h"
#include "app/cli/GalleryCommand.h"

namespace quillary::cli {

int runEval(std::span<char* const> args);

// Subcommands register here, one entry each, their code in a file of its own.
std::span<const CliCommand> cliCommands() {
    static const CliCommand commands[] = {
        {"eval", "[EXPR ...]", "evaluate expressions in one symbol table (one per line from stdin without EXPR)", runEval},
        {"info", "FILE", "print a document as JSON", RunInfo},
        {"convert", "IN OUT", "read a document and write it again", RunConvert},
        {"render", "FILE [--page N] [--dpi D] [--antialias|--no-antialias] -o OUT.png",
         "draw a page (numbered from 1; 96 dpi unless given; smooth edges unless --no-antialias) into a PNG picture",
         RunRender},
        {"export", "FILE OUT.{png,jpg,bmp,gif,svg,pdf} [--page N] [--dpi D] [--no-antialias]",
         "write a page as a picture at 64 to 2400 dpi (96 unless given), as the editor exports it", RunExport},
        {"gallery", "OUT [--shadows]", "write a sample document of texts, shapes, lines and connectors", RunGallery},
    };
    return commands;
}

}  // namespace quillary::cli
