#pragma once

#include "foundation/Stream.h"

#include <string>

namespace quillary {

// A file opened through a POSIX file descriptor. The stream takes it that no one else
// moves its file pointer or changes the file's size while it is open.
class TFileStream : public TSeekableStream {
public:
    // Mode bits. The sharing bits have no meaning on Linux and are accepted.
    static constexpr int fmRead = 1;
    static constexpr int fmWrite = 2;
    static constexpr int fmCreate = 4;  // create or replace; without it the file must exist
    static constexpr int fmShareRead = 8;
    static constexpr int fmShareWrite = 16;

    TFileStream(const std::string& fileName, int mode);
    // Takes over an open descriptor (readable and writable) and closes it when freed.
    explicit TFileStream(int handle);
    ~TFileStream() override;

    int Handle() const { return handle_; }
    const std::string& FileName() const { return fileName_; }

    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;
    // Pushes the system's buffers to the disk.
    void Flush() override;
    int32_t Position() override;
    int32_t Size() override;
    // Never below 0, also when the file was cut by someone else.
    int32_t Available() override;
    void SetPosition(int32_t pos) override;
    void Truncate() override;
    // Closes and deletes the file; the stream is unusable afterwards.
    void Delete();

private:
    // Position and size are asked once and then kept up to date here, so that bounds
    // checks cost no system calls; -1 until known.
    int64_t position_ = -1;
    int64_t size_ = -1;
    int handle_ = -1;
    std::string fileName_;
};

}  // namespace quillary
