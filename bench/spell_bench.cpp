// The spell check's word lists: loading the American list built from Debian's, and checking
// a document of 100,000 known words. Anchors in the same run: a plain loader that reads the
// same file into a hash set of its lines, and the same words looked up in that set without
// the scan of the markup.
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "spell/SpellChecker.h"
#include "spell/TextScan.h"
#include "spell/WordList.h"

namespace {

const std::string EnglishList = std::string(QUILLARY_WORD_LISTS) + "/English.1-0-0.dic";

void BM_LoadEnglishList(benchmark::State& state) {
    for (auto _ : state) {
        quillary::TWordList list;
        list.Assign(quillary::ParseWordList(quillary::ReadWordListFile(EnglishList)));
        benchmark::DoNotOptimize(list.Words().size());
    }
    state.counters["words"] = double(quillary::ParseWordList(quillary::ReadWordListFile(EnglishList)).size());
}
BENCHMARK(BM_LoadEnglishList)->Unit(benchmark::kMillisecond);

// Anchor: getline over the file into an unordered_set<std::string>.
void BM_AnchorGetlineHashSet(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(EnglishList, std::ios::binary);
        std::unordered_set<std::string> set;
        for (std::string line; std::getline(in, line);) set.insert(line);
        benchmark::DoNotOptimize(set.size());
    }
}
BENCHMARK(BM_AnchorGetlineHashSet)->Unit(benchmark::kMillisecond);

// 100,000 known words in texts of 20 words with a little markup, as objects hold them.
std::vector<std::string> DocumentTexts(const std::vector<std::string>& words) {
    std::vector<std::string> texts;
    std::string text;
    for (size_t i = 0, n = 0; n < 100000; ++i) {
        const std::string& word = words[(i * 7919) % words.size()];
        if (word.find('\'') != std::string::npos) continue;
        text += n % 20 == 0 ? "\\b" + word + "\\B" : " " + word;
        if (++n % 20 == 0) {
            texts.push_back(text + ".");
            text.clear();
        }
    }
    return texts;
}

void BM_CheckDocument(benchmark::State& state) {
    quillary::TSpellChecker checker(QUILLARY_WORD_LISTS, "/nonexistent", {});
    checker.LoadDictionary("English");
    const auto texts = DocumentTexts(quillary::ParseWordList(quillary::ReadWordListFile(EnglishList)));
    size_t unknown = 0;
    for (auto _ : state) {
        unknown = 0;
        for (const std::string& text : texts) {
            quillary::TTextScanner scanner(text);
            while (const auto span = scanner.NextWord()) {
                const std::string_view word = std::string_view(scanner.Text()).substr(span->Start, span->Length);
                if (quillary::IsWordToCheck(word, true) && !checker.IsInDictionary(word) && !checker.IsIgnored(word))
                    ++unknown;
            }
        }
        benchmark::DoNotOptimize(unknown);
    }
    state.counters["unknown"] = double(unknown);
}
BENCHMARK(BM_CheckDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
