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
        {"render", "FILE [--page N] [--dpi D] -o OUT.png",
         "draw a page (numbered from 1; 96 dpi unless given) into a PNG picture", RunRender},
        {"gallery", "OUT [--shadows]", "write a sample document of texts, shapes, lines and connectors", RunGallery},
    };
    return commands;
}

}  // namespace quillary::cli
