#include "foundation/BufferedStream.h"
#include "foundation/Exception.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

namespace quillary {
namespace {

using test::Pattern;
using test::ReadAll;
using test::RecordingStream;
using test::WriteAll;

TEST(BufferedStream, BufferSizesBelowTwoAreRefusedAndZeroForwards)
{
    TMemStream inner;
    for (int32_t bad : {1, -2}) {
        try {
            TBufferedStream stream(bad, inner, 0);
            FAIL() << bad;
        } catch (const EStreamCreate& e) {
            EXPECT_STREQ(e.what(), "Invalid buffer size");
        }
    }
    EXPECT_THROW(TBufferedStream(0, inner, 1), EStreamCreate);

    RecordingStream recorder;
    recorder.toRead = "abcdef";
    TBufferedStream stream(0, recorder, 0);
    char buffer[3];
    stream.Read(buffer, 3);
    stream.Read(buffer, 3);
    WriteAll(stream, "x");
    WriteAll(stream, "y");
    EXPECT_EQ(recorder.readCalls, 2);
    EXPECT_EQ(recorder.writeCalls, 2);
}

// Reads of many sizes, some larger than the buffer, deliver the inner bytes in order.
TEST(BufferedStream, ReadsInAnyChunkSizeDeliverTheSameBytes)
{
    const std::string data = Pattern(100000);
    for (int32_t chunk : {1, 7, 15, 16, 17, 100, 5000}) {
        TMemStream inner;
        WriteAll(inner, data);
        inner.SetPosition(0);
        TBufferedStream stream(16, inner, 0);
        std::string back;
        std::string buffer(static_cast<size_t>(chunk), '\0');
        while (!stream.EndOfData()) {
            const int32_t want = std::min<int32_t>(chunk, stream.Available());
            ASSERT_EQ(stream.Read(buffer.data(), want), want);
            back.append(buffer, 0, static_cast<size_t>(want));
        }
        EXPECT_EQ(back, data) << chunk;
    }
}

TEST(BufferedStream, AvailableCountsBufferedBytesAndStrictnessIsItsOwn)
{
    TMemStream inner;
    WriteAll(inner, Pattern(100));
    inner.SetPosition(0);
    {
        TBufferedStream stream(64, inner, 0);
        EXPECT_TRUE(stream.Strict());
        EXPECT_FALSE(inner.Strict());  // refills may reach the end of the data
        char buffer[100];
        stream.Read(buffer, 10);
        EXPECT_EQ(stream.Available(), 90);
        EXPECT_EQ(inner.Position(), 64);

        // Turning Strict off and on again (as CopyFrom does) must keep the refills lenient.
        stream.SetStrict(false);
        stream.SetStrict(true);
        EXPECT_FALSE(inner.Strict());
        stream.Read(buffer, 60);
        stream.Read(buffer, 20);
        try {
            stream.Read(buffer, 20);
            FAIL();
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "Read less than expected");
        }
    }
    EXPECT_TRUE(inner.Strict());  // given back when the buffered stream goes
}

TEST(BufferedStream, WritesReachTheInnerStreamInWholeBuffers)
{
    const std::string data = Pattern(1000);
    RecordingStream recorder;
    {
        TBufferedStream stream(0, recorder, 100);
        for (size_t at = 0; at < 400; at += 40)
            stream.Write(data.data() + at, 40);
        EXPECT_EQ(recorder.written.size(), 300u);  // a buffer filled exactly waits
        EXPECT_EQ(recorder.writeCalls, 3);
        stream.Write(data.data() + 400, 350);  // fills the buffer, then goes straight through
        EXPECT_EQ(recorder.written.size(), 750u);
        stream.Write(data.data() + 750, 250);
        stream.Flush();
        EXPECT_EQ(recorder.flushCalls, 0);  // the inner stream is not flushed
        stream.Write(data.data(), 10);
    }
    EXPECT_EQ(recorder.written, data + data.substr(0, 10));  // the rest went when it was freed
}

TEST(BufferedStream, InnerStreamAcceptingLessGivesANegativeCount)
{
    RecordingStream recorder;
    recorder.writeLimit = 30;
    TBufferedStream stream(0, recorder, 50);
    const std::string data = Pattern(80);
    EXPECT_EQ(stream.Write(data.data(), 40), 40);
    EXPECT_EQ(stream.Write(data.data(), 40), -50 - 30);
    EXPECT_EQ(stream.Write(data.data(), 40), 40);
    EXPECT_THROW(stream.Flush(), EInOutError);  // a short write when flushing is not lost silently
}

TEST(BufferedStream, OwnsAnInnerStreamGivenToIt)
{
    auto inner = std::make_unique<TMemStream>();
    TMemStream* view = inner.get();
    TBufferedStream stream(-1, std::move(inner), -1);
    WriteAll(stream, "kept");
    stream.Flush();
    EXPECT_EQ(ReadAll(*view), "kept");
}

}  // namespace
}  // namespace quillary
