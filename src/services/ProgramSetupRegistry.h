#pragma once

#include <QByteArray>
#include <QString>

#include "services/ProgramSetup.h"
#include "services/SetupStoreFile.h"

namespace quillary {

// The per-user typed store: one key path of the store file. Every write (or group of
// writes, see BeginUpdate) takes the lock file, reads the file afresh, changes its values
// and replaces the file atomically, so copies of the program running side by side lose
// none of each other's values. Reads see
// the file as it is now: it is small, so every read looks at its bytes again and parses
// them when they changed. A file that cannot be read whole (permissions, size) is never
// written over: writes fail with "Failed to set data for 'NAME'", as do writes of an empty
// name and writes that would make the file larger than it may be.
class TProgramSetupRegistry : public TProgramSetup {
public:
    // The largest file; a larger one is read up to the last whole line within it.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // In a read-only store every write fails.
    TProgramSetupRegistry(std::string_view keyPath, bool readOnly,
                          QString storeFile = DefaultSetupStoreFile());

    const std::string& KeyPath() const { return keyPath_; }

    bool ValueExists(std::string_view name) const override;
    void DeleteValue(std::string_view name) override;
    void WriteString(std::string_view name, std::string_view value) override;
    void WriteInteger(std::string_view name, std::int32_t value) override;
    // Stored as the 8 bytes of the IEEE double.
    void WriteFloat(std::string_view name, double value) override;
    void WriteBool(std::string_view name, bool value) override;
    void WriteBinary(std::string_view name, std::span<const std::uint8_t> data) override;
    std::optional<std::string> ReadString(std::string_view name) const override;
    std::optional<std::int32_t> ReadInteger(std::string_view name) const override;
    // Present only as binary data of exactly 8 bytes.
    std::optional<double> ReadFloat(std::string_view name) const override;
    std::optional<bool> ReadBool(std::string_view name) const override;
    // 0 unless the value is binary and fits the buffer.
    size_t ReadBinary(std::string_view name, std::span<std::uint8_t> buffer) const override;
    const char* ClassName() const override { return "TProgramSetupRegistry"; }
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    // A write held back; no value means the value is deleted.
    struct Change {
        std::string Name;
        std::optional<TSetupValue> Value;
    };

    const TSetupValue* Find(std::string_view name) const;
    void Store(std::string_view name, std::optional<TSetupValue> value);
    // Writes and forgets the held changes.
    void WriteHeldChanges();
    void Refresh() const;

    std::string keyPath_;
    bool readOnly_;
    QString storeFile_;
    int updateDepth_ = 0;
    std::vector<Change> held_;
    mutable QByteArray loadedBytes_;
    mutable TSetupStoreData data_;
};

}  // namespace quillary
