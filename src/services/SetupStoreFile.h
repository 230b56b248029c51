#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillary {

enum class TSetupValueType { String, Integer, Binary };

// One typed value of the per-user store; Bytes holds strings and binary data.
struct TSetupValue {
    TSetupValueType Type = TSetupValueType::String;
    std::string Bytes;
    std::int32_t Integer = 0;

    friend bool operator==(const TSetupValue&, const TSetupValue&) = default;
};

// The contents of the per-user store file: key paths as sections, each holding named,
// typed values. Key paths and names compare case-insensitively.
//
// The text form, one value a line:
//   [Software\Oxvane\Quillary]
//   Language=str:0409_English
//   GridX=int:2520
//   PrintScaling=bin:000000000000f83f
// Control bytes, "%" and the characters that would end a name or a section are written
// as "%" and two hex digits, so a value never spans lines.
// Lines the reader does not understand (comments, hand edits, values of unknown form, the
// lines after a broken section header) are kept and written back as they stood; a UTF-8
// byte-order mark at the start is skipped when reading and kept when writing.
class TSetupStoreData {
public:
    // Reads what is sound; every other line is kept as it stands.
    static TSetupStoreData Parse(std::string_view text);
    std::string Serialize() const;

    const TSetupValue* Find(std::string_view keyPath, std::string_view name) const;
    void Set(std::string_view keyPath, std::string_view name, TSetupValue value);
    void Remove(std::string_view keyPath, std::string_view name);

private:
    // A value, or a line kept as it stood (no value).
    struct Entry {
        std::string Name;
        std::optional<TSetupValue> Value;
        std::string KeptLine;
    };
    // Entries keep their order; the index finds values by folded name, so that reading a
    // file of many values stays linear. A section without a key path holds only kept lines:
    // the lines before the first header, or a broken header and the lines after it.
    struct Section {
        std::optional<std::string> KeyPath;
        std::vector<Entry> Entries;
        std::unordered_map<std::string, size_t> Index;

        void Reindex();
    };
    Section* FindSection(std::string_view keyPath);
    const Section* FindSection(std::string_view keyPath) const;
    Section& AddSection(std::optional<std::string> keyPath);

    bool byteOrderMark_ = false;
    // Only a new file gets the header comment; a file read keeps the lines it has.
    bool newFile_ = true;
    // The first section is always the one before the first header.
    std::vector<Section> sections_{Section{}};
    std::unordered_map<std::string, size_t> sectionIndex_;
};

}  // namespace quillary
