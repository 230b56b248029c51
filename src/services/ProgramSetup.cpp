/*
 * Keeps the program's single settings store in a function-local static and supplies the reading
 * helpers shared by every store. The ...OrFail readers throw ESetupValueNotFound with the store's
 * class name, and the ...Def readers fall back to a default. At start-up the code picks an ini
 * store when Quillary.ini is a file in the program folder, and otherwise the per-user typed store.
 * Replacing the store frees the old one before the new one is installed. TSetupUpdate ends a
 * grouped update either by Commit, which lets a failure reach the caller, or by its destructor,
 * which swallows it.
 */
#include "services/ProgramSetup.h"

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "services/ProgramSetupIni.h"
#include "services/ProgramSetupRegistry.h"
#include "services/SettingKeys.h"

namespace quillary {

namespace {

// A function-local static is built on the first call, so the store can be reached from any point
// of start-up without depending on static initialisation order.
std::unique_ptr<TProgramSetup>& GlobalStore() {
    static std::unique_ptr<TProgramSetup> store;
    return store;
}

// Only ASCII a–z are folded and every other byte stays as it is: "Width" matches "WIDTH", but
// UTF-8 letters that differ in case do not match.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

bool SameSetupName(std::string_view a, std::string_view b) {
    // Folding maps each byte to one byte, so names of different lengths can never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

std::string FoldedSetupName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldCase(c);
    return folded;
}

void TProgramSetup::FailNotFound(std::string_view name) const {
    throw ESetupValueNotFound(std::string(ClassName()) + ": Value not found: " + std::string(name));
}

void TProgramSetup::FailWrite(std::string_view name) {
    throw Exception("Failed to set data for '" + std::string(name) + "'");
}

std::string TProgramSetup::ReadStringOrFail(std::string_view name) const {
    if (auto value = ReadString(name)) return *value;
    // FailNotFound is [[noreturn]], so control never falls off the end of these readers.
    FailNotFound(name);
}

std::int32_t TProgramSetup::ReadIntegerOrFail(std::string_view name) const {
    if (auto value = ReadInteger(name)) return *value;
    FailNotFound(name);
}

bool TProgramSetup::ReadBoolOrFail(std::string_view name) const {
    if (auto value = ReadBool(name)) return *value;
    FailNotFound(name);
}

std::string TProgramSetup::ReadStringDef(std::string_view name, std::string_view def) const {
    if (auto value = ReadString(name)) return *value;
    return std::string(def);
}

std::int32_t TProgramSetup::ReadIntegerDef(std::string_view name, std::int32_t def) const {
    return ReadInteger(name).value_or(def);
}

bool TProgramSetup::ReadBoolDef(std::string_view name, bool def) const {
    return ReadBool(name).value_or(def);
}

double TProgramSetup::ReadFloatDef(std::string_view name, double def) const {
    return ReadFloat(name).value_or(def);
}

QString DefaultSetupStoreFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Oxvane/Quillary.reg");
}

TSetupUpdate::~TSetupUpdate() {
    // Commit clears setup_, so a committed update is not ended a second time here.
    if (!setup_) return;
    try {
        setup_->EndUpdate();
    } catch (...) {
        // Settings that cannot be written are lost without a message, as at exit.
    }
}

void TSetupUpdate::Commit() {
    // setup_ is cleared before EndUpdate runs, so if EndUpdate throws, the exception reaches the
    // caller and the destructor does not call EndUpdate again.
    TProgramSetup* setup = std::exchange(setup_, nullptr);
    setup->EndUpdate();
}

TProgramSetup& ProgramSetup() {
    if (!GlobalStore()) throw Exception("The settings store is not open");
    return *GlobalStore();
}

bool HasProgramSetup() { return GlobalStore() != nullptr; }

void SetProgramSetup(std::unique_ptr<TProgramSetup> store) {
    // The explicit reset runs the old store's destructor (an ini store saves its file there)
    // before the new store is installed, not after as plain move-assignment would.
    GlobalStore().reset();
    GlobalStore() = std::move(store);
}

void FreeProgramSetup() { GlobalStore().reset(); }

void UseRegistry(std::string_view keyPath, const QString& storeFile) {
    GlobalStore().reset();
    GlobalStore() = std::make_unique<TProgramSetupRegistry>(keyPath, false, storeFile);
}

void ChooseProgramSetup(const QString& programFolder, const QString& storeFile) {
    // isFile is false for a directory or a missing path, so in both cases the per-user store is
    // used.
    QString iniFile = QDir(programFolder).filePath(QStringLiteral("Quillary.ini"));
    if (QFileInfo(iniFile).isFile())
        SetProgramSetup(std::make_unique<TProgramSetupIni>(iniFile));
    else
        UseRegistry(settings::ProgramKey, storeFile);
}

}  // namespace quillary
