#pragma once

#include <string>
#include <vector>

#include <QString>

#include "services/ProgramSetup.h"

namespace quillary {

// Binary values in the ini file: bytes below 32 and the backslash become a backslash
// followed by the byte + 65; other bytes stay themselves.
std::string EscapeSetupBinary(std::span<const std::uint8_t> data);
// Undoes the escaping into buffer and returns the bytes written; stops when the buffer is
// full or at an escape no writer produces (the bytes before it are kept).
size_t UnescapeSetupBinary(std::string_view text, std::span<std::uint8_t> buffer);

// The portable store: the lines "Name=Value" of a file beside the executable, held in
// memory and written back when the store is freed. The file is bytes; nothing is decoded,
// and every line is written back as it stood (a UTF-8 byte-order mark at the start is
// skipped for reading and kept).
class TProgramSetupIni : public TProgramSetup {
public:
    // Files larger than this are read up to the last whole line within it; writes that
    // would make the file larger fail with "Failed to set data for 'NAME'".
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    // Loads the file; a missing or unreadable file gives an empty store.
    explicit TProgramSetupIni(QString fileName);
    // Writes the lines back; a failure loses the changes without a message.
    ~TProgramSetupIni() override;

    // Writes the lines to the file now; false on failure. A file that exists but could
    // not be read whole (permissions, size) is never written over.
    bool Save() const;
    const std::vector<std::string>& Lines() const { return lines_; }

    bool ValueExists(std::string_view name) const override;
    void DeleteValue(std::string_view name) override;
    // An empty value removes the line; line breaks in the value become spaces, so that a
    // value can never start another setting.
    void WriteString(std::string_view name, std::string_view value) override;
    void WriteInteger(std::string_view name, std::int32_t value) override;
    void WriteFloat(std::string_view name, double value) override;
    void WriteBool(std::string_view name, bool value) override;
    void WriteBinary(std::string_view name, std::span<const std::uint8_t> data) override;
    std::optional<std::string> ReadString(std::string_view name) const override;
    std::optional<std::int32_t> ReadInteger(std::string_view name) const override;
    std::optional<double> ReadFloat(std::string_view name) const override;
    // Any value other than "0" reads as true.
    std::optional<bool> ReadBool(std::string_view name) const override;
    // Reads up to buffer.size() bytes.
    size_t ReadBinary(std::string_view name, std::span<std::uint8_t> buffer) const override;
    const char* ClassName() const override { return "TProgramSetupIni"; }

private:
    const std::string* FindValue(std::string_view name) const;
    void SetLine(std::string_view name, std::string_view value);
    size_t FileSize() const;

    QString fileName_;
    std::vector<std::string> lines_;
    bool complete_ = true;
    bool byteOrderMark_ = false;
};

}  // namespace quillary
