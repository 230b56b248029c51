#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
class TSetupStoreData {
public:
    // Reads what is sound and skips every line that is not.
    static TSetupStoreData Parse(std::string_view text);
    std::string Serialize() const;

    const TSetupValue* Find(std::string_view keyPath, std::string_view name) const;
    void Set(std::string_view keyPath, std::string_view name, TSetupValue value);
    void Remove(std::string_view keyPath, std::string_view name);

private:
    struct Entry {
        std::string Name;
        TSetupValue Value;
    };
    struct Section {
        std::string KeyPath;
        std::vector<Entry> Entries;
    };
    Section* FindSection(std::string_view keyPath);
    const Section* FindSection(std::string_view keyPath) const;

    std::vector<Section> sections_;
};

}  // namespace quillary
