// Feeds arbitrary bytes to the word list reader and, as a text with markup, to the spell
// check's scan. What the reader gives must be sorted, unique, lower-case words that read
// back the same once written; every word the scan finds must lie inside the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spell/TextScan.h"
#include "spell/WordList.h"
#include "spell/WordText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> words = quillary::ParseWordList(bytes);
    if (!std::is_sorted(words.begin(), words.end()) || std::adjacent_find(words.begin(), words.end()) != words.end())
        std::abort();
    std::string written;
    for (const std::string& word : words) {
        if (word.empty() || word.size() > quillary::MaxWordLength || word != quillary::LowerWord(word)) std::abort();
        written += word + '\n';
    }
    // What the build step writes is read back unchanged (unless it now looks like UTF-8).
    if (!quillary::LooksLikeUtf8(written) && quillary::ParseWordList(written) != words) std::abort();

    quillary::TTextScanner scanner{std::string(bytes)};
    size_t last = 0;
    while (const auto word = scanner.NextWord()) {
        if (word->Length == 0 || word->Start < last || word->Start + word->Length > size) std::abort();
        last = word->Start + word->Length;
        (void)quillary::IsWordToCheck(bytes.substr(word->Start, word->Length), true);
        (void)quillary::SoundExCode(bytes.substr(word->Start, word->Length));
    }
    return 0;
}
