#include "foundation/SafeSave.h"

#include "foundation/BufferedStream.h"
#include "foundation/Exception.h"
#include "foundation/FileStream.h"
#include "foundation/MemStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace quillary {

namespace {

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

[[noreturn]] void ThrowFileError(const char* what, const std::string& name, int error) {
    throw EInOutError(std::string(what) + " \"" + name + "\" - " + std::strerror(error));
}

// The folder part of a path, "." for a bare file name.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int OpenRetrying(const char* path, int flags) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A file under a 64 KiB write buffer; the descriptor stays with the caller.
class TDescriptorWriter {
public:
    explicit TDescriptorWriter(int fd) : file_(::dup(fd)), buffered_(0, file_, TBufferedStream::kDefaultBufferSize) {}
    TBaseStream& Stream() { return buffered_; }
    // Write errors show here, not when the buffer is freed.
    void Finish() { buffered_.Flush(); }

private:
    TFileStream file_;
    TBufferedStream buffered_;
};

class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closing reports late write errors of some file systems.
    int Close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// Pipes and devices: written as they are.
void WriteDirectly(const std::string& fileName, const std::string& target,
                   const std::function<void(TBaseStream&)>& writeContents) {
    TDescriptor fd(OpenRetrying(target.c_str(), O_WRONLY));
    if (fd.Get() < 0) ThrowFileError("Error opening", fileName, errno);
    TDescriptorWriter writer(fd.Get());
    writeContents(writer.Stream());
    writer.Finish();
}

// Into the open file itself: the contents are complete in memory and their room on disk is
// reserved before the first old byte is overwritten, so only a failing disk can leave a mix.
void WriteInPlace(const std::string& fileName, int fd, const std::function<void(TBaseStream&)>& writeContents) {
    TMemStream contents;
    writeContents(contents);
    const int32_t size = contents.Size();
    const int reserved = size > 0 ? ::posix_fallocate(fd, 0, size) : 0;
    if (reserved == ENOSPC || reserved == EDQUOT || reserved == EFBIG)
        ThrowFileError("Error writing", fileName, reserved);
    TFileStream file(::dup(fd));
    contents.SetPosition(0);
    file.CopyFrom(contents);
    file.Truncate();
    file.Flush();
}

constexpr const char* TemporaryPrefix = ".quillary-save-";

// Temporary files of saves that ended without cleaning up: those of this user whose
// process is gone. Only where files cannot be created unnamed can they be left at all.
void RemoveStaleTemporaryFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = TemporaryPrefix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        char* end = nullptr;
        const unsigned long pid = std::strtoul(name.c_str() + prefix.size(), &end, 16);
        if (end == name.c_str() + prefix.size() || *end != '-' || pid == 0 || pid > INT_MAX) continue;
        if (pid_t(pid) == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// A new file of a fresh name in folder. It is created with the old file's permissions (the
// usual ones for a new file), so that the system's mask and the folder's default access
// apply and the contents are never open to more users than the old file was.
int CreateTemporaryFile(const std::string& folder, mode_t mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%x-%x-%llx", unsigned(::getpid()), counter++,
                      static_cast<unsigned long long>(stamp));
        name = folder + "/" + TemporaryPrefix + suffix;
        int fd;
        do fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

// The new file, unnamed where the file system allows, so that a save killed while writing
// leaves nothing behind; `name` stays empty then until the file is linked in.
int CreateNewFile(const std::string& folder, mode_t mode, std::string& name) {
#ifdef O_TMPFILE
    int fd;
    do fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        name.clear();
        return fd;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT) return -1;
#endif
    RemoveStaleTemporaryFiles(folder);
    return CreateTemporaryFile(folder, mode, name);
}

// Gives an unnamed file a fresh name in folder, for the rename over the old one.
void LinkNewFile(int fd, const std::string& folder, std::string& name, const std::string& fileName) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%x-%x-l", unsigned(::getpid()), counter++);
        name = folder + "/" + TemporaryPrefix + suffix;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
        const int error = errno;
        if (error != EEXIST || attempt == 100) {
            name.clear();
            ThrowFileError("Error writing", fileName, error);
        }
    }
}

// Extended attributes, and with them access lists, pass from the old file to the new one
// as far as the system lets this user set them.
void KeepExtendedAttributes(int fd, const std::string& oldFile) {
    std::vector<char> names(4096);
    ssize_t length = ::llistxattr(oldFile.c_str(), names.data(), names.size());
    if (length < 0 && errno == ERANGE) {
        length = ::llistxattr(oldFile.c_str(), nullptr, 0);
        if (length <= 0) return;
        names.resize(size_t(length));
        length = ::llistxattr(oldFile.c_str(), names.data(), names.size());
    }
    if (length <= 0) return;
    std::vector<char> value;
    for (size_t at = 0; at < size_t(length);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t size = ::lgetxattr(oldFile.c_str(), name, nullptr, 0);
        if (size < 0) continue;
        value.resize(size_t(size) + 1);
        const ssize_t got = ::lgetxattr(oldFile.c_str(), name, value.data(), value.size());
        if (got >= 0) (void)::fsetxattr(fd, name, value.data(), size_t(got), 0);
    }
}

void KeepOwnerAndMode(int fd, const struct stat& old) {
    // Where the system refuses the owner, the group alone may still be kept.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);  // after fchown, which may clear the set-id bits
}

void SyncFolder(const std::string& folder) {
    TDescriptor fd(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

}  // namespace

int OpenRegularFile(const std::string& fileName) {
    // Without waiting for a writer at the other end of a pipe; the check is on what was opened.
    TDescriptor fd(OpenRetrying(fileName.c_str(), O_RDONLY | O_NONBLOCK));
    if (fd.Get() < 0) return -1;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int handle = fd.Get();
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return ::dup(handle);
}

std::string ResolveSymbolicLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (links == MaxLinks) ThrowFileError("Error opening", fileName, ELOOP);
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) ThrowFileError("Error opening", fileName, errno);
        if (size_t(length) >= buffer.size()) ThrowFileError("Error opening", fileName, ENAMETOOLONG);
        std::string target(buffer.data(), size_t(length));
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
}

void SaveFileSafely(const std::string& fileName, const std::function<void(TBaseStream&)>& writeContents) {
    const std::string target = ResolveSymbolicLinks(fileName);
    std::optional<struct stat> old;
    std::optional<TDescriptor> existing;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            WriteDirectly(fileName, target, writeContents);
            return;
        }
        old = info;
        // The system's own verdict on writing this file (the folder alone decides a rename).
        existing.emplace(OpenRetrying(target.c_str(), O_WRONLY));
        if (existing->Get() < 0) ThrowFileError("Error opening", fileName, errno);
    } else if (errno != ENOENT) {
        ThrowFileError("Error opening", fileName, errno);
    }

    const std::string folder = FolderOf(target);
    std::string temporary;
    TDescriptor fd(CreateNewFile(folder, old ? old->st_mode & 0777 : 0666, temporary));
    if (fd.Get() < 0) {
        const int error = errno;
        if (existing && (error == EACCES || error == EPERM)) {
            WriteInPlace(fileName, existing->Get(), writeContents);
            return;
        }
        ThrowFileError("Cannot create a file in the folder", folder, error);
    }
    try {
        {
            TDescriptorWriter writer(fd.Get());
            writeContents(writer.Stream());
            writer.Finish();
        }
        if (old) {
            KeepOwnerAndMode(fd.Get(), *old);
            KeepExtendedAttributes(fd.Get(), target);
        }
        // On disk before it replaces the old file.
        if (::fsync(fd.Get()) != 0) ThrowFileError("Error writing", fileName, errno);
        if (temporary.empty()) LinkNewFile(fd.Get(), folder, temporary, fileName);
        if (fd.Close() != 0) ThrowFileError("Error writing", fileName, errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            const int error = errno;
            // A sticky folder lets only the owner replace a file that others may still write.
            if (!existing || (error != EPERM && error != EACCES)) ThrowFileError("Error writing", fileName, error);
            TFileStream written(temporary, TFileStream::fmRead);
            WriteInPlace(fileName, existing->Get(), [&written](TBaseStream& stream) { stream.CopyFrom(written); });
            ::unlink(temporary.c_str());
            return;
        }
    } catch (...) {
        if (!temporary.empty()) ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
}

std::string CreateTemporaryFile(const std::string& ext) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/quillary-XXXXXX";
    const int suffix = ext.empty() ? 0 : static_cast<int>(ext.size()) + 1;
    if (suffix)
        name += "." + ext;
    const int fd = ::mkstemps(name.data(), suffix);
    if (fd < 0)
        ThrowFileError("Error opening", name, errno);
    ::close(fd);
    return name;
}

}  // namespace quillary
