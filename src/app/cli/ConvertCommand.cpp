// quillary-cli convert IN OUT
#include "app/cli/DocumentCommands.h"

#include "document/DiagramContainer.h"
#include "document/TemplateSheet.h"

#include <cstdio>
#include <exception>

namespace quillary::cli {

// Returns 2 for a wrong argument count, and 1 with the message on standard error when any step
// throws a std::exception. Returns 0 once the output file is written.
int RunConvert(std::span<char* const> args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quillary-cli convert IN OUT\n");
        return 2;
    }
    try {
        if (IsPaletteFile(args[0])) {
            TTemplateSheet sheet;
            sheet.LoadFromFile(args[0]);
            // A palette is written as a palette unless OUT ends in .qyd; in that case it becomes a
            // new document whose first page receives the sheet's objects.
            if (!HasExtension(args[1], ".qyd")) {
                sheet.SaveToFile(args[1]);
                return 0;
            }
            TDiagramContainer document;
            document.New();
            sheet.CopyToPage(document.Page(0));
            document.SaveToFile(args[1]);
            return 0;
        }
        TDiagramContainer document;
        document.LoadFromFile(args[0]);
        document.SaveToFile(args[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
