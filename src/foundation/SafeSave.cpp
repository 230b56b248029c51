#include "foundation/SafeSave.h"

#include "foundation/Exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillary {

namespace {

[[noreturn]] void ThrowSystemError(const char* format, const std::string& fileName)
{
    const int error = errno;
    char message[1024];
    std::snprintf(message, sizeof message, format, fileName.c_str(), std::strerror(error));
    throw EInOutError(message);
}

// The folder part of a path, "." for a bare file name.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void SaveReplacingFile(const std::string& fileName,
                       const std::function<void(const std::string& temporary)>& write)
{
    std::string temporary = FolderOf(fileName) + "/.quillary-save-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        ThrowSystemError("Error opening \"%s\" - %s", fileName);
    ::close(fd);
    try {
        write(temporary);
        // The new file takes the old one's permissions, or the usual ones for a new file.
        struct stat old {};
        mode_t mode;
        if (::stat(fileName.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::chmod(temporary.c_str(), mode);
        // On disk before it replaces the old file.
        const int sync = ::open(temporary.c_str(), O_RDONLY);
        const bool synced = sync >= 0 && ::fsync(sync) == 0;
        if (sync >= 0)
            ::close(sync);
        if (!synced)
            ThrowSystemError("Error writing \"%s\" - %s", fileName);
        if (::rename(temporary.c_str(), fileName.c_str()) != 0)
            ThrowSystemError("Error writing \"%s\" - %s", fileName);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

std::string CreateTemporaryFile(const std::string& ext)
{
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/quillary-XXXXXX";
    const int suffix = ext.empty() ? 0 : static_cast<int>(ext.size()) + 1;
    if (suffix)
        name += "." + ext;
    const int fd = ::mkstemps(name.data(), suffix);
    if (fd < 0)
        ThrowSystemError("Error opening \"%s\" - %s", name);
    ::close(fd);
    return name;
}

}  // namespace quillary
