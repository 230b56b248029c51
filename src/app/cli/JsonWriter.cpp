/*
 * Builds JSON text in text_ and writes it to out_ in pieces. Every value passes through Key, which
 * adds the comma between siblings, a line break with two spaces per open level, and the quoted
 * key; the Begin and End calls track depth_ and first_, so each Begin must be matched by its End.
 * Once text_ reaches 64 KiB, the next Key writes it out, and Flush or the destructor writes the
 * rest. Strings are converted from Windows-1252 bytes to escaped UTF-8, and a write error is
 * remembered in failed_.
 */
#include "app/cli/JsonWriter.h"

#include "render/TextCodec.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quillary::cli {

namespace {

// Encodes one code point in up to three bytes, which covers every value below 0x10000; 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Text held before it is written out.
constexpr std::size_t kSpillSize = 65536;

}  // namespace

JsonWriter::~JsonWriter() { Flush(); }

// failed_ is never reset, so after one failed write every later Flush returns false.
bool JsonWriter::Flush() {
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size())
        failed_ = true;
    text_.clear();
    if (std::fflush(out_) != 0) failed_ = true;
    return !failed_;
}

void JsonWriter::Key(std::string_view key) {
    // The held text is written out only at the start of a value, so text_ can grow past kSpillSize
    // by at most one value.
    if (text_.size() >= kSpillSize) {
        if (std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) failed_ = true;
        text_.clear();
    }
    if (!first_) text_ += ',';
    first_ = false;
    if (depth_ > 0) {
        text_ += '\n';
        text_.append(std::size_t(depth_) * 2, ' ');
    }
    // An empty key writes a bare value, as used for array elements and the outermost object.
    if (!key.empty()) {
        Quoted(key);
        text_ += ": ";
    }
}

void JsonWriter::Quoted(std::string_view cp1252) {
    text_ += '"';
    for (const char ch : cp1252) {
        const auto byte = std::uint8_t(ch);
        switch (byte) {
        case '"': text_ += "\\\""; break;
        case '\\': text_ += "\\\\"; break;
        case '\n': text_ += "\\n"; break;
        case '\r': text_ += "\\r"; break;
        case '\t': text_ += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                text_ += escape;
            } else {
                AppendUtf8(text_, Cp1252ToUnicode(byte));
            }
        }
    }
    text_ += '"';
}

JsonWriter& JsonWriter::BeginObject(std::string_view key) {
    Key(key);
    text_ += '{';
    ++depth_;
    first_ = true;
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    --depth_;
    // Only a container that received values gets a line break before its closing bracket, so an
    // empty one stays {}; setting first_ to false makes the next sibling start with a comma.
    if (!first_) {
        text_ += '\n';
        text_.append(std::size_t(depth_) * 2, ' ');
    }
    text_ += '}';
    first_ = false;
    if (depth_ == 0) text_ += '\n';
    return *this;
}

JsonWriter& JsonWriter::BeginArray(std::string_view key) {
    Key(key);
    text_ += '[';
    ++depth_;
    first_ = true;
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    --depth_;
    if (!first_) {
        text_ += '\n';
        text_.append(std::size_t(depth_) * 2, ' ');
    }
    text_ += ']';
    first_ = false;
    return *this;
}

JsonWriter& JsonWriter::Int(std::string_view key, std::int64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Number(std::string_view key, double value) {
    Key(key);
    // JSON has no NaN or infinity, so those are written as null.
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;  // locale-free
    text_.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view key, std::string_view cp1252) {
    Key(key);
    Quoted(cp1252);
    return *this;
}

JsonWriter& JsonWriter::Null(std::string_view key) {
    Key(key);
    text_ += "null";
    return *this;
}

}  // namespace quillary::cli
