/*
 * Builds the table of quillary-cli subcommands, which the entry point searches by name and the
 * help text lists in this order. Each entry pairs a name, a usage synopsis and a one-line summary
 * with the function that runs it. Every run function comes from the included command headers
 * except the eval one, which is declared here. The table is a function-local static array, built
 * once on the first call.
 */
#include "app/cli/CliCommand.h"
#include "app/cli/DocumentCommands.h"
#include "app/cli/GalleryCommand.h"
#include "app/cli/ImageCommands.h"

namespace quillary::cli {

// No included header declares it, so it is declared here to be placed in the table; it returns 0
// when every expression evaluated and 1 otherwise.
int runEval(std::span<char* const> args);

// Subcommands register here, one entry each, their code in a file of its own.
std::span<const CliCommand> cliCommands() {
    static const CliCommand commands[] = {
        {"eval", "[EXPR ...]", "evaluate expressions in one symbol table (one per line from stdin without EXPR)", runEval},
        {"info", "FILE", "print a document or template palette as JSON", RunInfo},
        {"convert", "IN OUT", "read a document or palette and write it again (a palette written to .qyd becomes a page)", RunConvert},
        {"render", "FILE [--page N] [--dpi D] [--antialias|--no-antialias] -o OUT.png",
         "draw a page (numbered from 1; 96 dpi unless given; smooth edges unless --no-antialias) into a PNG picture",
         RunRender},
        {"export", "FILE OUT.{png,jpg,bmp,gif,svg,pdf,emf,wmf} [--page N] [--dpi D] [--no-antialias]",
         "write a page as a picture (png, jpg, bmp, gif, svg, pdf, emf, wmf) at 64 to 2400 dpi (96 unless given)", RunExport},
        {"metafile-render", "FILE.emf|.wmf -o OUT.png [--dpi D]",
         "play a metafile into a PNG picture of its frame's size (96 dpi unless given)",
         RunMetafileRender},
        {"thumbnail", "INPUT OUTPUT [SIZE]",
         "draw page 1 of a document or a palette's sheet into a SIZE x SIZE PNG picture (256 unless given) for file managers",
         RunThumbnail},
        {"palette", "OUT", "write the built-in template palette", RunPalette},
        {"gallery", "OUT [--shadows]", "write a sample document of texts, shapes, lines and connectors", RunGallery},
        {"image-info", "FILE [--plugins DIR]", "print the size, pixel format and codec of an image file", RunImageInfo},
        {"image-convert", "IN OUT [--scale F] [--gamma G] [--plugins DIR]",
         "convert an image to the format of OUT's extension, optionally resized by F (gamma 2.2 unless given)",
         RunImageConvert},
    };
    // The array becomes a span over all its entries, and because the array is static the span
    // stays valid after return.
    return commands;
}

}  // namespace quillary::cli
