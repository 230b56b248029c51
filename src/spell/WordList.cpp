/*
 * Turns the bytes of a word list into sorted, repeat-free, lower-cased Windows-1252 words, reads
 * and writes such files, and holds a loaded list in TWordList. ParseWordList converts UTF-8 input
 * first, then filters each line and passes it through ListForm. ReadWordListFile supplies the
 * bytes it parses, and WriteWordList stores words back one per line. TWordList::Assign takes the
 * parsed vector and indexes it with views into its own strings.
 */
#include "spell/WordList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/SafeSave.h"
#include "spell/WordText.h"

namespace quillary {

std::vector<std::string> ParseWordList(std::string_view bytes) {
    std::string converted;
    if (LooksLikeUtf8(bytes)) {
        converted = Utf8ToCp1252(bytes);
        bytes = converted;
    }
    std::vector<std::string> words;
    bool sorted = true;
    size_t start = 0;
    // A CR LF pair leaves an empty line between CR and LF, which the empty check drops, so all
    // three line endings split alike.
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.size() > MaxWordLength) continue;
        if (std::any_of(line.begin(), line.end(), [](char c) {
                const auto b = static_cast<std::uint8_t>(c);
                return (b < 0x20 && b != '\t') || b == 0x7F;
            }))
            continue;
        // From UTF-8, '?' marks a character Windows-1252 cannot hold: such a word is lost.
        if (!converted.empty() && line.find('?') != std::string_view::npos) continue;
        std::string word = ListForm(line);
        if (word.empty()) continue;
        // Strictly rising words keep the flag. A repeat or a step down, as 'b' after 'a' after
        // 'b', clears it, so input that is already sorted skips both the sort and unique.
        if (sorted && !words.empty() && word <= words.back()) sorted = false;
        words.push_back(std::move(word));
    }
    // Debian's lists come sorted by their locale, not by bytes; one sort makes any order do.
    if (!sorted) {
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
    }
    return words;
}

std::string ReadWordListFile(const std::string& path) {
    std::error_code error;
    // The size is checked before any buffer is made, so a missing path, or one that file_size
    // cannot measure, throws without reading.
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw EWordListError("Cannot read word list " + path);
    if (size > MaxWordListBytes) throw EWordListError("Word list too large: " + path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw EWordListError("Cannot read word list " + path);
    return bytes;
}

void WriteWordList(const std::string& path, const std::vector<std::string>& words) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, and no folder is created for it.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    std::string text;
    for (const std::string& word : words) {
        text += word;
        text += '\n';
    }
    SaveFileSafely(path, [&](TBaseStream& stream) { stream.Write(text.data(), static_cast<std::int32_t>(text.size())); });
}

// set_ holds views into the strings of words_, so it is emptied before words_ is replaced. A
// repeated word stays twice in words_ but once in set_.
void TWordList::Assign(std::vector<std::string> sortedWords) {
    set_.clear();
    words_ = std::move(sortedWords);
    set_.reserve(words_.size());
    for (const std::string& word : words_) set_.insert(word);
}

void TWordList::Clear() { Assign({}); }

}  // namespace quillary
