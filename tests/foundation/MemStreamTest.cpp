/*
 * Exercises the in-memory streams: TMemStream, which grows a list of blocks; TMemBlockStream,
 * which works over one caller buffer; the CopyTo and CopyFrom helpers; and TFilterStream's
 * forwarding. Data goes in through test::WriteAll and comes out through ReadAll, and Pattern makes
 * recognisable strings of a given length and seed. The strict flag decides whether a short read
 * throws EInOutError or returns a count. The random test checks the stream against a std::string
 * model after every step.
 */
#include "foundation/Exception.h"
#include "foundation/MemStream.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quillary {
namespace {

using test::Pattern;
using test::ReadAll;
using test::WriteAll;

// A write larger than a standard block gets one block sized to fit it. The next write opens a new
// 4096-byte block rather than enlarging the first.
TEST(MemStream, LargeWriteMakesOneBlockAndLaterWritesUseStandardBlocks)
{
    TMemStream stream;
    WriteAll(stream, Pattern(10000));
    EXPECT_EQ(stream.BlockSizes(), std::vector<int32_t>{10000});
    WriteAll(stream, "x");
    EXPECT_EQ(stream.BlockSizes(), (std::vector<int32_t>{10000, 4096}));
    EXPECT_EQ(stream.Size(), 10001);
    EXPECT_EQ(ReadAll(stream), Pattern(10000) + "x");
}

TEST(MemStream, WriteInsideOverwritesAndGrowsOnlyPastTheEnd)
{
    struct Case {
        int32_t pos;
        std::string text;
        int32_t size;
    } cases[] = {{0, "ab", 8000}, {4095, "XYZ", 8000}, {7999, "12", 8001}, {8000, "end", 8003}};
    // Position 4095 writes across the boundary between the first two 4096-byte blocks. Positions
    // 7999 and 8000 run past the end and grow the size by 1 and 3.
    for (const Case& c : cases) {
        TMemStream stream;
        std::string expected = Pattern(8000);
        WriteAll(stream, expected);
        stream.SetPosition(c.pos);
        WriteAll(stream, c.text);
        // The model grows first, so replace can write past its old end.
        expected.resize(std::max<size_t>(expected.size(), c.pos + c.text.size()));
        expected.replace(static_cast<size_t>(c.pos), c.text.size(), c.text);
        EXPECT_EQ(stream.Size(), c.size) << c.pos;
        EXPECT_EQ(stream.Position(), c.pos + static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(ReadAll(stream), expected) << c.pos;
    }
}

TEST(MemStream, PositionMayReachTheSizeButNotPassIt)
{
    TMemStream stream;
    WriteAll(stream, Pattern(5000));
    stream.SetPosition(5000);
    EXPECT_EQ(stream.Available(), 0);
    stream.SetPosition(4096);
    // 904 = 5000 - 4096, the bytes left after the second block starts.
    EXPECT_EQ(stream.Available(), 904);
    for (int32_t bad : {5001, -1}) {
        try {
            stream.SetPosition(bad);
            FAIL() << bad;
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "Error moving stream pointer");
        }
    }
    // A refused move leaves the position where it was.
    EXPECT_EQ(stream.Position(), 4096);
}

TEST(MemStream, TruncateMidBlockKeepsThatBlockAndWritingContinuesInIt)
{
    TMemStream stream;
    // Three full blocks of 4096 bytes, 12288 in all.
    for (int i = 0; i < 3; ++i)
        WriteAll(stream, Pattern(4096, i));
    stream.SetPosition(5000);
    stream.Truncate();
    EXPECT_EQ(stream.Size(), 5000);
    // A cut at 5000 falls 904 bytes into the second block. That block stays whole, and the third
    // is freed.
    EXPECT_EQ(stream.BlockSizes(), (std::vector<int32_t>{4096, 4096}));

    WriteAll(stream, "tail");
    // The 4 new bytes go into the spare room of the kept second block, so no block is added.
    EXPECT_EQ(stream.BlockSizes(), (std::vector<int32_t>{4096, 4096}));
    EXPECT_EQ(ReadAll(stream), Pattern(4096, 0) + Pattern(4096, 1).substr(0, 904) + "tail");

    stream.SetPosition(0);
    stream.Truncate();
    EXPECT_EQ(stream.Size(), 0);
    // Truncating to zero still keeps one block, unlike Clear below.
    EXPECT_EQ(stream.BlockSizes(), std::vector<int32_t>{4096});
}

TEST(MemStream, ShortReadIsAnErrorOnlyWhenStrict)
{
    TMemStream stream;
    WriteAll(stream, "abc");
    stream.SetPosition(1);
    char buffer[10];
    try {
        stream.Read(buffer, 10);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Error reading from stream - TMemStream");
    }
    // Strict mode throws only after copying the 2 bytes that were there, so the position ends at
    // 3.
    EXPECT_EQ(stream.Position(), 3);  // the bytes that were there were moved

    stream.SetStrict(false);
    // In lenient mode, a read at the end returns 0 instead of throwing.
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(buffer, 10), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(MemStream, RandomWritesSeeksAndReadsAgreeWithAPlainString)
{
    std::mt19937 random(7);
    TMemStream stream;
    std::string model;
    int32_t pos = 0;
    for (int step = 0; step < 3000; ++step) {
        // Writes come up twice as often as each other step. About one write in three may reach
        // 9000 bytes, spanning several blocks.
        switch (random() % 5) {
        case 0:
        case 1: {
            const size_t size = random() % 3 == 0 ? random() % 9000 : random() % 300;
            const std::string data = Pattern(size, step);
            WriteAll(stream, data);
            model.resize(std::max(model.size(), pos + size));
            model.replace(static_cast<size_t>(pos), size, data);
            pos += static_cast<int32_t>(size);
            break;
        }
        case 2: {
            // Any position from 0 to the size, inclusive, is valid.
            pos = static_cast<int32_t>(random() % (model.size() + 1));
            stream.SetPosition(pos);
            break;
        }
        case 3: {
            const int32_t want = static_cast<int32_t>(random() % 6000);
            const int32_t expected = std::min<int32_t>(want, static_cast<int32_t>(model.size()) - pos);
            std::string buffer(static_cast<size_t>(want), '\0');
            // The read is lenient only for this call, so a short read returns its count. Strict
            // mode is restored before the next step.
            stream.SetStrict(false);
            ASSERT_EQ(stream.Read(buffer.data(), want), expected);
            stream.SetStrict(true);
            ASSERT_EQ(buffer.substr(0, static_cast<size_t>(expected)), model.substr(static_cast<size_t>(pos), static_cast<size_t>(expected)));
            pos += expected;
            break;
        }
        case 4:
            if (random() % 4 == 0) {
                stream.Truncate();
                // Truncate cuts at the current position, so the model is cut there too.
                model.resize(static_cast<size_t>(pos));
            }
            break;
        }
        ASSERT_EQ(stream.Position(), pos);
        ASSERT_EQ(stream.Size(), static_cast<int32_t>(model.size()));
    }
    EXPECT_EQ(ReadAll(stream), model);
}

TEST(MemStream, ClearEmptiesTheStream)
{
    TMemStream stream;
    WriteAll(stream, Pattern(9000));
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
    // Unlike Truncate, Clear frees every block.
    EXPECT_TRUE(stream.BlockSizes().empty());
    WriteAll(stream, "again");
    EXPECT_EQ(ReadAll(stream), "again");
}

TEST(MemBlockStream, WritesMustFitAndReadsStopAtTheLimit)
{
    char data[8] = {};
    // The limit is 6 bytes inside an 8-byte array.
    TMemBlockStream stream(static_cast<void*>(data), 6);
    EXPECT_TRUE(stream.CanRead());
    EXPECT_TRUE(stream.CanWrite());
    WriteAll(stream, "abcd");
    try {
        // Writing 3 bytes at position 4 needs 7 bytes, more than the limit of 6, so the write is
        // refused as a whole.
        WriteAll(stream, "xyz");
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Error writing to stream - TMemBlockStream");
    }
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_EQ(data[4], 0);  // nothing of the refused write arrived

    stream.SetPosition(2);
    char buffer[8];
    try {
        // A strict read of 8 bytes from position 2 finds only 4. It still moves them and leaves
        // the position at 6.
        stream.Read(buffer, 8);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Error reading from stream - TMemBlockStream");
    }
    EXPECT_EQ(stream.Position(), 6);
    stream.SetStrict(false);
    stream.SetPosition(1);
    // From position 1 there are 5 bytes up to the limit of 6.
    EXPECT_EQ(stream.Read(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 3), "bcd");

    EXPECT_THROW(stream.SetPosition(7), EInOutError);
    stream.SetPosition(3);
    // Truncate lowers the limit to the position, so position 4 is now past the end.
    stream.Truncate();
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_THROW(stream.SetPosition(4), EInOutError);
}

TEST(MemBlockStream, ConstDataIsReadOnlyAndOwnedDataIsKept)
{
    const char text[] = "hello";
    // A stream built from a const pointer is read-only.
    TMemBlockStream reader(static_cast<const void*>(text), 5);
    EXPECT_FALSE(reader.CanWrite());
    EXPECT_THROW(WriteAll(reader, "x"), EInOutError);
    char buffer[5];
    reader.Read(buffer, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    auto owned = std::make_unique<std::byte[]>(4);
    // The stream takes the unique_ptr and writes into that buffer, which Data() exposes.
    TMemBlockStream writer(std::move(owned), 4);
    WriteAll(writer, "four");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(writer.Data()), 4), "four");
}

TEST(CopyTo, CopiesOrSkipsAndStopsAtTheEndWhenLenient)
{
    TMemStream source;
    WriteAll(source, Pattern(10000));
    source.SetPosition(0);
    // A null destination skips the bytes, moving the position by 5000.
    source.CopyTo(nullptr, 5000);
    EXPECT_EQ(source.Position(), 5000);

    TMemStream dest;
    source.SetStrict(false);
    // In lenient mode, a request for 20000 bytes copies only the 5000 that are left.
    source.CopyTo(&dest, 20000);
    EXPECT_EQ(ReadAll(dest), Pattern(10000).substr(5000));

    source.SetStrict(true);
    source.SetPosition(9000);
    try {
        // In strict mode, asking for 5000 with only 1000 left throws with the source's read
        // message.
        source.CopyTo(&dest, 5000);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Error reading from stream - TMemStream");
    }
}

TEST(CopyFrom, CopiesTheRestAndRestoresStrict)
{
    TMemStream source;
    WriteAll(source, Pattern(9000));
    source.SetPosition(100);
    TMemStream dest;
    // CopyFrom takes everything from the source's position onward.
    dest.CopyFrom(source);
    EXPECT_EQ(ReadAll(dest), Pattern(9000).substr(100));
    // The source's strict flag is true again after the copy.
    EXPECT_TRUE(source.Strict());
}

TEST(FilterStream, ForwardsAndPassesStrictToTheInnerStream)
{
    TMemStream inner;
    {
        TFilterStream filter(inner);
        EXPECT_TRUE(filter.CanRead() && filter.CanWrite() && filter.Strict());
        WriteAll(filter, "through");
        filter.SetStrict(false);
        // SetStrict on the filter changes the inner stream's flag.
        EXPECT_FALSE(inner.Strict());
    }
    EXPECT_EQ(ReadAll(inner), "through");  // the filter did not free its inner stream

    auto owned = std::make_unique<test::RecordingStream>();
    owned->toRead = "abc";
    // Given a unique_ptr, the filter holds the inner stream, and Available comes from it: 3 for
    // "abc".
    TFilterStream owner(std::move(owned));
    EXPECT_EQ(owner.Available(), 3);
}

}  // namespace
}  // namespace quillary
