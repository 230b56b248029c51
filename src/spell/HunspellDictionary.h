#pragma once

// The system's Hunspell dictionaries (an .aff and a .dic file of one base name) as further
// languages of the spell check: they know inflected forms and make suggestions.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Hunhandle;

namespace quillary {

struct THunspellEntry {
    std::string Language;  // as listed: "English", "German", or the code when unknown
    std::string BasePath;  // folder + "/" + code, without ".aff" or ".dic"
};

// The folders searched by default.
std::vector<std::string> DefaultHunspellFolders();

// Every dictionary with both files in the folders, once per language and once per file
// (codes linked to the same files count once), by language name.
std::vector<THunspellEntry> ListHunspellDictionaries(const std::vector<std::string>& folders);

// One open dictionary. Words go in and come out as Windows-1252 bytes.
class THunspellDictionary {
public:
    // Fails with EWordListError "Cannot read dictionary <base>" when the files do not open.
    explicit THunspellDictionary(const std::string& basePath);
    ~THunspellDictionary();
    THunspellDictionary(const THunspellDictionary&) = delete;
    THunspellDictionary& operator=(const THunspellDictionary&) = delete;

    bool Spell(std::string_view word) const;
    std::vector<std::string> Suggest(std::string_view word) const;
    // The stems of the .dic file, lower-cased and sorted: words for the sound-code
    // suggestions when no word list of the language exists.
    std::vector<std::string> Stems() const;

private:
    std::string ToDictionary(std::string_view word) const;
    std::string FromDictionary(std::string_view word) const;

    std::string basePath_;
    Hunhandle* handle_ = nullptr;
    bool utf8_ = false;
};

}  // namespace quillary
