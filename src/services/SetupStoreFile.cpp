/*
 * Parses and writes the store file, whose sections are headed by an encoded key path and hold
 * NAME=str:, int: or bin: lines. Parse turns readable lines into entries of TSetupStoreData,
 * indexed by FoldedSetupName of the name within each section and of the key path among sections.
 * Every other line is kept raw in the section where it stood. Set, Remove and Find work on those
 * indexes. Serialize writes the sections back in order, re-encoding values and emitting kept lines
 * unchanged, so text the parser cannot read survives a rewrite.
 */
#include "services/SetupStoreFile.h"

#include <algorithm>
#include <charconv>

#include "services/ProgramSetup.h"


namespace quillary {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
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
        // Control bytes, DEL and the given specials become %XX in lower-case hex, so a value
        // holding a line break stays on one line. For example, the name "a=b" is written as
        // "a%3db".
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
        // A % needs two hex digits after it. Either "%4" at the end or "%zz" makes the whole text
        // unreadable, and its line is then kept raw.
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
        // from_chars into an int32 rejects out-of-range numbers, a leading '+' and empty digits,
        // while the end check rejects trailing text such as "int:12x".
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
    if (text.starts_with(ByteOrderMark)) {
        data.byteOrderMark_ = true;
        text.remove_prefix(ByteOrderMark.size());
    }
    // Only a file that is empty apart from a byte-order mark counts as new. Serialize then adds
    // the header, which is read back later as a kept '#' line, so it is written only once.
    data.newFile_ = text.empty();
    size_t section = 0;
    auto keep = [&](std::string_view line) { data.sections_[section].Entries.push_back(Entry{{}, {}, std::string(line)}); };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        // Kept lines use raw, which still holds any trailing '\r', so they are written back
        // exactly as they stood.
        start = end + 1;
        std::string_view line = raw;
        if (line.ends_with('\r')) line.remove_suffix(1);

        if (line.starts_with('[')) {
            std::optional<std::string> keyPath;
            if (line.size() >= 2 && line.back() == ']') keyPath = Decode(line.substr(1, line.size() - 2));
            // A header that is not a readable key path opens a section with no key path. That
            // section is never found by FindSection, so the lines below it, up to the next header,
            // are all kept raw.
            if (!keyPath) {
                data.AddSection(std::nullopt);
                section = data.sections_.size() - 1;
                keep(raw);
                continue;
            }
            // A key path seen again continues its earlier section, so its entries merge there and
            // the second header is not written back.
            const Section* found = data.FindSection(*keyPath);
            if (!found) found = &data.AddSection(std::move(keyPath));
            section = size_t(found - data.sections_.data());
            continue;
        }
        const size_t equals = line.find('=');
        const std::optional<std::string>& keyPath = data.sections_[section].KeyPath;
        std::optional<std::string> name;
        std::optional<TSetupValue> value;
        if (keyPath && equals != std::string_view::npos && equals > 0 && line.front() != '#' && line.front() != ';') {
            name = Decode(line.substr(0, equals));
            value = ParseValue(line.substr(equals + 1));
        }
        // A name repeated within a section only updates the first entry's value, so the later line
        // is gone after the next write.
        if (name && value)
            data.Set(*keyPath, *name, std::move(*value));
        else
            keep(raw);
    }
    return data;
}

std::string TSetupStoreData::Serialize() const {
    std::string text;
    if (byteOrderMark_) text += ByteOrderMark;
    const bool empty = std::all_of(sections_.begin(), sections_.end(),
                                   [](const Section& section) { return section.Entries.empty(); });
    // A file never shrinks to nothing, which would read as a new one.
    if (newFile_ || empty) text += Header;
    for (const Section& section : sections_) {
        // Sections left without entries, including ones emptied by Remove, are dropped from the
        // file.
        if (section.Entries.empty()) continue;
        if (section.KeyPath) {
            text += '[';
            AppendEncoded(text, *section.KeyPath, SectionSpecials);
            text += "]\n";
        }
        for (const Entry& entry : section.Entries) {
            if (!entry.Value) {
                text += entry.KeptLine;
                text += '\n';
                continue;
            }
            AppendEncoded(text, entry.Name, NameSpecials);
            switch (entry.Value->Type) {
            case TSetupValueType::String:
                text += "=str:";
                AppendEncoded(text, entry.Value->Bytes, TextSpecials);
                break;
            case TSetupValueType::Integer:
                text += "=int:";
                text += std::to_string(entry.Value->Integer);
                break;
            case TSetupValueType::Binary:
                text += "=bin:";
                // Binary values are written as lower-case hex, two digits per byte, which
                // DecodeHex reads back.
                for (char c : entry.Value->Bytes) AppendHexByte(text, std::uint8_t(c));
                break;
            }
            text += '\n';
        }
    }
    return text;
}

void TSetupStoreData::Section::Reindex() {
    Index.clear();
    // Only entries with a value are indexed; kept lines have no name.
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Value) Index.emplace(FoldedSetupName(Entries[i].Name), i);
}

TSetupStoreData::Section& TSetupStoreData::AddSection(std::optional<std::string> keyPath) {
    // Sections without a key path are not indexed, so each unreadable header gets a section of its
    // own.
    if (keyPath) sectionIndex_.emplace(FoldedSetupName(*keyPath), sections_.size());
    return sections_.emplace_back(Section{std::move(keyPath), {}, {}});
}

TSetupStoreData::Section* TSetupStoreData::FindSection(std::string_view keyPath) {
    auto it = sectionIndex_.find(FoldedSetupName(keyPath));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const TSetupStoreData::Section* TSetupStoreData::FindSection(std::string_view keyPath) const {
    return const_cast<TSetupStoreData*>(this)->FindSection(keyPath);
}

const TSetupValue* TSetupStoreData::Find(std::string_view keyPath, std::string_view name) const {
    const Section* section = FindSection(keyPath);
    if (!section) return nullptr;
    auto it = section->Index.find(FoldedSetupName(name));
    // The index holds only entries that have values, so this dereference always has a value to
    // point at.
    return it == section->Index.end() ? nullptr : &*section->Entries[it->second].Value;
}

void TSetupStoreData::Set(std::string_view keyPath, std::string_view name, TSetupValue value) {
    Section* section = FindSection(keyPath);
    if (!section) section = &AddSection(std::string(keyPath));
    auto [it, added] = section->Index.emplace(FoldedSetupName(name), section->Entries.size());
    // emplace keeps the existing index when the name is already known. The value is then replaced
    // in place, which keeps the entry's position and its first-seen spelling.
    if (added)
        section->Entries.push_back(Entry{std::string(name), std::move(value), {}});
    else
        section->Entries[it->second].Value = std::move(value);
}

void TSetupStoreData::Remove(std::string_view keyPath, std::string_view name) {
    Section* section = FindSection(keyPath);
    if (!section) return;
    auto it = section->Index.find(FoldedSetupName(name));
    if (it == section->Index.end()) return;
    section->Entries.erase(section->Entries.begin() + std::ptrdiff_t(it->second));
    // Erasing shifts every later entry, so the whole index is rebuilt rather than patched.
    section->Reindex();
}

}  // namespace quillary
