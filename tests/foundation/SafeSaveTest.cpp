/*
 * Runs SaveFileSafely against real files in a scratch folder; it hands the writer callback a
 * stream and then puts the result at the given path. The fixture creates the folder with mkdtemp
 * and opens it to every user. TearDown gives subfolders full permissions again so remove_all can
 * delete what locked folders hold. The tests check that links are followed to their target, that a
 * replaced file keeps its mode, owner and extended attributes, and that saving writes in place
 * where the folder forbids replacement. They also check that a failing or killed writer leaves the
 * old contents and no extra entry.
 */
#include "foundation/Exception.h"
#include "foundation/SafeSave.h"
#include "OrdinaryUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quillary {
namespace {

namespace fs = std::filesystem;
using test::OrdinaryUserScope;

class SafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillary-save-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so on success the buffer holds the created
        // folder's name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Open to the ordinary user that some tests act as.
        ::chmod(dir.c_str(), 0777);
    }
    void TearDown() override {
        std::error_code ignored;
        // Folders set to 0555 by some tests would otherwise block removal of their contents.
        for (const auto& entry : fs::directory_iterator(dir, ignored))
            if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::all, ignored);
        fs::remove_all(dir, ignored);
    }

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    static void Save(const std::string& path, const std::string& text) {
        // Only the text is written here; opening and final placement belong to SaveFileSafely.
        SaveFileSafely(path, [&](TBaseStream& stream) { stream.Write(text.data(), int32_t(text.size())); });
    }
    static void Put(const std::string& path, const std::string& text, mode_t mode) {
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static struct stat StatOf(const std::string& path) {
        struct stat info {};
        // lstat reports a link itself, not its target, so the S_ISLNK checks work.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }
    // Names in the folder, so that a left-over temporary file shows.
    std::size_t Entries(const fs::path& folder) const {
        return std::size_t(std::distance(fs::directory_iterator(folder), {}));
    }
    static std::string MessageOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EInOutError& e) {
            // Only EInOutError is caught; any other exception fails the test.
            return e.what();
        }
        return "no failure";
    }

    fs::path dir;
};

TEST_F(SafeSaveTest, FollowsSymbolicLinksToTheFileTheyName) {
    fs::create_directory(dir / "real");
    struct Case {
        const char* link;
        std::string target;  // as stored in the link
        const char* file;    // the file that must get the contents
    };
    // Links are saved through in this order, and the chain case writes through the relative link.
    // So b.qyd is written twice, and the chain text is the one expected.
    const Case cases[] = {
        {"absolute", PathOf("real/a.qyd"), "real/a.qyd"},
        {"relative", "real/b.qyd", "real/b.qyd"},
        {"chain", "relative", "real/b.qyd"},            // a link to a link
        {"dangling", "real/new.qyd", "real/new.qyd"},  // creates the file it names
    };
    Put(PathOf("real/a.qyd"), "old a", 0644);
    Put(PathOf("real/b.qyd"), "old b", 0644);
    for (const Case& c : cases) fs::create_symlink(c.target, dir / c.link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        Save(PathOf(c.link), std::string("new through ") + c.link);
        // The link itself is still a link; only its target changed.
        EXPECT_TRUE(S_ISLNK(StatOf(PathOf(c.link)).st_mode));
        EXPECT_EQ(Contents(PathOf(c.file)), std::string("new through ") + c.link);
    }
    // The folder holds a.qyd, b.qyd and the new.qyd created through the dangling link, and no
    // temporary file.
    EXPECT_EQ(Entries(dir / "real"), 3u);

    // A link naming itself ends in the system's too-many-links error, reported with the path as
    // given.
    fs::create_symlink("loop", dir / "loop");
    EXPECT_EQ(MessageOf([&] { Save(PathOf("loop"), "x"); }),
              "Error opening \"" + PathOf("loop") + "\" - Too many levels of symbolic links");
}

TEST_F(SafeSaveTest, KeepsModeAndOwnerOfTheReplacedFile) {
    const std::string path = PathOf("doc.qyd");
    Put(path, "old", 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only root can give the file to another owner; otherwise the current user stays the
        // owner.
        ASSERT_EQ(::chown(path.c_str(), OrdinaryUserScope::Nobody, OrdinaryUserScope::Nobody), 0);
    }
    const struct stat before = StatOf(path);

    Save(path, "new");
    const struct stat after = StatOf(path);
    EXPECT_EQ(Contents(path), "new");
    // A different inode shows the file was replaced, and the checks below show its mode, user and
    // group were carried over.
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not overwritten
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);

    const mode_t mask = ::umask(022);
    Save(PathOf("fresh.qyd"), "new");
    ::umask(mask);
    // With umask 022 a new file gets 0644, which is 0666 with the mask applied.
    EXPECT_EQ(StatOf(PathOf("fresh.qyd")).st_mode & 07777, 0644u);
}

TEST_F(SafeSaveTest, RefusesAFileTheUserMayNotWrite) {
    const std::string path = PathOf("read-only.qyd");
    Put(path, "keep me", 0444);
    // Root may write anything, as with every other tool; an ordinary user may not.
    OrdinaryUserScope user;
    // The refusal happens at open, so the old text stays and no temporary file appears.
    EXPECT_EQ(MessageOf([&] { Save(path, "lost"); }), "Error opening \"" + path + "\" - Permission denied");
    EXPECT_EQ(Contents(path), "keep me");
    EXPECT_EQ(Entries(dir), 1u);
}

TEST_F(SafeSaveTest, WritesInPlaceWhenOnlyTheFileIsWritable) {
    fs::create_directory(dir / "locked");
    const std::string path = PathOf("locked/doc.qyd");
    Put(path, "a longer old text", 0666);
    const ino_t inode = StatOf(path).st_ino;
    ::chmod((dir / "locked").c_str(), 0555);

    // With the folder at 0555, no file can be created in it, so the save has to write into the
    // existing file.
    OrdinaryUserScope user;
    Save(path, "new text");
    EXPECT_EQ(Contents(path), "new text");
    // The inode is the same, and the shorter text fully replaced the longer one, so the file was
    // truncated as well as written.
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(Entries(dir / "locked"), 1u);

    // A writer that fails leaves the file as it was.
    EXPECT_THROW(SaveFileSafely(path, [](TBaseStream& stream) {
        stream.Write("partial", 7);
        throw EInOutError("writer failed");
    }), EInOutError);
    // Even when writing in place, the partial bytes of a failed writer do not show in the file.
    EXPECT_EQ(Contents(path), "new text");

    // A new file cannot be made there; the message names the folder.
    EXPECT_EQ(MessageOf([&] { Save(PathOf("locked/other.qyd"), "x"); }),
              "Cannot create a file in the folder \"" + PathOf("locked") + "\" - Permission denied");
}

TEST_F(SafeSaveTest, WritesInPlaceWhereOnlyTheOwnerMayReplaceTheFile) {
    fs::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 01777);
    // The sticky bit lets only the owner replace the file, so the ordinary user's save has to
    // write in place.
    const std::string path = PathOf("shared/doc.qyd");
    Put(path, "old text", 0666);
    const struct stat before = StatOf(path);

    OrdinaryUserScope user;
    Save(path, "new text");
    EXPECT_EQ(Contents(path), "new text");
    // The original owner remains, which shows that no new file took its place.
    EXPECT_EQ(StatOf(path).st_uid, before.st_uid);
    EXPECT_EQ(Entries(dir / "shared"), 1u);
}

TEST_F(SafeSaveTest, AFailingWriterKeepsTheOldFileAndLeavesNoTrace) {
    const std::string path = PathOf("doc.qyd");
    Put(path, "old", 0644);
    EXPECT_THROW(SaveFileSafely(path, [](TBaseStream& stream) {
        stream.Write(std::string(100000, 'x').data(), 100000);
        throw EInOutError("writer failed");
    }), EInOutError);
    EXPECT_EQ(Contents(path), "old");
    // After a 100000-byte write followed by an exception, the old contents and a single entry
    // remain.
    EXPECT_EQ(Entries(dir), 1u);
}

TEST_F(SafeSaveTest, ASaveKilledWhileWritingLeavesNothingBehind) {
    const std::string path = PathOf("doc.qyd");
    Put(path, "old", 0644);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveFileSafely(path, [](TBaseStream& stream) {
            stream.Write(std::string(100000, 'x').data(), 100000);
            // Calling _exit after the flush skips unwinding and destructors, so no cleanup inside
            // SaveFileSafely runs.
            stream.Flush();
            ::_exit(0);  // as if killed in the middle
        });
        ::_exit(1);
    }
    // The parent waits for the child before checking that the old file, and only it, remains.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Entries(dir), 1u);
}

TEST_F(SafeSaveTest, KeepsExtendedAttributesOfTheReplacedFile) {
    const std::string path = PathOf("doc.qyd");
    Put(path, "old", 0644);
    // Some file systems reject user attributes, and the test is skipped there.
    if (::setxattr(path.c_str(), "user.quillary.test", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    Save(path, "new");
    EXPECT_EQ(Contents(path), "new");
    char value[16] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.quillary.test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
}

TEST_F(SafeSaveTest, WritesToAPipeDirectly) {
    const std::string path = PathOf("pipe");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own
    // thread.
    std::thread reader([&] { received = Contents(path); });
    Save(path, "through the pipe");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    // The path is still a FIFO, so it was written to, not replaced.
    EXPECT_TRUE(S_ISFIFO(StatOf(path).st_mode));
    EXPECT_EQ(Entries(dir), 1u);
}

}  // namespace
}  // namespace quillary
