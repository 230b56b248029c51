#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillary::cli {

// Builds indented JSON text. Strings are document text (Windows-1252 bytes) and are
// written as UTF-8.
class JsonWriter {
public:
    JsonWriter& BeginObject(std::string_view key = {});
    JsonWriter& EndObject();
    JsonWriter& BeginArray(std::string_view key = {});
    JsonWriter& EndArray();
    JsonWriter& Int(std::string_view key, std::int64_t value);
    JsonWriter& Int(std::int64_t value) { return Int({}, value); }
    JsonWriter& Number(std::string_view key, double value);
    JsonWriter& Bool(std::string_view key, bool value);
    JsonWriter& String(std::string_view key, std::string_view cp1252);
    JsonWriter& Null(std::string_view key);

    const std::string& Text() const { return text_; }

private:
    void Key(std::string_view key);
    void Quoted(std::string_view cp1252);

    std::string text_;
    int depth_ = 0;
    bool first_ = true;
};

}  // namespace quillary::cli
