// quillary-cli palette OUT, and telling palettes from documents
#include "app/cli/DocumentCommands.h"

#include "document/DiagramContainer.h"
#include "document/TemplateSheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace quillary::cli {

// Compares the last extension.size() characters of path with extension, ignoring ASCII case, so
// "A.QYT" matches ".qyt"; a path shorter than the extension never matches. Each char goes through
// unsigned char first because std::tolower is undefined for negative values.
bool HasExtension(std::string_view path, std::string_view extension) {
    if (path.size() < extension.size()) return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool IsPaletteFile(const std::string& path) {
    char start[4] = {};
    std::ifstream file(path, std::ios::binary);
    // The first four bytes decide when they match either signature. A file shorter than four
    // bytes, one that cannot be opened, or one whose start matches neither signature falls back to
    // the ".qyt" extension test.
    if (file.read(start, sizeof start)) {
        if (std::memcmp(start, PaletteSignature, sizeof start) == 0) return true;
        if (std::memcmp(start, DocumentSignature, sizeof start) == 0) return false;
    }
    return HasExtension(path, ".qyt");
}

// Exit codes: 2 for wrong usage, 1 when creating or saving the palette throws, 0 on success.
int RunPalette(std::span<char* const> args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quillary-cli palette OUT\n");
        return 2;
    }
    try {
        TTemplateSheet sheet;
        sheet.CreateDefault();
        sheet.SaveToFile(args[0]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
