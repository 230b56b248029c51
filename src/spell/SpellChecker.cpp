/*
 * Implements the spell checker over a folder of word lists, per-language personal lists and an
 * optional Hunspell dictionary. LoadDictionary must run first: it fills the sorted word list,
 * opens the Hunspell dictionary and merges the personal lists. It also resets the sound index,
 * which Suggestions builds lazily from the word list. Lookups lower-case the word for the lists
 * and ask Hunspell with the word both as written and lower-cased. AddWord marks the personal list
 * modified until SaveUserDictionary writes it.
 */
#include "spell/SpellChecker.h"

#include <algorithm>
#include <filesystem>

#include "foundation/FileStream.h"
#include "spell/WordText.h"

namespace quillary {

namespace fs = std::filesystem;

namespace {

// "*.?-?-?.dic": the name's part after the first '.' is one character, '-', one, '-',
// one, then ".dic".
bool IsWordListFileName(std::string_view name) {
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    // Only the last ten bytes are tested. In English.1-0-2.dic they are .1-0-2.dic, with '.' at 0,
    // '-' at 2 and 4, and .dic from 6. The size of at least 11 leaves a name before them, and
    // .user. lists are excluded.
    const std::string_view rest = name.substr(name.size() >= 10 ? name.size() - 10 : 0);
    return name.find(".user.") == std::string_view::npos && name.size() >= 11 && rest[0] == '.' &&
           rest[2] == '-' && rest[4] == '-' && rest.substr(6) == ".dic";
}

std::string Capitalised(std::string_view word) {
    std::string out(word);
    // Only the first byte is upper-cased, through UpperByte.
    if (!out.empty()) out[0] = static_cast<char>(UpperByte(static_cast<std::uint8_t>(out[0])));
    return out;
}

// File names of the folder, sorted.
std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // An empty folder means the current directory; a folder that cannot be read gives no names.
    for (const auto& item : fs::directory_iterator(folder.empty() ? "." : folder, error))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string PathIn(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

// The words of a personal list; missing or unreadable lists have none.
std::vector<std::string> ReadPersonalList(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return {};
    return ParseWordList(ReadWordListFile(path));
}

}  // namespace

TSpellChecker::TSpellChecker(std::string folder, std::string personalFolder, std::vector<std::string> hunspellFolders)
    : folder_(std::move(folder)), personalFolder_(std::move(personalFolder)), hunspellFolders_(std::move(hunspellFolders)) {}

TSpellChecker::~TSpellChecker() = default;

std::vector<std::string> TSpellChecker::ListDictionaries() const {
    std::vector<std::string> languages;
    for (const std::string& name : FolderFiles(folder_))
        if (IsWordListFileName(name)) languages.push_back(Capitalised(name.substr(0, name.find('.'))));
    for (const THunspellEntry& entry : ListHunspellDictionaries(hunspellFolders_)) languages.push_back(entry.Language);
    std::sort(languages.begin(), languages.end());
    // Duplicates are dropped by exact comparison, so a folder list and a Hunspell dictionary with
    // the same name appear once.
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    return languages;
}

void TSpellChecker::LoadDictionary(const std::string& language) {
    std::string newest;
    for (const std::string& name : FolderFiles(folder_))
        if (IsWordListFileName(name) && LowerWord(name.substr(0, name.find('.'))) == LowerWord(language)) newest = name;
    std::unique_ptr<THunspellDictionary> hunspell;
    for (const THunspellEntry& entry : ListHunspellDictionaries(hunspellFolders_))
        if (entry.Language == language) hunspell = std::make_unique<THunspellDictionary>(entry.BasePath);

    std::vector<std::string> words;
    std::string name = language;
    if (!newest.empty()) {
        words = ParseWordList(ReadWordListFile(PathIn(folder_, newest)));
        // The shown name takes the file's own spelling. Without a folder list it stays as passed,
        // even when neither source exists and no words load.
        name = newest.substr(0, newest.find('.'));
    } else if (hunspell) {
        words = hunspell->Stems();
    }
    words_.Assign(std::move(words));
    hunspell_ = std::move(hunspell);
    name_ = name;
    // soundIndex_ holds views into the old words_, so it must be cleared whenever the word list is
    // replaced.
    soundIndex_.clear();
    soundIndexBuilt_ = false;
    modified_ = false;

    personal_.clear();
    userFile_.clear();
    // Only an empty language name skips the personal lists.
    if (name_.empty()) return;
    // The folder's list first; one the folder could not take was saved in the personal folder.
    for (const std::string& path : {PathIn(folder_, UserFileName()), PathIn(personalFolder_, UserFileName())})
        for (std::string& word : ReadPersonalList(path)) personal_.insert(std::move(word));
}

void TSpellChecker::SaveUserDictionary() {
    if (name_.empty()) return;
    const std::vector<std::string> words(personal_.begin(), personal_.end());
    const std::string inFolder = PathIn(folder_, UserFileName());
    try {
        // Any exception from the folder write falls back to the personal folder. There, only a
        // filesystem_error becomes EWordListError; other exceptions pass through, and userFile_
        // and modified_ stay unchanged.
        WriteWordList(inFolder, words);
        userFile_ = inFolder;
    } catch (const std::exception&) {
        // An installed, read-only folder: the list goes to the user's own data folder.
        const std::string personal = PathIn(personalFolder_, UserFileName());
        try {
            WriteWordList(personal, words);
        } catch (const fs::filesystem_error&) {
            throw EWordListError("Cannot write word list " + personal);
        }
        userFile_ = personal;
    }
    modified_ = false;
}

bool TSpellChecker::IsInDictionary(std::string_view word) const {
    const std::string lower = LowerWord(word);
    if (words_.Contains(lower) || personal_.contains(lower)) return true;
    // Hunspell also gets the word as written, so forms it knows only capitalised still pass.
    return hunspell_ && (hunspell_->Spell(word) || hunspell_->Spell(lower));
}

bool TSpellChecker::IsIgnored(std::string_view word) const { return ignored_.contains(LowerWord(word)); }

void TSpellChecker::IgnoreWord(std::string_view word) {
    std::string form = ListForm(word);
    if (!form.empty()) ignored_.insert(std::move(form));
}

void TSpellChecker::AddWord(std::string_view word) {
    std::string form = ListForm(word);
    if (form.empty()) return;
    // modified_ is set only when the word was not already on the list.
    if (personal_.insert(std::move(form)).second) modified_ = true;
}

void TSpellChecker::BuildSoundIndex() const {
    soundIndex_.clear();
    soundIndex_.reserve(words_.Words().size() + personal_.size());
    // Only the folder list goes in; personal words change with AddWord, so Suggestions matches
    // them separately.
    for (const std::string& known : words_.Words()) soundIndex_.emplace_back(SoundExCode(known), known);
    std::sort(soundIndex_.begin(), soundIndex_.end());
    soundIndexBuilt_ = true;
}

std::vector<std::string> TSpellChecker::Suggestions(std::string_view word) const {
    std::vector<std::string> found;
    if (hunspell_) found = hunspell_->Suggest(word);

    const std::string code = SoundExCode(word);
    if (!code.empty()) {
        if (!soundIndexBuilt_) BuildSoundIndex();
        std::vector<std::string_view> similar;
        // An empty second member sorts first among pairs with the same code, so lower_bound lands
        // on that code's first entry.
        auto it = std::lower_bound(soundIndex_.begin(), soundIndex_.end(), std::pair<std::string, std::string_view>{code, {}});
        for (; it != soundIndex_.end() && it->first == code; ++it) similar.push_back(it->second);
        for (const std::string& known : personal_)
            if (SoundExCode(known) == code) similar.push_back(known);
        std::sort(similar.begin(), similar.end());
        const bool capitals = word.size() > 1 && UpperWord(word) == word;
        // True for any first byte that UpperByte leaves unchanged, non-letters included.
        const bool capitalised = !word.empty() && UpperByte(static_cast<std::uint8_t>(word[0])) == static_cast<std::uint8_t>(word[0]);
        for (const std::string_view known : similar) {
            const auto difference = static_cast<long>(known.size()) - static_cast<long>(word.size());
            // Example: for speling (7 bytes), spelling (8) is kept and spell (5) is skipped.
            if (difference < -1 || difference > 1) continue;
            std::string shown = capitals ? UpperWord(known) : capitalised ? Capitalised(known) : std::string(known);
            // A word already in the list, whether from Hunspell or present in both lists, is not
            // added twice.
            if (std::find(found.begin(), found.end(), shown) == found.end()) found.push_back(std::move(shown));
        }
    }
    return found;
}

}  // namespace quillary
