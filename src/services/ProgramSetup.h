#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <QString>

#include "foundation/Exception.h"
#include "services/SettingKeys.h"

namespace quillary {

// A setting asked for with ...OrFail that the store does not hold.
class ESetupValueNotFound : public Exception {
public:
    using Exception::Exception;
};

// The program's settings: named values in one store, chosen at start-up. Names are
// case-insensitive. Strings are byte strings kept unchanged (paths are UTF-8). A value
// that is missing or stored with another type reads as not present.
class TProgramSetup {
public:
    virtual ~TProgramSetup() = default;

    virtual bool ValueExists(std::string_view name) const = 0;
    virtual void DeleteValue(std::string_view name) = 0;
    virtual void WriteString(std::string_view name, std::string_view value) = 0;
    virtual void WriteInteger(std::string_view name, std::int32_t value) = 0;
    virtual void WriteFloat(std::string_view name, double value) = 0;
    virtual void WriteBool(std::string_view name, bool value) = 0;
    virtual void WriteBinary(std::string_view name, std::span<const std::uint8_t> data) = 0;
    virtual std::optional<std::string> ReadString(std::string_view name) const = 0;
    virtual std::optional<std::int32_t> ReadInteger(std::string_view name) const = 0;
    virtual std::optional<double> ReadFloat(std::string_view name) const = 0;
    virtual std::optional<bool> ReadBool(std::string_view name) const = 0;
    // Copies the stored bytes into buffer and returns their count; see the stores for
    // what happens when the buffer is too small.
    virtual size_t ReadBinary(std::string_view name, std::span<std::uint8_t> buffer) const = 0;

    virtual std::string ReadStringOrFail(std::string_view name) const;
    virtual std::int32_t ReadIntegerOrFail(std::string_view name) const;
    virtual bool ReadBoolOrFail(std::string_view name) const;

    std::string ReadStringDef(std::string_view name, std::string_view def) const;
    std::int32_t ReadIntegerDef(std::string_view name, std::int32_t def) const;
    bool ReadBoolDef(std::string_view name, bool def) const;
    double ReadFloatDef(std::string_view name, double def) const;

    // The same for the settings of the key table.
    std::string ReadSetting(const settings::TStringKey& key) const { return ReadStringDef(key.Name, key.Default); }
    std::int32_t ReadSetting(const settings::TIntegerKey& key) const { return ReadIntegerDef(key.Name, key.Default); }
    bool ReadSetting(const settings::TBoolKey& key) const { return ReadBoolDef(key.Name, key.Default); }
    double ReadSetting(const settings::TFloatKey& key) const { return ReadFloatDef(key.Name, key.Default); }

    // Used in the ...OrFail messages.
    virtual const char* ClassName() const = 0;

    // Groups writes: a store may hold them back until the outermost EndUpdate, which then
    // fails in place of the held writes. Reads see held writes at once.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

protected:
    [[noreturn]] void FailNotFound(std::string_view name) const;
    // A write the store refuses: "Failed to set data for 'NAME'".
    [[noreturn]] static void FailWrite(std::string_view name);
};

// Writes made while it lives are grouped (BeginUpdate/EndUpdate); for the settings
// written together at exit. Call Commit to see failures; otherwise they are dropped.
class TSetupUpdate {
public:
    explicit TSetupUpdate(TProgramSetup& setup) : setup_(&setup) { setup.BeginUpdate(); }
    ~TSetupUpdate();
    TSetupUpdate(const TSetupUpdate&) = delete;
    TSetupUpdate& operator=(const TSetupUpdate&) = delete;

    void Commit();

private:
    TProgramSetup* setup_;
};

// Case-insensitive comparison of setting names and key paths (ASCII letters only, as
// names are the program's own).
bool SameSetupName(std::string_view a, std::string_view b);
// The form under which such names are looked up.
std::string FoldedSetupName(std::string_view name);

// The one store of the program.
TProgramSetup& ProgramSetup();
bool HasProgramSetup();
// Replaces the store; the old one is freed first (an ini store writes its file then).
void SetProgramSetup(std::unique_ptr<TProgramSetup> store);
// Frees the store at exit.
void FreeProgramSetup();

// $XDG_CONFIG_HOME/Oxvane/Quillary.reg
QString DefaultSetupStoreFile();

// Replaces the store by the per-user typed store on keyPath.
void UseRegistry(std::string_view keyPath, const QString& storeFile = DefaultSetupStoreFile());

// Start-up choice: "Quillary.ini" in programFolder when that file exists, else the
// per-user typed store on the program's key.
void ChooseProgramSetup(const QString& programFolder, const QString& storeFile = DefaultSetupStoreFile());

}  // namespace quillary
