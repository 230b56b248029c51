/*
 * Tests the assignment protocol and the stream-backed save/load helpers. The first test builds
 * three small TAssignObject subclasses: an assignment succeeds when either the destination's
 * Assign or the source's AssignTo recognises the pair, and otherwise throws an Exception that
 * names the source type and then the destination type. The rest saves a record to a temporary file
 * and loads it back, and checks the 16- and 32-bit length-prefixed strings. Those checks cover the
 * 65535-byte cap, byte-exact round trips, refusal of lengths the data cannot hold, and how strict
 * and lenient streams treat a truncated length prefix.
 */
#include "foundation/Exception.h"
#include "foundation/FileStream.h"
#include "foundation/StreamClass.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillary {
namespace {

using test::ReadAll;
using test::WriteAll;

// TApple knows how to take a TPear; TPear knows how to give itself to a TQuince;
// nobody knows TQuince -> TApple.
class TPear;
class TQuince;

class TApple : public TAssignObject {
public:
    int value = 0;
    void Assign(const TAssignObject& source) override;
};

class TPear : public TAssignObject {
public:
    int value = 0;
    void AssignTo(TAssignObject& dest) const override;
};

class TQuince : public TAssignObject {
public:
    int value = 0;
};

// Takes the value only from a TPear; any other source goes to the base Assign, which the test
// shows also consults the source's AssignTo (quince.Assign(pear) works although TQuince overrides
// nothing).
void TApple::Assign(const TAssignObject& source)
{
    if (auto* pear = dynamic_cast<const TPear*>(&source))
        value = pear->value;
    else
        TAssignObject::Assign(source);
}

// Writes into a TQuince directly; for any other destination the base AssignTo decides, which for a
// TApple reaches TApple::Assign.
void TPear::AssignTo(TAssignObject& dest) const
{
    if (auto* quince = dynamic_cast<TQuince*>(&dest))
        quince->value = value;
    else
        TAssignObject::AssignTo(dest);
}

// Three successful routes, then four pairs that neither side knows, each of which must throw with
// the source type named first.
TEST(AssignObject, EitherSideMayKnowThePairAndUnknownPairsFail)
{
    TApple apple;
    TPear pear;
    TQuince quince;
    pear.value = 5;

    apple.Assign(pear);  // known by the destination
    EXPECT_EQ(apple.value, 5);
    quince.Assign(pear);  // known by the source
    EXPECT_EQ(quince.value, 5);
    pear.value = 6;
    pear.AssignTo(apple);  // asked of the source, answered by the destination
    EXPECT_EQ(apple.value, 6);

    struct Case {
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {[&] { apple.Assign(quince); }, "Cannot assign TQuince to TApple"},
        {[&] { quince.AssignTo(apple); }, "Cannot assign TQuince to TApple"},
        {[&] { pear.Assign(apple); }, "Cannot assign TApple to TPear"},
        {[&] { quince.Assign(quince); }, "Cannot assign TQuince to TQuince"},
    };
    // The action must throw; if it returns normally, ADD_FAILURE reports the expected message, so
    // the case is counted as a failure.
    for (const Case& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // After four thrown attempts, apple still accepts the pear, and its value 6 is the one set
    // before the failures.
    apple.Assign(pear);  // a failed exchange leaves nothing behind
    EXPECT_EQ(apple.value, 6);
}

class TRecord : public TStreamClass {
public:
    std::string name;
    void SaveToStream(TBaseStream& stream) const override { WriteString16(name, stream); }
    void LoadFromStream(TBaseStream& stream) override { name = ReadString16(stream); }
};

// A 100000-character name is saved through a 16-bit count. The file then holds 2 count bytes plus
// only the first 65535 characters, and loading gives back exactly that prefix.
TEST(StreamClass, SavesToAndLoadsFromFiles)
{
    const auto path = (std::filesystem::temp_directory_path() / "quillary-record.bin").string();
    TRecord out;
    out.name = std::string(100000, 'q');
    out.SaveToFile(path);
    EXPECT_EQ(std::filesystem::file_size(path), 2u + 65535u);

    TRecord in;
    in.LoadFromFile(path);
    EXPECT_EQ(in.name, std::string(65535, 'q'));
    std::filesystem::remove(path);

    // Once the file is removed, loading must raise EInOutError carrying the quoted path and the
    // system's reason.
    try {
        in.LoadFromFile(path);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Error opening \"" + path + "\" - No such file or directory");
    }
}

TEST(CountedStrings, RoundTripAndCapping)
{
    TMemStream stream;
    WriteString16(std::string(70000, 'a'), stream);
    WriteString16("", stream);
    WriteString32(std::string(70000, 'b') + "\x80\xff", stream);
    // 2+65535 for the capped 16-bit string, 2 for the empty one (count only), and 4+70002 for the
    // 32-bit string, which is not capped.
    EXPECT_EQ(stream.Size(), 2 + 65535 + 2 + 4 + 70002);

    // Reads the raw count back to show that the cap is written into the prefix itself, not only
    // applied to the data.
    stream.SetPosition(0);
    uint16_t length16 = 0;
    stream.Read(&length16, 2);
    EXPECT_EQ(length16, 65535);
    stream.SetPosition(0);
    EXPECT_EQ(ReadString16(stream), std::string(65535, 'a'));
    EXPECT_EQ(ReadString16(stream), "");
    EXPECT_EQ(ReadString32(stream), std::string(70000, 'b') + "\x80\xff");
}

// Negative counts and counts above the bytes actually present (10 or 100000) must be refused with
// the same error on strict and on lenient streams.
TEST(CountedStrings, LengthsTheDataCannotHoldAreRefused)
{
    struct Case {
        int32_t length;
        int32_t bytesPresent;
    } cases[] = {{-1, 10}, {INT32_MIN, 10}, {11, 10}, {INT32_MAX, 10}, {2000000000, 100000}};
    for (const Case& c : cases) {
        for (bool strict : {true, false}) {
            TMemStream stream;
            stream.Write(&c.length, 4);
            WriteAll(stream, std::string(static_cast<size_t>(c.bytesPresent), 'x'));
            stream.SetPosition(0);
            stream.SetStrict(strict);
            try {
                ReadString32(stream);
                ADD_FAILURE() << c.length;
            } catch (const EInOutError& e) {
                EXPECT_STREQ(e.what(), "Error reading from stream - TMemStream") << c.length;
            }
        }
    }
}

// The stream holds one byte where a 2- or 4-byte count belongs. A lenient stream reads that as an
// empty string; a strict one throws.
TEST(CountedStrings, ALengthCutShortReadsAsEmptyFromALenientStream)
{
    TMemStream stream;
    WriteAll(stream, "\x05");
    stream.SetPosition(0);
    stream.SetStrict(false);
    EXPECT_EQ(ReadString16(stream), "");
    stream.SetPosition(0);
    EXPECT_EQ(ReadString32(stream), "");
    stream.SetPosition(0);
    stream.SetStrict(true);
    EXPECT_THROW(ReadString16(stream), EInOutError);
}

}  // namespace
}  // namespace quillary
