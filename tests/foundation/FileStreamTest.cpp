/*
 * Tests for TFileStream and the buffered-file helper, run against real files in a private
 * temporary folder. The fixture makes a unique directory with mkdtemp in SetUp and removes it with
 * all its contents in TearDown, so every test starts from an empty folder. MessageOf runs an
 * action and returns the text of the EInOutError it throws. This lets each failure be checked by
 * its exact message, including the system error text. Open modes are bit flags that must include
 * read or write access. With fmCreate an existing file is replaced; without it the file's contents
 * are kept.
 */
#include "foundation/BufferedStream.h"
#include "foundation/Exception.h"
#include "foundation/FileStream.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quillary {
namespace {

namespace fs = std::filesystem;
using test::Pattern;
using test::ReadAll;
using test::WriteAll;

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "quillary-fs-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place. The template is therefore a modifiable
        // std::string, and it is read back after the call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as bytes without going through TFileStream, so the tests check what
        // actually reached the disk.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::string MessageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const EInOutError& e) {
            return e.what();
        }
        // This text matches no error message, so an action that unexpectedly succeeds fails the
        // comparison.
        return "(no error)";
    }

    fs::path dir_;
};

using F = TFileStream;

TEST_F(FileStreamTest, CreateWriteSeekTruncateAndReopen)
{
    const std::string path = PathOf("a.bin");
    {
        F file(path, F::fmRead | F::fmWrite | F::fmCreate);
        EXPECT_TRUE(file.CanRead() && file.CanWrite());
        WriteAll(file, Pattern(5000));
        EXPECT_EQ(file.Size(), 5000);
        EXPECT_EQ(file.Position(), 5000);
        file.SetPosition(1000);
        // Available is size minus position: 5000 - 1000 = 4000. Truncate then cuts the file at the
        // position, leaving 1000 bytes.
        EXPECT_EQ(file.Available(), 4000);
        file.Truncate();
        EXPECT_EQ(file.Size(), 1000);
        file.Flush();
    }
    // The first 1000 bytes of the pattern remain on disk after the stream is destroyed at the end
    // of the block.
    EXPECT_EQ(Contents(path), Pattern(5000).substr(0, 1000));

    // Opened without the write bit, so CanWrite is false even though the file itself is writable.
    F reader(path, F::fmRead | F::fmShareRead | F::fmShareWrite);
    EXPECT_TRUE(reader.CanRead());
    EXPECT_FALSE(reader.CanWrite());
    EXPECT_EQ(ReadAll(reader), Pattern(5000).substr(0, 1000));

    // Without the create bit an existing file is kept; with it, it is replaced.
    { F keep(path, F::fmWrite); }
    EXPECT_EQ(Contents(path).size(), 1000u);
    { F replace(path, F::fmWrite | F::fmCreate); }
    EXPECT_EQ(Contents(path).size(), 0u);
}

TEST_F(FileStreamTest, FailuresCarryTheirMessages)
{
    const std::string missing = PathOf("missing.bin");
    // fmCreate alone carries no access bit, and the constructor rejects it with a message naming
    // CreateFile.
    EXPECT_EQ(MessageOf([&] { F f(missing, F::fmCreate); }),
              "Either read, write or full access must be specified in call to CreateFile");
    EXPECT_EQ(MessageOf([&] { F f(missing, F::fmRead); }),
              "Error opening \"" + missing + "\" - No such file or directory");

    const std::string path = PathOf("b.bin");
    { F f(path, F::fmWrite | F::fmCreate); WriteAll(f, "abc"); }
    F reader(path, F::fmRead);
    char buffer[8];
    // The file holds 3 bytes. A strict stream throws when a read returns fewer bytes than were
    // asked for.
    EXPECT_EQ(MessageOf([&] { reader.Read(buffer, 8); }), "Read less than expected");
    reader.SetStrict(false);
    reader.SetPosition(1);
    // With strict mode off, a short read returns the count it got. From position 1, only 2 of the
    // 3 bytes remain.
    EXPECT_EQ(reader.Read(buffer, 8), 2);
    // Writing through a descriptor opened read-only reports the system's bad-descriptor text.
    EXPECT_EQ(MessageOf([&] { WriteAll(reader, "x"); }), "Error writing to stream - Bad file descriptor");
    EXPECT_EQ(MessageOf([&] { reader.SetPosition(-1); }), "Error moving file pointer - Invalid argument");
    EXPECT_EQ(MessageOf([&] { reader.Truncate(); }),
              "Error truncating file \"" + path + "\" - Invalid argument");

    F writer(path, F::fmWrite);
    EXPECT_EQ(MessageOf([&] { writer.Read(buffer, 1); }), "Error reading from stream - Bad file descriptor");
    // Wrapping an invalid descriptor fails at construction.
    EXPECT_THROW(F(-1), EInOutError);
}

TEST_F(FileStreamTest, DeleteClosesAndRemovesTheFile)
{
    const std::string path = PathOf("c.bin");
    F file(path, F::fmWrite | F::fmCreate);
    // Delete both closes the handle and removes the path. If the path is already gone, the failed
    // removal is reported together with the file name.
    file.Delete();
    EXPECT_FALSE(fs::exists(path));

    F again(path, F::fmWrite | F::fmCreate);
    fs::remove(path);
    EXPECT_EQ(MessageOf([&] { again.Delete(); }),
              "Error deleting \"" + path + "\" - No such file or directory");
}

TEST_F(FileStreamTest, WrapsAnOpenHandle)
{
    const std::string path = PathOf("d.bin");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The stream adopts the open descriptor and reports read and write access for it.
    F file(fd);
    EXPECT_TRUE(file.CanRead() && file.CanWrite());
    WriteAll(file, "handle");
    EXPECT_EQ(ReadAll(file), "handle");
}

TEST_F(FileStreamTest, BufferedFileRoundTripReplacesTheFile)
{
    const std::string path = PathOf("e.bin");
    const std::string data = Pattern(200000);
    // Writing the data twice checks that reopening for output replaces the file rather than
    // appending: the final contents equal a single copy of the data.
    for (int round = 0; round < 2; ++round) {
        auto out = OpenBufferedFile(path, true);
        // Chunks of 777 bytes do not divide 200000 evenly, so writes land at varied offsets. The
        // last chunk is 200000 - 257 × 777 = 311 bytes.
        for (size_t at = 0; at < data.size(); at += 777)
            out->Write(data.data() + at, static_cast<int32_t>(std::min<size_t>(777, data.size() - at)));
    }
    EXPECT_EQ(Contents(path), data);

    auto in = OpenBufferedFile(path, false);
    EXPECT_FALSE(in->CanWrite());
    std::string back(data.size(), '\0');
    // A small read is followed by one covering the remaining 199900 bytes. After that, EndOfData
    // is true and reading one more byte throws.
    in->Read(back.data(), 100);
    in->Read(back.data() + 100, static_cast<int32_t>(data.size()) - 100);
    EXPECT_EQ(back, data);
    EXPECT_TRUE(in->EndOfData());
    char c;
    EXPECT_EQ(MessageOf([&] { in->Read(&c, 1); }), "Read less than expected");

    // Opening a missing file for reading reports the same message as TFileStream does.
    EXPECT_EQ(MessageOf([&] { OpenBufferedFile(PathOf("none"), false); }),
              "Error opening \"" + PathOf("none") + "\" - No such file or directory");
}

}  // namespace
}  // namespace quillary
