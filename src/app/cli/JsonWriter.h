#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quillary::cli {

// Writes indented JSON text to a file as it goes, holding only a small piece in memory.
// Strings are document text (Windows-1252 bytes) and are written as UTF-8.
class JsonWriter {
public:
    explicit JsonWriter(std::FILE* out) : out_(out) {}
    // Writes out what is held; Flush first to learn of write errors.
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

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

    // Writes out what is held and flushes the file; false when writing failed.
    bool Flush();

private:
    void Key(std::string_view key);
    void Quoted(std::string_view cp1252);

    std::FILE* out_;
    bool failed_ = false;
    std::string text_;  // not yet written
    int depth_ = 0;
    bool first_ = true;
};

}  // namespace quillary::cli
