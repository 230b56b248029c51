#include "services/ProgramSetupRegistry.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace quillary {

namespace {

constexpr int LockTimeoutMs = 5000;

// The file's bytes, cut to the last whole line within maxSize; empty when unreadable.
QByteArray ReadStoreFile(const QString& path, qint64 maxSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize) {
        bytes.truncate(maxSize);
        bytes.truncate(std::max<qsizetype>(bytes.lastIndexOf('\n'), 0));
    }
    return bytes;
}

TSetupStoreData ParseBytes(const QByteArray& bytes) {
    return TSetupStoreData::Parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace

TProgramSetupRegistry::TProgramSetupRegistry(std::string_view keyPath, bool readOnly, QString storeFile)
    : keyPath_(keyPath), readOnly_(readOnly), storeFile_(std::move(storeFile)) {}

void TProgramSetupRegistry::Refresh() const {
    QByteArray bytes = ReadStoreFile(storeFile_, MaxFileSize);
    if (bytes == loadedBytes_) return;  // an empty cache stands for a missing file too
    data_ = ParseBytes(bytes);
    loadedBytes_ = std::move(bytes);
}

const TSetupValue* TProgramSetupRegistry::Find(std::string_view name) const {
    Refresh();
    return data_.Find(keyPath_, name);
}

void TProgramSetupRegistry::Store(std::string_view name, std::optional<TSetupValue> value) {
    const std::string failure = "Failed to set data for '" + std::string(name) + "'";
    if (readOnly_) throw Exception(failure);

    QDir().mkpath(QFileInfo(storeFile_).absolutePath());
    QLockFile lock(storeFile_ + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs)) throw Exception(failure);

    // Another copy may have written since we last read: merge into its file.
    TSetupStoreData data = ParseBytes(ReadStoreFile(storeFile_, MaxFileSize));
    if (value)
        data.Set(keyPath_, name, std::move(*value));
    else
        data.Remove(keyPath_, name);

    QSaveFile out(storeFile_);
    std::string text = data.Serialize();
    if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !out.commit())
        throw Exception(failure);
}

bool TProgramSetupRegistry::ValueExists(std::string_view name) const { return Find(name) != nullptr; }

void TProgramSetupRegistry::DeleteValue(std::string_view name) {
    if (ValueExists(name)) Store(name, std::nullopt);
}

void TProgramSetupRegistry::WriteString(std::string_view name, std::string_view value) {
    Store(name, TSetupValue{TSetupValueType::String, std::string(value), 0});
}

void TProgramSetupRegistry::WriteInteger(std::string_view name, std::int32_t value) {
    Store(name, TSetupValue{TSetupValueType::Integer, {}, value});
}

void TProgramSetupRegistry::WriteFloat(std::string_view name, double value) {
    std::uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    WriteBinary(name, bytes);
}

void TProgramSetupRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TProgramSetupRegistry::WriteBinary(std::string_view name, std::span<const std::uint8_t> data) {
    Store(name, TSetupValue{TSetupValueType::Binary, std::string(data.begin(), data.end()), 0});
}

std::optional<std::string> TProgramSetupRegistry::ReadString(std::string_view name) const {
    const TSetupValue* value = Find(name);
    if (!value || value->Type != TSetupValueType::String) return std::nullopt;
    return value->Bytes;
}

std::optional<std::int32_t> TProgramSetupRegistry::ReadInteger(std::string_view name) const {
    const TSetupValue* value = Find(name);
    if (!value || value->Type != TSetupValueType::Integer) return std::nullopt;
    return value->Integer;
}

std::optional<double> TProgramSetupRegistry::ReadFloat(std::string_view name) const {
    const TSetupValue* value = Find(name);
    double result = 0;
    if (!value || value->Type != TSetupValueType::Binary || value->Bytes.size() != sizeof result)
        return std::nullopt;
    std::memcpy(&result, value->Bytes.data(), sizeof result);
    return result;
}

std::optional<bool> TProgramSetupRegistry::ReadBool(std::string_view name) const {
    auto value = ReadInteger(name);
    if (!value) return std::nullopt;
    return *value != 0;
}

size_t TProgramSetupRegistry::ReadBinary(std::string_view name, std::span<std::uint8_t> buffer) const {
    const TSetupValue* value = Find(name);
    if (!value || value->Type != TSetupValueType::Binary || value->Bytes.size() > buffer.size()) return 0;
    std::memcpy(buffer.data(), value->Bytes.data(), value->Bytes.size());
    return value->Bytes.size();
}

}  // namespace quillary
