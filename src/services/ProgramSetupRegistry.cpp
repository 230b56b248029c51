/*
 * Keeps one key path of a shared settings file as typed values that running copies of the program
 * can read and write side by side. Reads go through Find, which first checks writes still held
 * inside a BeginUpdate/EndUpdate group and otherwise rereads the file, parsing it again only when
 * its bytes changed. Writes go through Store, which queues a change and, outside a group, hands it
 * to WriteHeldChanges. That method takes the lock file, rereads and parses the file, applies the
 * queued changes and passes the text to SaveFileSafely. The typed Write and Read methods only map
 * their types onto TSetupValue.
 */
#include "services/ProgramSetupRegistry.h"

#include "foundation/SafeSave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace quillary {

namespace {

// The lock is tried every LockPollMs for up to LockTimeoutMs, so at most 2500 attempts, about five
// seconds, before a write gives up.
constexpr int LockTimeoutMs = 5000;
constexpr int LockPollMs = 2;

// The file's bytes, cut to the last whole line within maxSize. Complete is false when the
// file exists but could not be read whole, and such a file must never be written over.
struct TStoreBytes {
    QByteArray Bytes;
    bool Complete = true;
};

// A missing file (ENOENT) counts as an empty, complete store; any other open failure, a failed
// read or an oversized file marks it incomplete. One byte more than maxSize is read so that an
// oversized file can be told apart from one of exactly maxSize bytes.
TStoreBytes ReadStoreFile(const QString& path, qint64 maxSize) {
    const int fd = OpenRegularFile(QFile::encodeName(path).toStdString());
    if (fd < 0) return {{}, errno == ENOENT};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return {{}, false};
    }
    TStoreBytes read{file.read(maxSize + 1), file.error() == QFileDevice::NoError};
    if (read.Bytes.size() > maxSize) {
        read.Complete = false;
        read.Bytes.truncate(maxSize);
        // Cutting at the last newline drops that newline and any partial line after it. With
        // maxSize 10, the file "a=1\nb=22222\n" reads 11 bytes, is cut to "a=1\nb=2222" and then
        // to "a=1"; a file with no newline at all keeps nothing.
        read.Bytes.truncate(std::max<qsizetype>(read.Bytes.lastIndexOf('\n'), 0));
    }
    return read;
}

// An exclusive lock on the lock file beside the store, held while it lives. The system
// drops it when a copy of the program dies, so no lock is ever left stale.
class TStoreLock {
public:
    explicit TStoreLock(const QString& path) {
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of child processes. A failed
        // open leaves the lock not held.
        fd_ = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        for (int waited = 0; waited < LockTimeoutMs; waited += LockPollMs) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            // EINTR is retried like a busy lock; any other error gives up at once and leaves the
            // lock not held.
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            QThread::msleep(LockPollMs);
        }
    }
    ~TStoreLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

TSetupStoreData ParseBytes(const QByteArray& bytes) {
    return TSetupStoreData::Parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace

TProgramSetupRegistry::TProgramSetupRegistry(std::string_view keyPath, bool readOnly, QString storeFile)
    : keyPath_(keyPath), readOnly_(readOnly), storeFile_(std::move(storeFile)) {}

// Runs on every read. Incompleteness is ignored here, so an oversized file is read up to its cut.
void TProgramSetupRegistry::Refresh() const {
    QByteArray bytes = ReadStoreFile(storeFile_, MaxFileSize).Bytes;
    if (bytes == loadedBytes_) return;  // an empty cache stands for a missing file too
    data_ = ParseBytes(bytes);
    loadedBytes_ = std::move(bytes);
}

const TSetupValue* TProgramSetupRegistry::Find(std::string_view name) const {
    // Held changes are searched newest first, so a read inside an update group sees the latest
    // queued write. A queued deletion hides the file's value without reading the file.
    for (auto change = held_.rbegin(); change != held_.rend(); ++change)
        if (SameSetupName(change->Name, name)) return change->Value ? &*change->Value : nullptr;
    Refresh();
    return data_.Find(keyPath_, name);
}

void TProgramSetupRegistry::Store(std::string_view name, std::optional<TSetupValue> value) {
    // A value larger than the whole store could hold would be lost on the next read.
    if (readOnly_ || name.empty() || (value && qint64(value->Bytes.size()) > MaxFileSize)) FailWrite(name);
    held_.push_back({std::string(name), std::move(value)});
    if (updateDepth_ == 0) WriteHeldChanges();
}

void TProgramSetupRegistry::BeginUpdate() { ++updateDepth_; }

void TProgramSetupRegistry::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, and only the outermost one writes.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    WriteHeldChanges();
}

void TProgramSetupRegistry::WriteHeldChanges() {
    if (held_.empty()) return;
    // held_ is emptied before anything can fail, so a failed write leaves none of its changes
    // behind for the next one. The first change's name is the one reported on failure.
    const std::vector<Change> changes = std::exchange(held_, {});
    const std::string_view failedName = changes.front().Name;
    QDir().mkpath(QFileInfo(storeFile_).absolutePath());
    TStoreLock lock(storeFile_ + QStringLiteral(".lock"));
    if (!lock.Locked()) FailWrite(failedName);

    // Another copy may have written since we last read: merge into its file.
    const TStoreBytes stored = ReadStoreFile(storeFile_, MaxFileSize);
    if (!stored.Complete) FailWrite(failedName);
    TSetupStoreData data = ParseBytes(stored.Bytes);
    // Changes are applied in the order they were made, so the last write or delete of a name wins.
    for (const Change& change : changes) {
        if (change.Value)
            data.Set(keyPath_, change.Name, *change.Value);
        else
            data.Remove(keyPath_, change.Name);
    }
    const std::string text = data.Serialize();
    if (qint64(text.size()) > MaxFileSize) FailWrite(failedName);
    try {
        SaveFileSafely(QFile::encodeName(storeFile_).toStdString(),
                       [&text](TBaseStream& stream) { stream.Write(text.data(), std::int32_t(text.size())); });
    } catch (const EInOutError&) {
        FailWrite(failedName);
    }
}

bool TProgramSetupRegistry::ValueExists(std::string_view name) const { return Find(name) != nullptr; }

void TProgramSetupRegistry::DeleteValue(std::string_view name) {
    // Deleting a value that does not exist writes nothing.
    if (ValueExists(name)) Store(name, std::nullopt);
}

void TProgramSetupRegistry::WriteString(std::string_view name, std::string_view value) {
    Store(name, TSetupValue{TSetupValueType::String, std::string(value), 0});
}

void TProgramSetupRegistry::WriteInteger(std::string_view name, std::int32_t value) {
    Store(name, TSetupValue{TSetupValueType::Integer, {}, value});
}

void TProgramSetupRegistry::WriteFloat(std::string_view name, double value) {
    // The double's bytes are copied in the machine's own byte order, and ReadFloat copies them
    // back the same way.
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
    // An empty binary value also returns 0, just like a missing one.
    if (!value || value->Type != TSetupValueType::Binary || value->Bytes.size() > buffer.size()) return 0;
    std::memcpy(buffer.data(), value->Bytes.data(), value->Bytes.size());
    return value->Bytes.size();
}

}  // namespace quillary
