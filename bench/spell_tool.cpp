// Prints the words of a plain text file (one or more per line) that the word list of a
// language does not know, one per line, as `hunspell -l` does: for timing the two side by
// side. Usage: spell_tool FOLDER LANGUAGE FILE [--hunspell]
#include <cstdio>
#include <cstring>

#include "spell/SpellChecker.h"
#include "spell/TextScan.h"
#include "spell/WordList.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FOLDER LANGUAGE FILE [--hunspell]\n", argv[0]);
        return 2;
    }
    const bool hunspell = argc > 4 && std::strcmp(argv[4], "--hunspell") == 0;
    quillary::TSpellChecker checker(argv[1], "/nonexistent",
                                    hunspell ? quillary::DefaultHunspellFolders() : std::vector<std::string>{});
    checker.LoadDictionary(argv[2]);
    quillary::TTextScanner scanner(quillary::ReadWordListFile(argv[3]));
    std::string out;
    while (const auto span = scanner.NextWord()) {
        const std::string_view word = std::string_view(scanner.Text()).substr(span->Start, span->Length);
        if (quillary::IsWordToCheck(word, false) && !checker.IsInDictionary(word)) {
            out.append(word);
            out.push_back('\n');
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
