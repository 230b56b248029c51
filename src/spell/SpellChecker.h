#pragma once

// The spell check's word lists: the language lists of a folder ("<Language>.x-y-z.dic",
// one lower-case word per line), the user's personal list of each language, the list of
// ignored words, and the system's Hunspell dictionaries as further languages.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "spell/HunspellDictionary.h"
#include "spell/WordList.h"

namespace quillary {

class TSpellChecker {
public:
    // folder: the word lists (the "DictionaryPath" setting); personalFolder: where the
    // personal lists go when folder takes no files, and are read from too.
    TSpellChecker(std::string folder, std::string personalFolder,
                  std::vector<std::string> hunspellFolders = DefaultHunspellFolders());
    ~TSpellChecker();

    const std::string& Folder() const { return folder_; }

    // The languages, sorted, each once: the part before the first '.' of every
    // "*.?-?-?.dic" file of the folder (not the ".user." lists), first letter upper-cased,
    // and the Hunspell dictionaries' languages.
    std::vector<std::string> ListDictionaries() const;

    // Loads a language's newest list (the last file name "<language>.?-?-?.dic" in sorted
    // order), its Hunspell dictionary and its personal list. Unknown: nothing loaded.
    void LoadDictionary(const std::string& language);
    // The language loaded; empty before.
    const std::string& DictionaryName() const { return name_; }

    // The personal list has words not saved yet.
    bool Modified() const { return modified_; }
    // Writes the personal list into the folder, else into the personal folder.
    void SaveUserDictionary();
    // Where the personal list of the loaded language was last saved.
    const std::string& UserDictionaryFile() const { return userFile_; }

    bool IsInDictionary(std::string_view word) const;
    bool IsIgnored(std::string_view word) const;
    // The trimmed, lower-cased word on the ignore list (kept for the checker's life).
    void IgnoreWord(std::string_view word);
    // The trimmed, lower-cased word on the personal list.
    void AddWord(std::string_view word);
    // Hunspell's suggestions first, then the known words of the same sound code whose
    // length differs by at most one, in the word's case (all capitals or capitalised).
    std::vector<std::string> Suggestions(std::string_view word) const;

private:
    std::string UserFileName() const { return name_ + ".user.dic"; }
    void BuildSoundIndex() const;

    std::string folder_;
    std::string personalFolder_;
    std::vector<std::string> hunspellFolders_;
    std::string name_;
    TWordList words_;
    std::set<std::string, std::less<>> personal_;
    std::unordered_set<std::string> ignored_;
    std::unique_ptr<THunspellDictionary> hunspell_;
    bool modified_ = false;
    std::string userFile_;
    // Sound code and word of every known word, sorted, made at the first suggestion.
    mutable std::vector<std::pair<std::string, std::string_view>> soundIndex_;
    mutable bool soundIndexBuilt_ = false;
};

}  // namespace quillary
