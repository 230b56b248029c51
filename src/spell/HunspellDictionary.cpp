/*
 * Finds the system's Hunspell dictionaries and wraps one of them as a spell-check language.
 * ListHunspellDictionaries scans the folders for .dic files that have a matching .aff and groups
 * the codes that resolve to the same real file. It then picks one code per group to name the
 * language and keeps one entry per language. THunspellDictionary opens a pair through the Hunspell
 * C API, converting words between Windows-1252 and UTF-8 when the dictionary reports UTF-8, and
 * can read the .dic stems as a plain word list.
 */
#include "spell/HunspellDictionary.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <hunspell/hunspell.h>

#include "spell/WordList.h"
#include "spell/WordText.h"

namespace quillary {

namespace fs = std::filesystem;

namespace {

// Names of the common codes; the first code of a language in this table names it.
constexpr std::pair<std::string_view, std::string_view> LanguageNames[] = {
    {"en_US", "English"}, {"en_GB", "British"}, {"de_DE", "German"}, {"de_AT", "German (Austria)"},
    {"de_CH", "German (Switzerland)"}, {"fr_FR", "French"}, {"es_ES", "Spanish"}, {"it_IT", "Italian"},
    {"nl_NL", "Dutch"}, {"pt_PT", "Portuguese"}, {"pt_BR", "Portuguese (Brazil)"}, {"sv_SE", "Swedish"},
    {"da_DK", "Danish"}, {"nb_NO", "Norwegian"}, {"fi_FI", "Finnish"}, {"pl_PL", "Polish"},
};

std::string LanguageOfCode(std::string_view code) {
    // A linear search of the table; an unknown code such as xx_YY comes back as its own name.
    for (const auto& [known, name] : LanguageNames)
        if (known == code) return std::string(name);
    return std::string(code);
}

bool IsNamedCode(std::string_view code) {
    return std::any_of(std::begin(LanguageNames), std::end(LanguageNames),
                       [&](const auto& entry) { return entry.first == code; });
}

}  // namespace

std::vector<std::string> DefaultHunspellFolders() { return {"/usr/share/hunspell"}; }

std::vector<THunspellEntry> ListHunspellDictionaries(const std::vector<std::string>& folders) {
    // Codes by the real file they read, so linked codes count once.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> byFile;
    for (const std::string& folder : folders) {
        std::error_code error;
        // With the error_code overload, a missing or unreadable folder yields no items instead of
        // throwing.
        for (const auto& item : fs::directory_iterator(folder, error)) {
            const fs::path path = item.path();
            if (path.extension() != ".dic") continue;
            fs::path aff = path;
            aff.replace_extension(".aff");
            std::error_code ignored;
            if (!fs::is_regular_file(path, ignored) || !fs::is_regular_file(aff, ignored)) continue;
            // weakly_canonical resolves symbolic links, so a de_AT.dic that links to de_DE.dic
            // lands under the same key as de_DE.dic.
            const std::string real = fs::weakly_canonical(path, ignored).string();
            const std::string code = path.stem().string();
            fs::path base = path;
            base.replace_extension();
            byFile[real].emplace_back(code, base.string());
        }
    }
    std::vector<THunspellEntry> entries;
    for (auto& [file, codes] : byFile) {
        // The code the file itself is named by (de_DE for the de_AT, de_BE... links to it),
        // else a code of known name, else the first.
        const std::string own = fs::path(file).stem().string();
        // Rank 0 goes to the code matching the real file's stem, 1 to a code in LanguageNames and
        // 2 to any other; ties go by code. Example: de_DE with links de_AT and xx_DE sorts as
        // de_DE, de_AT, xx_DE, giving German with base path folder/de_DE.
        const auto rank = [&](const std::string& code) { return code == own ? 0 : IsNamedCode(code) ? 1 : 2; };
        std::sort(codes.begin(), codes.end(), [&](const auto& a, const auto& b) {
            return rank(a.first) != rank(b.first) ? rank(a.first) < rank(b.first) : a.first < b.first;
        });
        THunspellEntry entry{LanguageOfCode(codes.front().first), codes.front().second};
        // A language already listed from an earlier group, in map order of real paths, wins; later
        // groups with the same name are dropped.
        if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.Language == entry.Language; }))
            entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Language < b.Language; });
    return entries;
}

THunspellDictionary::THunspellDictionary(const std::string& basePath) : basePath_(basePath) {
    const std::string aff = basePath + ".aff", dic = basePath + ".dic";
    std::error_code error;
    // Checked before Hunspell_create, so a missing file or a .dic above MaxWordListBytes fails
    // with EWordListError instead of reaching the library.
    if (!fs::is_regular_file(aff, error) || !fs::is_regular_file(dic, error) ||
        fs::file_size(dic, error) > MaxWordListBytes)
        throw EWordListError("Cannot read dictionary " + basePath);
    handle_ = Hunspell_create(aff.c_str(), dic.c_str());
    if (!handle_) throw EWordListError("Cannot read dictionary " + basePath);
    const char* encoding = Hunspell_get_dic_encoding(handle_);
    // With any other encoding, or none, words pass as raw bytes, treated as Windows-1252.
    utf8_ = encoding && std::string_view(encoding) == "UTF-8";
}

// A failed Hunspell_create throws from the constructor, so no object with a null handle reaches
// this destructor.
THunspellDictionary::~THunspellDictionary() { Hunspell_destroy(handle_); }

std::string THunspellDictionary::ToDictionary(std::string_view word) const {
    return utf8_ ? Cp1252ToUtf8(word) : std::string(word);
}

std::string THunspellDictionary::FromDictionary(std::string_view word) const {
    return utf8_ ? Utf8ToCp1252(word) : std::string(word);
}

bool THunspellDictionary::Spell(std::string_view word) const {
    return Hunspell_spell(handle_, ToDictionary(word).c_str()) != 0;
}

std::vector<std::string> THunspellDictionary::Suggest(std::string_view word) const {
    char** list = nullptr;
    // Hunspell allocates the list; it must be released through Hunspell_free_list with the same
    // count.
    const int count = Hunspell_suggest(handle_, &list, ToDictionary(word).c_str());
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string suggestion = FromDictionary(list[i]);
        // Suggestions Windows-1252 cannot hold, or of several words, cannot replace a word.
        if (suggestion.find('?') == std::string::npos) out.push_back(std::move(suggestion));
    }
    if (list) Hunspell_free_list(handle_, &list, count);
    return out;
}

std::vector<std::string> THunspellDictionary::Stems() const {
    const std::string bytes = ReadWordListFile(basePath_ + ".dic");
    std::string lines;
    lines.reserve(bytes.size());
    // The first line counts the entries; each entry is a stem, then "/flags" or a tab.
    size_t start = bytes.find('\n');
    while (start != std::string::npos && start < bytes.size()) {
        const size_t next = bytes.find('\n', start + 1);
        const std::string_view line = std::string_view(bytes).substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
        lines.append(line.substr(0, line.find_first_of("/\t ")));
        lines.push_back('\n');
        start = next;
    }
    // ParseWordList takes UTF-8, so a dictionary that is not UTF-8 is converted from Windows-1252
    // first.
    return ParseWordList(utf8_ ? lines : Cp1252ToUtf8(lines));
}

}  // namespace quillary
