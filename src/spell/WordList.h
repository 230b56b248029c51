#pragma once

// Word list files: one word per line, kept lower-cased and sorted in Windows-1252 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/Exception.h"

namespace quillary {

// A word list file that cannot be read at all.
class EWordListError : public Exception {
public:
    using Exception::Exception;
};

// Larger files are refused rather than read.
inline constexpr std::uint64_t MaxWordListBytes = 64u << 20;
// Longer lines are no words; they are passed over.
inline constexpr size_t MaxWordLength = 64;

// The words of a word list's bytes: lines split at LF, CR or CR LF, trimmed and
// lower-cased; a text in UTF-8 is taken to Windows-1252 first. Empty and overlong lines,
// lines with control bytes and, from UTF-8, words Windows-1252 cannot hold are passed
// over. The result is sorted and without repeats, whatever the order of the lines.
std::vector<std::string> ParseWordList(std::string_view bytes);

// The whole file; fails with "Cannot read word list <path>" or "Word list too large: <path>".
std::string ReadWordListFile(const std::string& path);

// Writes the words one per line (LF) through the safe save, creating the folder.
void WriteWordList(const std::string& path, const std::vector<std::string>& words);

// A loaded list: the sorted words and a hash set of them for look-ups.
class TWordList {
public:
    void Assign(std::vector<std::string> sortedWords);
    void Clear();
    bool Contains(std::string_view lowerWord) const { return set_.contains(lowerWord); }
    const std::vector<std::string>& Words() const { return words_; }
    bool Empty() const { return words_.empty(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> words_;
    std::unordered_set<std::string_view, Hash, std::equal_to<>> set_;
};

}  // namespace quillary
