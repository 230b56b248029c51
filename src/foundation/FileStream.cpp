/*
 * Implements TFileStream over a POSIX file descriptor. The constructors open or adopt the
 * descriptor; Read and Write loop over partial and interrupted transfers; the other methods call
 * lseek, fstat, ftruncate, fsync, close and unlink. Position and size are kept in position_ and
 * size_, asked of the system only while they are -1, advanced by Read and Write, and reset to -1
 * when a failed call may have left the file pointer anywhere. Every failure is thrown as
 * EInOutError carrying the system's error text.
 */
#include "foundation/FileStream.h"

#include "foundation/Exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace quillary {

namespace {

std::string SystemText(int error)
{
    return std::strerror(error);
}

[[noreturn]] void ThrowIoError(const std::string& message)
{
    throw EInOutError(message);
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, int mode) : fileName_(fileName)
{
    const bool read = mode & fmRead;
    const bool write = mode & fmWrite;
    if (!read && !write)
        ThrowIoError("Either read, write or full access must be specified in call to CreateFile");

    // Both bits give O_RDWR, fmWrite alone O_WRONLY and fmRead alone O_RDONLY; the sharing bits
    // are ignored. fmCreate adds O_CREAT and O_TRUNC, so an existing file is emptied; without it,
    // opening a missing file fails.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (mode & fmCreate)
        flags |= O_CREAT | O_TRUNC;
    // open is retried while a signal interrupts it; any other failure falls through to the check
    // below.
    do
        handle_ = ::open(fileName.c_str(), flags, 0666);
    while (handle_ < 0 && errno == EINTR);
    if (handle_ < 0)
        ThrowIoError("Error opening \"" + fileName + "\" - " + SystemText(errno));
    // A freshly opened file starts at offset 0, so the position is known without a system call;
    // size_ stays -1 until Size asks fstat.
    position_ = 0;
    SetAccess(read, write);
}

TFileStream::TFileStream(int handle) : handle_(handle)
{
    // When errno holds no error, EBADF supplies the message text. position_ stays -1, so the first
    // Position asks lseek where the adopted descriptor stands.
    if (handle < 0)
        ThrowIoError(SystemText(errno != 0 ? errno : EBADF));
    SetAccess(true, true);
}

TFileStream::~TFileStream()
{
    if (handle_ >= 0)
        ::close(handle_);
}

int32_t TFileStream::Write(const void* buffer, int32_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    int32_t done = 0;
    // write may move fewer bytes than asked, so the loop resumes at the remaining range; a return
    // of 0 ends it with a short count.
    while (done < count) {
        const ssize_t n = ::write(handle_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            position_ = -1;  // bytes may have moved before the failure
            ThrowIoError("Error writing to stream - " + SystemText(errno));
        }
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    // The cache only moves while it is known. For example, at position 10 of a 12-byte file,
    // writing 5 bytes gives position 15 and size 15.
    if (position_ >= 0) {
        position_ += done;
        if (size_ >= 0)
            size_ = std::max(size_, position_);
    }
    // A short transfer throws only in strict mode; otherwise the caller gets the smaller count.
    if (done < count && Strict())
        ThrowIoError("Wrote less than expected");
    return done;
}

int32_t TFileStream::Read(void* buffer, int32_t count)
{
    char* bytes = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            position_ = -1;  // bytes may have moved before the failure
            ThrowIoError("Error reading from stream - " + SystemText(errno));
        }
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    if (position_ >= 0)
        position_ += done;
    // In strict mode, reaching the end before count bytes raises the short-read error; lenient
    // callers get the count actually read.
    if (done < count && Strict())
        RaiseShortRead();
    return done;
}

void TFileStream::Flush()
{
    // Devices and pipes cannot be synced; that is no failure of the data.
    if (::fsync(handle_) != 0 && errno != EINVAL && errno != EROFS)
        ThrowIoError("Error writing to stream - " + SystemText(errno));
}

int32_t TFileStream::Position()
{
    if (position_ < 0) {
        const off_t pos = ::lseek(handle_, 0, SEEK_CUR);
        if (pos < 0)
            ThrowIoError("IO-error: " + SystemText(errno));
        position_ = pos;
    }
    // Offsets past the int32 range are reported as EFBIG rather than being truncated.
    if (position_ > std::numeric_limits<int32_t>::max())
        ThrowIoError("IO-error: " + SystemText(EFBIG));
    return static_cast<int32_t>(position_);
}

int32_t TFileStream::Size()
{
    if (size_ < 0) {
        struct stat info;
        if (::fstat(handle_, &info) != 0)
            ThrowIoError("IO-error: " + SystemText(errno));
        size_ = info.st_size;
    }
    if (size_ > std::numeric_limits<int32_t>::max())
        ThrowIoError("IO-error: " + SystemText(EFBIG));
    return static_cast<int32_t>(size_);
}

int32_t TFileStream::Available()
{
    // Both values are widened to 64 bits before subtracting, and the result is clamped at 0 when
    // the position lies past the end.
    return static_cast<int32_t>(std::max<int64_t>(int64_t{Size()} - Position(), 0));
}

void TFileStream::SetPosition(int32_t pos)
{
    // After a failed seek the file pointer is unknown, so the cache is dropped and the next
    // Position call asks lseek.
    if (::lseek(handle_, pos, SEEK_SET) < 0) {
        position_ = -1;
        ThrowIoError("Error moving file pointer - " + SystemText(errno));
    }
    position_ = pos;
}

void TFileStream::Truncate()
{
    const int32_t pos = Position();
    if (::ftruncate(handle_, pos) != 0)
        ThrowIoError("Error truncating file \"" + fileName_ + "\" - " + SystemText(errno));
    // The file now ends at the current position, which itself is unchanged.
    size_ = pos;
}

void TFileStream::Delete()
{
    // The handle is cleared before close so that the destructor never closes it a second time,
    // even when close or unlink throws.
    const int handle = handle_;
    handle_ = -1;
    if (::close(handle) != 0)
        ThrowIoError("Error closing \"" + fileName_ + "\" - " + SystemText(errno));
    if (::unlink(fileName_.c_str()) != 0)
        ThrowIoError("Error deleting \"" + fileName_ + "\" - " + SystemText(errno));
}

}  // namespace quillary
