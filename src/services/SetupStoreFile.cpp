#include "services/SetupStoreFile.h"

#include <algorithm>
#include <charconv>

#include "services/ProgramSetup.h"

namespace quillary {

namespace {

constexpr std::string_view Header =
    "# Quillary settings: [key path], then NAME=str:TEXT, NAME=int:NUMBER or NAME=bin:HEX\n";
constexpr std::string_view NameSpecials = "%=[]#;";
constexpr std::string_view SectionSpecials = "%[]";
constexpr std::string_view TextSpecials = "%";
constexpr char HexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendHexByte(std::string& out, std::uint8_t byte) {
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 15];
}

void AppendEncoded(std::string& out, std::string_view text, std::string_view specials) {
    for (char c : text) {
        std::uint8_t byte = std::uint8_t(c);
        if (byte < 32 || byte == 127 || specials.find(c) != std::string_view::npos) {
            out += '%';
            AppendHexByte(out, byte);
        } else {
            out += c;
        }
    }
}

std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::string> DecodeHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexValue(text[i]);
        int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
    }
    return out;
}

std::optional<TSetupValue> ParseValue(std::string_view text) {
    TSetupValue value;
    if (text.starts_with("str:")) {
        auto bytes = Decode(text.substr(4));
        if (!bytes) return std::nullopt;
        value.Type = TSetupValueType::String;
        value.Bytes = std::move(*bytes);
    } else if (text.starts_with("int:")) {
        std::string_view digits = text.substr(4);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value.Integer);
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        value.Type = TSetupValueType::Integer;
    } else if (text.starts_with("bin:")) {
        auto bytes = DecodeHex(text.substr(4));
        if (!bytes) return std::nullopt;
        value.Type = TSetupValueType::Binary;
        value.Bytes = std::move(*bytes);
    } else {
        return std::nullopt;
    }
    return value;
}

}  // namespace

TSetupStoreData TSetupStoreData::Parse(std::string_view text) {
    TSetupStoreData data;
    std::optional<std::string> keyPath;  // none before the first section
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;

        if (line.front() == '[') {
            keyPath.reset();
            if (line.size() >= 2 && line.back() == ']') keyPath = Decode(line.substr(1, line.size() - 2));
            continue;
        }
        size_t equals = line.find('=');
        if (!keyPath || equals == std::string_view::npos || equals == 0) continue;
        auto name = Decode(line.substr(0, equals));
        auto value = ParseValue(line.substr(equals + 1));
        if (name && value) data.Set(*keyPath, *name, std::move(*value));
    }
    return data;
}

std::string TSetupStoreData::Serialize() const {
    std::string text(Header);
    for (const Section& section : sections_) {
        if (section.Entries.empty()) continue;
        text += '[';
        AppendEncoded(text, section.KeyPath, SectionSpecials);
        text += "]\n";
        for (const Entry& entry : section.Entries) {
            AppendEncoded(text, entry.Name, NameSpecials);
            switch (entry.Value.Type) {
            case TSetupValueType::String:
                text += "=str:";
                AppendEncoded(text, entry.Value.Bytes, TextSpecials);
                break;
            case TSetupValueType::Integer:
                text += "=int:";
                text += std::to_string(entry.Value.Integer);
                break;
            case TSetupValueType::Binary:
                text += "=bin:";
                for (char c : entry.Value.Bytes) AppendHexByte(text, std::uint8_t(c));
                break;
            }
            text += '\n';
        }
    }
    return text;
}

TSetupStoreData::Section* TSetupStoreData::FindSection(std::string_view keyPath) {
    auto it = std::find_if(sections_.begin(), sections_.end(),
                           [keyPath](const Section& s) { return SameSetupName(s.KeyPath, keyPath); });
    return it == sections_.end() ? nullptr : &*it;
}

const TSetupStoreData::Section* TSetupStoreData::FindSection(std::string_view keyPath) const {
    return const_cast<TSetupStoreData*>(this)->FindSection(keyPath);
}

const TSetupValue* TSetupStoreData::Find(std::string_view keyPath, std::string_view name) const {
    const Section* section = FindSection(keyPath);
    if (!section) return nullptr;
    for (const Entry& entry : section->Entries)
        if (SameSetupName(entry.Name, name)) return &entry.Value;
    return nullptr;
}

void TSetupStoreData::Set(std::string_view keyPath, std::string_view name, TSetupValue value) {
    Section* section = FindSection(keyPath);
    if (!section) section = &sections_.emplace_back(Section{std::string(keyPath), {}});
    for (Entry& entry : section->Entries) {
        if (SameSetupName(entry.Name, name)) {
            entry.Value = std::move(value);
            return;
        }
    }
    section->Entries.push_back(Entry{std::string(name), std::move(value)});
}

void TSetupStoreData::Remove(std::string_view keyPath, std::string_view name) {
    if (Section* section = FindSection(keyPath))
        std::erase_if(section->Entries, [name](const Entry& e) { return SameSetupName(e.Name, name); });
}

}  // namespace quillary
