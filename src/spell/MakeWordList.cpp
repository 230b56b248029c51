// Build step: turns a system word list (UTF-8, locale order, mixed case) into the
// program's form: lower-case Windows-1252 words, sorted by bytes, one per line.

#include <cstdio>
#include <exception>

#include "spell/WordList.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    try {
        quillary::WriteWordList(argv[2], quillary::ParseWordList(quillary::ReadWordListFile(argv[1])));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
