/*
 * Tests both setup stores behind TProgramSetup. The ini store keeps one name=value line per
 * setting. The typed store keeps typed values in sections named by key paths, inside one file.
 * BothStores runs shared behaviour against both, and the later fixtures pin each store's file
 * format and its handling of damaged, huge, unreadable or pipe files, concurrent writers and
 * grouped updates. The ini store writes its file only when saved or released, while the typed
 * store writes on each change outside a group. Tests therefore check what reached the disk by
 * reopening or through a second instance.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <numeric>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "services/Placement.h"
#include "services/ProgramSetupIni.h"
#include "services/ProgramSetupRegistry.h"
#include "OrdinaryUser.h"

namespace quillary {
namespace {

// Gives empty bytes both for a missing file and for one that cannot be read.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open marks the test failed and writes nothing.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Holds 256 bytes, 0 to 255 in order, each at its own index.
std::vector<std::uint8_t> AllByteValues() {
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// Both stores must behave alike for everything a caller does; the fixture opens either
// kind on a file in a fresh folder and can reopen it as the next run of the program would.
struct StoreKind {
    const char* name;
    const char* file;  // within the folder
    // Builds a new store over its file inside the given folder; used for the first open and for
    // every reopen.
    std::function<std::unique_ptr<TProgramSetup>(const QString& folder)> open;
};

class BothStores : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        store_ = GetParam().open(folder_.path());
    }
    void Reopen() {
        // The old store is destroyed before the new one opens, so whatever it writes on release is
        // on disk when the new one reads.
        store_.reset();
        store_ = GetParam().open(folder_.path());
    }

    QTemporaryDir folder_;
    std::unique_ptr<TProgramSetup> store_;
};

TEST_P(BothStores, EveryTypeSurvivesTheNextRun) {
    // Every byte from 1 to 255 except CR and LF, since the ini store turns line breaks into
    // spaces.
    const std::string allTextBytes = [] {
        std::string text;
        for (int byte = 1; byte < 256; ++byte)
            if (byte != '\r' && byte != '\n') text += char(byte);
        return text;
    }();
    const std::vector<std::uint8_t> allBytes = AllByteValues();
    const double floats[] = {1.5, -0.1, 1e-300, 2520.0, HUGE_VAL};
    // The 32-bit extremes must survive the text form as well.
    const std::int32_t integers[] = {INT32_MIN, -1, 0, 2520, INT32_MAX};

    store_->WriteString("Language", "0409_English");
    store_->WriteString("Path", allTextBytes);
    for (size_t i = 0; i < std::size(floats); ++i) store_->WriteFloat("F" + std::to_string(i), floats[i]);
    for (size_t i = 0; i < std::size(integers); ++i) store_->WriteInteger("I" + std::to_string(i), integers[i]);
    store_->WriteBool("ShowGrid", true);
    store_->WriteBool("ShowMargins", false);
    store_->WriteBinary("Blob", allBytes);
    Reopen();

    EXPECT_EQ(store_->ReadString("Language"), "0409_English");
    EXPECT_EQ(store_->ReadString("Path"), allTextBytes);
    for (size_t i = 0; i < std::size(floats); ++i) EXPECT_EQ(store_->ReadFloat("F" + std::to_string(i)), floats[i]);
    for (size_t i = 0; i < std::size(integers); ++i)
        EXPECT_EQ(store_->ReadInteger("I" + std::to_string(i)), integers[i]);
    EXPECT_EQ(store_->ReadBool("ShowGrid"), true);
    EXPECT_EQ(store_->ReadBool("ShowMargins"), false);
    std::vector<std::uint8_t> buffer(300);
    // Returns the stored length, 256, and fills only that much of the 300-byte buffer.
    ASSERT_EQ(store_->ReadBinary("Blob", buffer), 256u);
    buffer.resize(256);
    EXPECT_EQ(buffer, allBytes);
}

TEST_P(BothStores, NamesAreCaseInsensitiveAndDeletedValuesAreGone) {
    store_->WriteInteger("GridX", 100);
    // The same name in another case overwrites the value instead of adding a second one.
    store_->WriteInteger("GRIDX", 200);
    EXPECT_EQ(store_->ReadInteger("gridx"), 200);
    EXPECT_TRUE(store_->ValueExists("Gridx"));

    store_->DeleteValue("gridX");
    Reopen();
    EXPECT_FALSE(store_->ValueExists("GridX"));
    // Once deleted, the Def form and ReadSetting fall back to defaults; ReadSetting supplies each
    // setting's own, such as 2520 for GridX.
    EXPECT_EQ(store_->ReadIntegerDef("GridX", 2520), 2520);
    EXPECT_EQ(store_->ReadSetting(settings::GridX), 2520);
    EXPECT_EQ(store_->ReadSetting(settings::Language), "0409_English");
    EXPECT_EQ(store_->ReadSetting(settings::PrintScaling), 1.0);
    // A missing value with an empty buffer gives 0.
    EXPECT_EQ(store_->ReadBinary("GridX", std::span<std::uint8_t>()), 0u);
}

TEST_P(BothStores, OrFailNamesTheStoreAndTheValue) {
    store_->WriteString("Language", "0407_Deutsch");
    EXPECT_EQ(store_->ReadStringOrFail("Language"), "0407_Deutsch");
    try {
        store_->ReadIntegerOrFail("Zoom");
        FAIL() << "no exception";
    } catch (const ESetupValueNotFound& e) {
        // The message joins the store's class name, a fixed phrase and the value's name.
        EXPECT_EQ(e.message(), std::string(store_->ClassName()) + ": Value not found: Zoom");
    }
    EXPECT_THROW(store_->ReadBoolOrFail("ShowGrid"), ESetupValueNotFound);
    EXPECT_THROW(store_->ReadStringOrFail("Missing"), ESetupValueNotFound);
}

TEST_P(BothStores, APipeAtTheStorePathNeitherHoldsUpTheStartNorIsWritten) {
    store_.reset();
    const QString path = folder_.filePath(GetParam().file);
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Opening a named pipe for reading blocks until a writer appears, which makes it a test of
    // whether opening a store can hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // In a child, so that a reader waiting for a writer ends with the alarm.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);
        auto store = GetParam().open(folder_.path());
        const bool present = store->ValueExists("GridX");
        try {
            store->WriteInteger("GridX", 5);  // refused by one store, held by the other
        } catch (const std::exception&) {
        }
        store.reset();
        ::_exit(present ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "held up by the pipe";
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    // The pipe must still be a pipe: neither store replaced it with a regular file.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, BothStores,
    ::testing::Values(
        StoreKind{"Ini", "Quillary.ini",
                  [](const QString& folder) -> std::unique_ptr<TProgramSetup> {
                      return std::make_unique<TProgramSetupIni>(folder + "/Quillary.ini");
                  }},
        StoreKind{"Registry", "Oxvane/Quillary.reg",
                  [](const QString& folder) -> std::unique_ptr<TProgramSetup> {
                      // The typed store gets the key path, write access and its file under the
                      // folder.
                      return std::make_unique<TProgramSetupRegistry>("Software\\Oxvane\\Quillary", false,
                                                                     folder + "/Oxvane/Quillary.reg");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- ini store ----

class IniStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QString Path() const { return folder_.filePath("Quillary.ini"); }
    QTemporaryDir folder_;
};

// Lines appear in write order: the integer in decimal, the float in the setup float form, true as
// 1 and the binary data escaped. The file is written when the store is released at the end of the
// block.
TEST_F(IniStore, WritesItsOwnLineForms) {
    {
        TProgramSetupIni ini(Path());
        ini.WriteInteger("Zoom", -100);
        ini.WriteFloat("PrintScaling", 1.5);
        ini.WriteBool("ShowGrid", true);
        ini.WriteBinary("Blob", std::vector<std::uint8_t>{0, 31, 32, '\\', 'A', 200});
        ini.WriteString("Language", "0409_English");
    }
    EXPECT_EQ(ReadFile(Path()), QByteArray("Zoom=-100\n"
                                           "PrintScaling=1.50000000000000E+0000\n"
                                           "ShowGrid=1\n"
                                           "Blob=\\A\\` \\\x9D"
                                           "A\xC8\n"
                                           "Language=0409_English\n"));
}

TEST_F(IniStore, EmptyStringRemovesTheLine) {
    WriteFile(Path(), "Language=0407_Deutsch\nZoom=100\n");
    {
        TProgramSetupIni ini(Path());
        // An empty string deletes the name, so ReadSetting returns the default.
        ini.WriteString("Language", "");
        EXPECT_FALSE(ini.ValueExists("Language"));
        EXPECT_EQ(ini.ReadSetting(settings::Language), "0409_English");
    }
    EXPECT_EQ(ReadFile(Path()), QByteArray("Zoom=100\n"));
}

TEST_F(IniStore, AnythingButZeroIsTrue) {
    // Only the text 0 reads as false; any word reads as true, and a missing name gives no value.
    WriteFile(Path(), "A=yes\nB=0\nC=1\nD=false\n");
    TProgramSetupIni ini(Path());
    EXPECT_EQ(ini.ReadBool("A"), true);
    EXPECT_EQ(ini.ReadBool("B"), false);
    EXPECT_EQ(ini.ReadBool("C"), true);
    EXPECT_EQ(ini.ReadBool("D"), true);
    EXPECT_EQ(ini.ReadBool("E"), std::nullopt);
}

TEST_F(IniStore, ALineBreakCannotStartAnotherSetting) {
    {
        TProgramSetupIni ini(Path());
        // CR, LF and CRLF each become one space, so "\r\n" yields a single space and the embedded
        // Zoom=400 stays inside the value.
        ini.WriteString("RecentFileList", "a.qyd\nZoom=400\r\nb\rc");
        EXPECT_FALSE(ini.ValueExists("Zoom"));
    }
    TProgramSetupIni ini(Path());
    EXPECT_EQ(ini.Lines().size(), 1u);
    EXPECT_EQ(ini.ReadString("RecentFileList"), "a.qyd Zoom=400 b c");
    EXPECT_FALSE(ini.ValueExists("Zoom"));
}

TEST_F(IniStore, ValuesThatDoNotConvertAreMissing) {
    // Blanks around an integer are allowed. 99999999999 exceeds 32 bits and "+-5" and "1.5.1" do
    // not parse, so those read as absent. ReadString still returns the raw text.
    WriteFile(Path(), "GridX=abc\nGridY= 2520 \nZoom=99999999999\nUndoHistory=+-5\nPrintScaling=1.5.1\n");
    TProgramSetupIni ini(Path());
    EXPECT_EQ(ini.ReadSetting(settings::GridX), 2520);
    EXPECT_EQ(ini.ReadInteger("GridX"), std::nullopt);
    EXPECT_EQ(ini.ReadInteger("GridY"), 2520);
    EXPECT_EQ(ini.ReadInteger("Zoom"), std::nullopt);
    EXPECT_EQ(ini.ReadInteger("UndoHistory"), std::nullopt);
    EXPECT_EQ(ini.ReadFloat("PrintScaling"), std::nullopt);
    EXPECT_EQ(ini.ReadString("GridX"), "abc");
}

TEST_F(IniStore, BinaryReadsAreBoundedByTheBuffer) {
    const std::vector<std::uint8_t> allBytes = AllByteValues();
    const std::string escaped = EscapeSetupBinary(allBytes);
    // The escaped form holds no control bytes, so it cannot break a line.
    for (char c : escaped) EXPECT_GE(std::uint8_t(c), 32u);

    std::uint8_t small[10];
    // Decoding stops when the buffer is full and returns the count written, 10, not the full
    // length.
    EXPECT_EQ(UnescapeSetupBinary(escaped, small), 10u);
    EXPECT_EQ(small[9], 9);

    // A lone backslash at the end, or one before a byte no writer escapes, ends the data.
    std::uint8_t buffer[16];
    // Decoding keeps the bytes read before the bad escape.
    EXPECT_EQ(UnescapeSetupBinary("ab\\", buffer), 2u);
    EXPECT_EQ(UnescapeSetupBinary("ab\\zcd", buffer), 2u);
    EXPECT_EQ(UnescapeSetupBinary("\\A\\`", buffer), 2u);
    EXPECT_EQ(buffer[1], 31);
}

TEST_F(IniStore, BadFilesAreReadAsFarAsSoundAndWrittenBackWhole) {
    // A byte-order mark before the first name is skipped for reading and kept.
    static const char head[] = "\xEF\xBB\xBFLanguage=0407\n\x00\xff=\x01\r\r\n[Section]\n;comment\n=no name\nZoom=150\r\nGrid";
    QByteArray garbage(head, sizeof head - 1);
    garbage.append(QByteArray(3000, '\x7f'));
    WriteFile(Path(), garbage);
    {
        // Names match without regard to case, even among lines the store cannot use.
        TProgramSetupIni ini(Path());
        EXPECT_EQ(ini.ReadInteger("zoom"), 150);
        EXPECT_EQ(ini.ReadString("Language"), "0407");
        ini.WriteInteger("GridX", 7);
    }
    EXPECT_TRUE(ReadFile(Path()).startsWith("\xEF\xBB\xBFLanguage=0407\n"));
    TProgramSetupIni again(Path());
    EXPECT_EQ(again.ReadInteger("Zoom"), 150);
    EXPECT_EQ(again.ReadInteger("GridX"), 7);
    // Nine lines: the eight read, counting the empty one and the unterminated junk line, plus
    // GridX.
    EXPECT_EQ(again.Lines().size(), 9u);  // the empty line between CR and CRLF is kept
}

TEST_F(IniStore, FirstLineOfANameCountsAndWritingDropsCopies) {
    WriteFile(Path(), "Zoom=1\nGridX=7\nzoom=2\nZOOM=3\n");
    TProgramSetupIni ini(Path());
    EXPECT_EQ(ini.ReadInteger("Zoom"), 1);
    ini.WriteInteger("Zoom", 5);
    // The first copy is replaced in place and the later copies, in any case, are removed. GridX
    // keeps its place.
    EXPECT_EQ(ini.Lines(), (std::vector<std::string>{"Zoom=5", "GridX=7"}));
}

TEST_F(IniStore, HugeFileIsReadUpToTheLastWholeLineAndNeverWrittenOver) {
    QByteArray bytes("Zoom=150\n");
    // MaxFileSize bytes of x after the first line push GridX past the read limit.
    bytes.append(QByteArray(TProgramSetupIni::MaxFileSize, 'x'));
    bytes.append("\nGridX=1\n");
    WriteFile(Path(), bytes);
    {
        TProgramSetupIni ini(Path());
        EXPECT_EQ(ini.ReadInteger("Zoom"), 150);
        EXPECT_FALSE(ini.ValueExists("GridX"));
        EXPECT_EQ(ini.Lines().size(), 1u);
        ini.WriteInteger("Zoom", 200);
        // Save refuses, so the file keeps its bytes even though Zoom changed in memory.
        EXPECT_FALSE(ini.Save());
    }
    EXPECT_EQ(ReadFile(Path()), bytes);
}

TEST_F(IniStore, ValuesTooLargeForTheFileAreRefused) {
    TProgramSetupIni ini(Path());
    ini.WriteInteger("Zoom", 150);
    // A single value as large as the whole limit cannot fit beside the existing line.
    const std::vector<std::uint8_t> large(TProgramSetupIni::MaxFileSize, 'x');
    try {
        ini.WriteBinary("Blob", large);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Failed to set data for 'Blob'");
    }
    EXPECT_FALSE(ini.ValueExists("Blob"));
    EXPECT_TRUE(ini.Save());
    // The refused write leaves nothing behind, and the rest saves normally.
    EXPECT_EQ(ReadFile(Path()), QByteArray("Zoom=150\n"));
}

TEST_F(IniStore, PresentEmptyFileIsChosenAndWrittenAtExit) {
    WriteFile(Path(), "");
    // The ini store is chosen because its file exists in the folder, even though it is empty. The
    // registry file path is then never created.
    ChooseProgramSetup(folder_.path(), folder_.filePath("unused.reg"));
    EXPECT_STREQ(ProgramSetup().ClassName(), "TProgramSetupIni");
    EXPECT_EQ(ProgramSetup().ReadSetting(settings::Antialiasing), true);
    ProgramSetup().WriteInteger("TreeWidth", 121);
    // The ini store writes only on release, so the file is still empty here.
    EXPECT_EQ(ReadFile(Path()), QByteArray());
    FreeProgramSetup();
    EXPECT_EQ(ReadFile(Path()), QByteArray("TreeWidth=121\n"));
    EXPECT_FALSE(QFile::exists(folder_.filePath("unused.reg")));

    QFile::remove(Path());
    // With no ini file present, the typed store is chosen.
    ChooseProgramSetup(folder_.path(), folder_.filePath("Quillary.reg"));
    EXPECT_STREQ(ProgramSetup().ClassName(), "TProgramSetupRegistry");
    FreeProgramSetup();
}

// ---- typed store ----

class TypedStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QString Path() const { return folder_.filePath("Oxvane/Quillary.reg"); }
    // Opens the program key with write access unless told otherwise.
    TProgramSetupRegistry Open(std::string_view key = settings::ProgramKey, bool readOnly = false) const {
        return TProgramSetupRegistry(key, readOnly, Path());
    }
    QTemporaryDir folder_;
};

TEST_F(TypedStore, AValueOfAnotherTypeIsNotPresent) {
    auto store = Open();
    // Each name is written with a type other than the one later read.
    store.WriteString("GridX", "100");
    store.WriteInteger("Language", 409);
    store.WriteBinary("PrintScaling", std::vector<std::uint8_t>{1, 2, 3, 4});
    store.WriteInteger("ShowGrid", 5);
    store.WriteFloat("Zoom", 100.0);

    EXPECT_EQ(store.ReadInteger("GridX"), std::nullopt);
    // A value of the wrong type reads as absent, so ReadSetting returns the default.
    EXPECT_EQ(store.ReadSetting(settings::GridX), 2520);
    EXPECT_EQ(store.ReadBool("GridX"), std::nullopt);
    EXPECT_EQ(store.ReadString("Language"), std::nullopt);
    EXPECT_EQ(store.ReadFloat("PrintScaling"), std::nullopt);
    EXPECT_EQ(store.ReadSetting(settings::PrintScaling), 1.0);
    // ReadBool accepts an integer, and 5 counts as true. A float does not read as an integer.
    EXPECT_EQ(store.ReadBool("ShowGrid"), true);
    EXPECT_EQ(store.ReadInteger("Zoom"), std::nullopt);
    EXPECT_EQ(store.ReadFloat("Zoom"), 100.0);

    // Binary reads: only binary data that fits.
    std::uint8_t buffer[8];
    EXPECT_EQ(store.ReadBinary("GridX", buffer), 0u);
    // A buffer too small gets nothing rather than a truncated copy, and non-binary values give 0.
    EXPECT_EQ(store.ReadBinary("PrintScaling", std::span(buffer, 3)), 0u);
    EXPECT_EQ(store.ReadBinary("PrintScaling", buffer), 4u);
    // ValueExists ignores the type.
    EXPECT_TRUE(store.ValueExists("GridX"));
}

TEST_F(TypedStore, KeyPathsAreSeparateSections) {
    auto program = Open();
    // Key paths match without regard to case, so this lowercase path names the same section as
    // settings::RastermoorKey.
    auto editor = Open("software\\oxvane\\RASTERMOOR");
    program.WriteString("RastermoorPath", "wrong");
    editor.WriteString("RastermoorPath", "/opt/rastermoor");
    // Each section keeps its own copy of the same name.
    EXPECT_EQ(Open(settings::RastermoorKey).ReadString("rastermoorpath"), "/opt/rastermoor");
    EXPECT_EQ(program.ReadString("RastermoorPath"), "wrong");
}

// Two instances over one file each take in the other's changes before writing, so neither
// overwrites the other.
TEST_F(TypedStore, TwoStoresWrittenAlternatelyLoseNothing) {
    auto first = Open();
    auto second = Open();
    for (int i = 0; i < 10; ++i) {
        first.WriteInteger("First" + std::to_string(i), i);
        second.WriteInteger("Second" + std::to_string(i), -i);
        // A read sees the other instance's write at once.
        EXPECT_EQ(first.ReadInteger("Second" + std::to_string(i)), -i);
    }
    // A deletion by one instance is seen by the other.
    first.DeleteValue("Second0");
    second.WriteString("Language", "0407_Deutsch");
    auto third = Open();
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(third.ReadInteger("First" + std::to_string(i)), i);
        EXPECT_EQ(third.ReadInteger("Second" + std::to_string(i)), -i);
    }
    EXPECT_FALSE(second.ValueExists("Second0"));
    EXPECT_EQ(first.ReadString("Language"), "0407_Deutsch");
}

TEST_F(TypedStore, GroupedWritesAreWrittenTogether) {
    auto store = Open();
    auto other = Open();
    store.WriteInteger("Zoom", 100);
    {
        // TSetupUpdate starts a group. Its writes and deletes are visible to this instance but
        // reach the file only on Commit.
        TSetupUpdate update(store);
        store.WriteInteger("GridX", 10);
        store.DeleteValue("Zoom");
        store.BeginUpdate();  // nested groups end with the outermost
        store.WriteString("Language", "0407_Deutsch");
        store.EndUpdate();
        EXPECT_EQ(store.ReadInteger("GridX"), 10);
        EXPECT_FALSE(store.ValueExists("Zoom"));
        // The other instance still sees the file as it was before the group.
        EXPECT_FALSE(other.ValueExists("GridX"));
        EXPECT_EQ(other.ReadInteger("Zoom"), 100);
        update.Commit();
    }
    EXPECT_EQ(other.ReadInteger("GridX"), 10);
    EXPECT_EQ(other.ReadString("Language"), "0407_Deutsch");
    EXPECT_FALSE(other.ValueExists("Zoom"));

    // A group that cannot be written loses its values quietly unless committed.
    auto readOnly = Open(settings::ProgramKey, true);
    { TSetupUpdate update(readOnly); }
    // The store is created before "file" exists as a regular file, so its folder can never be
    // made.
    auto blocked = TProgramSetupRegistry(settings::ProgramKey, false, folder_.filePath("file/below/a/file.reg"));
    QFile(folder_.filePath("file")).open(QIODevice::WriteOnly);
    {
        TSetupUpdate update(blocked);
        // A group ended without Commit drops the failed write quietly.
        blocked.WriteInteger("Zoom", 1);
    }
    TSetupUpdate update(blocked);
    blocked.WriteInteger("Zoom", 1);
    // Commit reports the same failure as an exception.
    EXPECT_THROW(update.Commit(), Exception);
}

// Four forked processes each write 25 distinct names at once through their own store. All 100
// values must be found afterwards.
TEST_F(TypedStore, RunningCopiesWritingAtOnceLoseNothing) {
    constexpr int Copies = 4;
    constexpr int Writes = 25;
    std::vector<pid_t> children;
    for (int copy = 0; copy < Copies; ++copy) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto store = Open();
            for (int i = 0; i < Writes; ++i)
                store.WriteInteger("C" + std::to_string(copy) + "_" + std::to_string(i), i);
            // _exit leaves the child without running the framework's teardown.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = Open();
    for (int copy = 0; copy < Copies; ++copy)
        for (int i = 0; i < Writes; ++i)
            EXPECT_EQ(store.ReadInteger("C" + std::to_string(copy) + "_" + std::to_string(i)), i);
}

TEST_F(TypedStore, ReadOnlyStoreRefusesWrites) {
    Open().WriteInteger("Zoom", 100);
    auto store = Open(settings::ProgramKey, true);
    EXPECT_EQ(store.ReadInteger("Zoom"), 100);
    try {
        store.WriteInteger("Zoom", 200);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The refused write throws and the stored value stays.
        EXPECT_EQ(e.message(), "Failed to set data for 'Zoom'");
    }
    EXPECT_EQ(store.ReadInteger("Zoom"), 100);
}

TEST_F(TypedStore, ControlBytesAndSeparatorsStayInsideTheirLine) {
    // The key and the names carry line breaks, brackets, '=', '#' and '%', and each must still
    // stay within its own line of the file.
    auto store = Open("Key]\n[Other");
    store.WriteString("Name=\n[x]", "line\nNAME2=int:5\r\n%41");
    store.WriteBinary("#comment", std::vector<std::uint8_t>{'\n', 0});
    auto again = Open("key]\n[other");
    EXPECT_EQ(again.ReadString("name=\n[X]"), "line\nNAME2=int:5\r\n%41");
    // The NAME2 line inside the string value must not become a value of its own.
    EXPECT_FALSE(again.ValueExists("NAME2"));
    std::uint8_t buffer[2];
    EXPECT_EQ(again.ReadBinary("#Comment", buffer), 2u);
    EXPECT_EQ(ReadFile(Path()).count('\n'), 4);  // header, section, two values
}

TEST_F(TypedStore, BadFilesAreReadAsFarAsSoundAndKeptWhenWritten) {
    QDir().mkpath(QFileInfo(Path()).absolutePath());
    QByteArray bytes = "\xEF\xBB\xBF"  // a byte-order mark, skipped
                       "[Software\\Oxvane\\Quillary]\n"
                       "Zoom=int:150\n"
                       "GridX=int:99999999999\n"
                       "GridY=int:12abc\n"
                       "Blob=bin:0a0\n"
                       "Odd=bin:zz\n"
                       "Text=str:bad%4\n"
                       "Kind=float:1.5\n"
                       "NoValue\n"
                       "=str:no name\n"
                       "# a note by hand\r\n"
                       "\n"
                       "Language=str:0409_English\n"
                       "[Unclosed\n"
                       "Lost=int:1\n"
                       "[Software\\Oxvane\\Quillary]\n"
                       "Zoom=int:175\n"
                       "Antialiasing=int:0";  // cut off without a line break
    // The last line runs into a thousand NUL bytes before its break, so it cannot be read as a
    // value.
    bytes.append(QByteArray(1000, '\0'));
    bytes.append("\nShowGrid=int:1\n");
    WriteFile(Path(), bytes);

    auto store = Open();
    // The later Zoom, under a second header for the same section, wins over the first.
    EXPECT_EQ(store.ReadInteger("Zoom"), 175);
    EXPECT_EQ(store.ReadString("Language"), "0409_English");
    EXPECT_EQ(store.ReadBool("ShowGrid"), true);
    // Values that do not parse are absent. Lost belongs to the unclosed section, and
    // Antialiasing's line runs into the NUL bytes.
    for (const char* name : {"GridX", "GridY", "Blob", "Odd", "Text", "Kind", "NoValue", "Lost", "Antialiasing"})
        EXPECT_FALSE(store.ValueExists(name)) << name;

    // Every line not understood stays; the second header of a section joins the first.
    store.WriteInteger("UndoHistory", 5);
    // The second header's lines join the first section and the older Zoom line is dropped. The new
    // value goes at the end of the section, before the foreign one.
    QByteArray expected = "\xEF\xBB\xBF"
                          "[Software\\Oxvane\\Quillary]\n"
                          "Zoom=int:175\n"
                          "GridX=int:99999999999\n"
                          "GridY=int:12abc\n"
                          "Blob=bin:0a0\n"
                          "Odd=bin:zz\n"
                          "Text=str:bad%4\n"
                          "Kind=float:1.5\n"
                          "NoValue\n"
                          "=str:no name\n"
                          "# a note by hand\r\n"
                          "\n"
                          "Language=str:0409_English\n"
                          "Antialiasing=int:0";
    expected.append(QByteArray(1000, '\0'));
    expected.append("\nShowGrid=int:1\n"
                    "UndoHistory=int:5\n"
                    "[Unclosed\n"
                    "Lost=int:1\n");
    EXPECT_EQ(ReadFile(Path()), expected);
    // The rewritten file reads back with the new value.
    EXPECT_EQ(Open().ReadInteger("UndoHistory"), 5);
}

TEST(SetupStoreText, WrittenTextReadsBackAsItself) {
    for (std::string_view text : {"", "[A]\n", "\xEF\xBB\xBF", "[A]\nx=int:1\n[B\ny=int:2\n[a]\r\n\rz=str:%41\n", "# note"}) {
        SCOPED_TRACE(text);
        // One parse and serialise may normalise the text, but a second pass must change nothing.
        const std::string written = TSetupStoreData::Parse(text).Serialize();
        EXPECT_EQ(TSetupStoreData::Parse(written).Serialize(), written);
    }
}

TEST_F(TypedStore, HugeFileIsReadUpToTheLastWholeLineAndNeverWrittenOver) {
    QDir().mkpath(QFileInfo(Path()).absolutePath());
    // The Path value runs past the limit, so reading stops before its line.
    QByteArray bytes = "[Software\\Oxvane\\Quillary]\nZoom=int:150\nPath=str:";
    bytes.append(QByteArray(TProgramSetupRegistry::MaxFileSize, 'x'));
    bytes.append("\nGridX=int:1\n");
    WriteFile(Path(), bytes);
    auto store = Open();
    EXPECT_EQ(store.ReadInteger("Zoom"), 150);
    EXPECT_FALSE(store.ValueExists("Path"));
    EXPECT_FALSE(store.ValueExists("GridX"));
    // A file read only in part is never written: the write throws and the size stays the same.
    EXPECT_THROW(store.WriteInteger("Zoom", 200), Exception);
    EXPECT_EQ(QFileInfo(Path()).size(), bytes.size());
}

TEST_F(TypedStore, RefusesEmptyNamesAndValuesTooLargeForTheFile) {
    auto store = Open();
    store.WriteInteger("Zoom", 150);
    const QByteArray before = ReadFile(Path());
    struct Case {
        std::string name;
        size_t bytes;  // of binary data, stored as two hex digits each
    };
    const Case cases[] = {
        {"", 1},
        {"Whole", size_t(TProgramSetupRegistry::MaxFileSize) + 1},
        {"Hex", size_t(TProgramSetupRegistry::MaxFileSize) / 2},  // fits alone, not as text
    };
    // "Hex" holds MaxFileSize / 2 bytes, which fit as data, but two hex digits per byte plus the
    // name and section exceed the limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            store.WriteBinary(c.name, std::vector<std::uint8_t>(c.bytes, 7));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Failed to set data for '" + c.name + "'");
        }
        EXPECT_FALSE(store.ValueExists(c.name));
    }
    // Refused writes leave the file byte for byte as before.
    EXPECT_EQ(ReadFile(Path()), before);
}

// ---- both stores on files they cannot read ----

TEST(UnreadableStore, IsNeverWrittenOver) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString registryPath = folder.filePath("Quillary.reg");
    const QString iniPath = folder.filePath("Quillary.ini");
    const QByteArray registryBytes = "[Software\\Oxvane\\Quillary]\nZoom=int:150\n";
    const QByteArray iniBytes = "Zoom=150\n";
    WriteFile(registryPath, registryBytes);
    WriteFile(iniPath, iniBytes);
    // Writable but not readable, so that only the failed read can stop the write.
    for (const QString& path : {folder.path(), registryPath, iniPath})
        ::chmod(QFile::encodeName(path).constData(), path == folder.path() ? 0777 : 0222);
    {
        // File mode bits bind only a process without superuser rights, so the reads are made
        // inside this scope.
        test::OrdinaryUserScope user;
        TProgramSetupRegistry registry(settings::ProgramKey, false, registryPath);
        // A file that cannot be read counts as holding nothing.
        EXPECT_FALSE(registry.ValueExists("Zoom"));
        try {
            registry.WriteInteger("GridX", 1);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Failed to set data for 'GridX'");
        }
        TProgramSetupIni ini(iniPath);
        EXPECT_FALSE(ini.ValueExists("Zoom"));
        // The write is kept only in memory, and Save refuses because the file could not be read.
        ini.WriteInteger("GridX", 1);
        EXPECT_FALSE(ini.Save());
    }
    // Read permission is restored so the contents can be compared.
    for (const QString& path : {registryPath, iniPath}) ::chmod(QFile::encodeName(path).constData(), 0644);
    EXPECT_EQ(ReadFile(registryPath), registryBytes);
    EXPECT_EQ(ReadFile(iniPath), iniBytes);
}

// ---- window placement ----

TEST(Placement, PacksTwoSignedHalves) {
    struct Case {
        int high, low;
        std::int32_t packed;
    };
    // Packed = high × 65536 + low read as unsigned 16 bits. For -10 and -50 that is -655360 +
    // 65486.
    const Case cases[] = {
        {0, 0, 0},
        {100, 200, 100 * 65536 + 200},
        {-10, -50, -10 * 65536 + 65486},
        {-1, -1, -1},
        {-32768, 32767, INT32_MIN + 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackPlacement(c.high, c.low), c.packed) << c.high << "," << c.low;
        EXPECT_EQ(PlacementHighSigned(c.packed), c.high);
        EXPECT_EQ(PlacementLowSigned(c.packed), c.low);
    }
    // The unsigned accessors return 40000 whole, though it does not fit the signed low half.
    EXPECT_EQ(PlacementLowUnsigned(PackPlacement(600, 40000)), 40000);
    EXPECT_EQ(PlacementHighUnsigned(PackPlacement(600, 40000)), 600);
}

}  // namespace
}  // namespace quillary
