/*
 * Tests the resampling and row-splitting code by recomputing results independently and comparing
 * them. Pattern builds repeatable byte images. ReferencePosition and ReferenceBilinear recompute
 * each bilinear output sample in double, and BilinearResize must match them within one level.
 * Further cases cover 16-bit exactness and gamma rejection, equal output for one and two threads,
 * special sizes in HalveImage and ResizeImage, and indexed images keeping their palette.
 * RecordingProcess logs which rows and threads RunMultiCore hands out, so the tests can check that
 * each row runs once and that worker errors reach the caller.
 */
#include "render/MultiCore.h"
#include "render/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace quillary {
namespace {

// Every byte depends on its byte column and its row, so channels, neighbours and rows all differ.
// The (i*y)%13 term keeps the values from being linear; for example y=1, i=2 gives 74+91+2 = 167.
TLinearBitmap Pattern(int w, int h, TPixelFormat format)
{
    TLinearBitmap image;
    image.New(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * image.BytesPerPixel(); ++i)
            image.ScanLine(y)[i] = static_cast<uint8_t>((i * 37 + y * 91 + (i * y) % 13) & 0xFF);
    return image;
}

bool SameBytes(const TLinearBitmap& a, const TLinearBitmap& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && a.PixelFormat() == b.PixelFormat() &&
           std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Size())) == 0;
}

// Bilinear sample positions and mixing in double, straight from the rules.
double ReferencePosition(int n, int m, int k)
{
    // A single output sample reads the source centre.
    if (m <= 1)
        return 0.5;
    // r is the output-to-input size ratio.
    const double r = static_cast<double>(m) / n;
    // Shrinking to half size or more puts the first sample at 1-r and the last at n-1-(1-r). For
    // example, n=90 and m=61 give r≈0.678, so positions run from 0.322 to 88.678 in 60 equal
    // steps.
    if (m < n && r >= 0.5)
        return (1 - r) + k * (((n - 1) - 2 * (1 - r)) / (m - 1));
    // A stronger reduction spreads samples from 0.5 to n-1.5; for example, n=90 and m=20 end at
    // 0.5+19*88/19 = 88.5.
    if (m < n)
        return 0.5 + k * (static_cast<double>(n - 2) / (m - 1));
    // Enlarging or keeping the size maps the first and last samples exactly onto source indices 0
    // and n-1, which the exact-corner test relies on.
    return k * (static_cast<double>(n - 1) / (m - 1));
}

// Converts the four neighbours to linear light with exponent gamma, mixes them by the fractional
// weights, and converts back with 1/gamma, rounding to the nearest level.
int ReferenceBilinear(const TLinearBitmap& s, int W, int H, int x, int y, int c, double gamma)
{
    const int bpp = s.BytesPerPixel();
    // Splits a position into a left index, a right index and a fraction.
    auto split = [](double p, int n, int& i, int& i2, double& f) {
        i = static_cast<int>(p);
        f = p - i;
        // A one-pixel axis reads index 0 on both sides with no weight.
        if (n == 1) {
            i = i2 = 0;
            f = 0;
            return;
        }
        // A position at or past the last index becomes the last pair with full weight on the
        // right, so p = n-1 reads index n-1 and never index n.
        if (i >= n - 1) {
            i = n - 2;
            f = 1;
        }
        i2 = i + 1;
    };
    int ix, ix2, iy, iy2;
    double fx, fy;
    split(ReferencePosition(s.Width(), W, x), s.Width(), ix, ix2, fx);
    split(ReferencePosition(s.Height(), H, y), s.Height(), iy, iy2, fy);
    auto lin = [&](int row, int col) { return 255 * std::pow(s.ScanLine(row)[col * bpp + c] / 255.0, gamma); };
    const double v = (1 - fx) * (1 - fy) * lin(iy, ix) + fx * (1 - fy) * lin(iy, ix2) + (1 - fx) * fy * lin(iy2, ix) +
                     fx * fy * lin(iy2, ix2);
    return static_cast<int>(std::lround(255 * std::pow(v / 255, 1 / gamma)));
}

// The cases cover enlarging, shrinking by less and by more than half, single-column and single-row
// sources, and both formats at gamma 1 and 2.2.
TEST(ResampleTest, BilinearMatchesExactReferenceWithinOneLevel)
{
    struct Case {
        int w, h, W, H;
        TPixelFormat format;
        float gamma;
    };
    const Case cases[] = {
        {37, 23, 80, 50, TPixelFormat::Rgb24, 1.0f},   {37, 23, 80, 50, TPixelFormat::Rgb24, 2.2f},
        {90, 70, 61, 41, TPixelFormat::Rgb24, 2.2f},   {90, 70, 20, 15, TPixelFormat::Indexed8, 2.2f},
        {90, 70, 20, 15, TPixelFormat::Indexed8, 1.0f}, {1, 9, 5, 4, TPixelFormat::Rgb24, 1.0f},
        {16, 1, 7, 3, TPixelFormat::Indexed8, 2.2f},   {50, 30, 50, 80, TPixelFormat::Rgb24, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "->" + std::to_string(c.W) + "x" +
                     std::to_string(c.H) + " gamma " + std::to_string(c.gamma));
        const TLinearBitmap source = Pattern(c.w, c.h, c.format);
        TLinearBitmap target;
        target.New(c.W, c.H, c.format);
        BilinearResize(source, target, c.gamma);
        int worst = 0;
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x)
                for (int ch = 0; ch < source.BytesPerPixel(); ++ch)
                    worst = std::max(worst, std::abs(target.ScanLine(y)[x * source.BytesPerPixel() + ch] -
                                                     ReferenceBilinear(source, c.W, c.H, x, y, ch, c.gamma)));
        EXPECT_LE(worst, 1);
    }
}

// Enlarging two Grey16 pixels to three puts the middle sample at position 0.5, halfway between
// 1000 and 3001.
TEST(ResampleTest, SixteenBitBilinearKeepsFullValues)
{
    TLinearBitmap source;
    source.New(2, 1, TPixelFormat::Grey16);
    const uint16_t values[2] = {1000, 3001};
    std::memcpy(source.Data(), values, 4);
    TLinearBitmap target;
    target.New(3, 1, TPixelFormat::Grey16);
    BilinearResize(source, target, 1.0f);
    uint16_t out[3];
    std::memcpy(out, target.Data(), 6);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 2000);  // 2000.5 rounds to even
    EXPECT_EQ(out[2], 3001);
    // A 16-bit image with a gamma other than 1 is refused with ELinearBitmap.
    EXPECT_THROW(BilinearResize(source, target, 2.2f), ELinearBitmap);
}

// Whatever rows the second thread takes, the bytes must not change, in both gamma modes.
TEST(ResampleTest, OneAndTwoThreadsGiveTheSameBytes)
{
    const TLinearBitmap source = Pattern(301, 517, TPixelFormat::Rgb24);
    for (float gamma : {1.0f, 2.2f}) {
        TLinearBitmap one, two;
        one.New(433, 389, TPixelFormat::Rgb24);
        two.New(433, 389, TPixelFormat::Rgb24);
        BilinearResize(source, one, gamma, 1);
        BilinearResize(source, two, gamma, 2);
        EXPECT_TRUE(SameBytes(one, two)) << gamma;
    }
}

TEST(ResampleTest, SpecialSizes)
{
    TLinearBitmap grey;
    grey.New(2, 2, TPixelFormat::Indexed8);
    const uint8_t block[4] = {0, 255, 255, 0};
    std::memcpy(grey.Data(), block, 4);
    TLinearBitmap halved;
    // At gamma 2.2, two blacks and two whites average to 186; at gamma 1 they average to 128.
    HalveImage(grey, &halved, 2.2f);
    EXPECT_EQ(halved.Data()[0], 186);
    HalveImage(grey, &halved, 1.0f);
    EXPECT_EQ(halved.Data()[0], 128);

    TLinearBitmap odd = Pattern(5, 3, TPixelFormat::Rgb24);
    // With a null target the image is halved in place, and odd sizes drop their last column and
    // row: 5x3 becomes 2x1.
    HalveImage(odd, nullptr, 1.0f);
    EXPECT_EQ(odd.Width(), 2);
    EXPECT_EQ(odd.Height(), 1);

    TLinearBitmap small = Pattern(2, 2, TPixelFormat::Rgb24);
    TLinearBitmap doubled;
    // Doubling 2x2 to 4x4 must give row pairs with identical bytes.
    ResizeImage(small, doubled, 4, 4, 1.0f);
    EXPECT_EQ(std::memcmp(doubled.ScanLine(0), doubled.ScanLine(1), 12), 0);
    EXPECT_EQ(std::memcmp(doubled.ScanLine(2), doubled.ScanLine(3), 12), 0);

    const TLinearBitmap big = Pattern(100, 100, TPixelFormat::Rgb24);
    TLinearBitmap reduced;
    ResizeImage(big, reduced, 10, 10, 2.2f);
    EXPECT_EQ(std::memcmp(reduced.ScanLine(0), big.ScanLine(0), 3), 0);

    TLinearBitmap same;
    ResizeImage(big, same, 100, 100, 2.2f);
    EXPECT_TRUE(SameBytes(same, big));

    TLinearBitmap empty;
    // A zero width leaves the target with no image.
    ResizeImage(big, empty, 0, 10, 1.0f);
    EXPECT_FALSE(empty.Present());
}

TEST(ResampleTest, TinyGradientEnlargesSmoothlyWithExactCorners)
{
    TLinearBitmap tile;
    tile.New(3, 3, TPixelFormat::Rgb24);
    for (int i = 0; i < 27; ++i)
        tile.Data()[i] = static_cast<uint8_t>(i * 9);
    TLinearBitmap large;
    ResizeImage(tile, large, 256, 256, 1.0f);
    // Each corner of the enlargement must equal the matching source corner exactly.
    for (auto [x, y, sx, sy] : {std::array{0, 0, 0, 0}, {255, 0, 2, 0}, {0, 255, 0, 2}, {255, 255, 2, 2}})
        EXPECT_EQ(large.GetPixel(x, y), tile.GetPixel(sx, sy));
    int jump = 0;
    // Only the first byte of each pixel is compared with the same byte of its left neighbour.
    for (int y = 0; y < 256; ++y)
        for (int x = 1; x < 256 * 3; ++x)
            if (x % 3 == 0)
                jump = std::max(jump, std::abs(large.ScanLine(y)[x] - large.ScanLine(y)[x - 3]));
    EXPECT_LE(jump, 1);
}

TEST(ResampleTest, ColourPaletteIsNeverBlended)
{
    TLinearBitmap image = Pattern(40, 30, TPixelFormat::Indexed8);
    (*image.Palette())[0] = 1;  // no longer grey
    // Every resized index must be one that already occurs in the source.
    std::set<uint8_t> used(image.Data(), image.Data() + image.Size());
    for (auto [W, H] : {std::pair{97, 13}, std::pair{20, 15}, std::pair{7, 7}}) {
        TLinearBitmap target;
        ResizeImage(image, target, W, H, 2.2f);
        for (int i = 0; i < target.Size(); ++i)
            ASSERT_TRUE(used.count(target.Data()[i]));
        EXPECT_EQ(*target.Palette(), *image.Palette());
    }
}

// Records which threads ran which chunks; chunk 1 may fail.
struct RecordingProcess : TMultiCoreProcess {
    std::mutex mutex;
    std::vector<TThreadData> chunks;
    std::set<std::thread::id> threads;
    int failing = -1;
    bool abort = false;
    // The chunk is recorded under the mutex before any throw, so the failing chunk is counted too.
    void ProcessChunk(TMultiCoreProcessThread*, const TThreadData& chunk) override
    {
        {
            std::lock_guard lock(mutex);
            chunks.push_back(chunk);
            threads.insert(std::this_thread::get_id());
        }
        if (chunk.Index == failing) {
            // An abort is thrown as EAbort; any other failure is an Exception with a message.
            if (abort)
                throw EAbort();
            throw Exception("chunk " + std::to_string(chunk.Index) + " failed");
        }
    }
};

TEST(MultiCoreTest, ChunksCoverTheRowsOnce)
{
    struct Case {
        int first, last, threads, minChunk;
        size_t chunks;
    };
    // 50 rows under a minimum chunk of 64 give one chunk. 1000 rows over 4 threads give 4. 130
    // rows with minimum 64 give 2, despite 16 threads.
    const Case cases[] = {{0, 49, 4, 64, 1}, {0, 999, 4, 64, 4}, {10, 139, 16, 64, 2}, {0, 999, 2, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        RecordingProcess process;
        RunMultiCore(process, c.first, c.last, c.threads, c.minChunk);
        ASSERT_EQ(process.chunks.size(), c.chunks);
        // Sized to last+1 so that rows before first can be checked to stay unvisited.
        std::vector<int> seen(static_cast<size_t>(c.last + 1));
        for (const TThreadData& chunk : process.chunks)
            for (int row = chunk.First; row <= chunk.Last; ++row)
                ++seen[static_cast<size_t>(row)];
        for (int row = 0; row <= c.last; ++row)
            EXPECT_EQ(seen[static_cast<size_t>(row)], row >= c.first ? 1 : 0);
        // A single chunk runs on the calling thread.
        if (c.chunks == 1) {
            EXPECT_EQ(*process.threads.begin(), std::this_thread::get_id());
        }
    }
}

TEST(MultiCoreTest, WorkerFailuresReachTheCaller)
{
    if (ProcessorCount() < 2)
        GTEST_SKIP() << "one processor: no workers";
    RecordingProcess failing;
    failing.failing = 2;
    try {
        RunMultiCore(failing, 0, 399, 4, 64);
        FAIL() << "no error";
    } catch (const EAbort&) {
        FAIL() << "abort instead of the error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "chunk 2 failed");
    }
    // All four chunks are still recorded even though chunk 2 failed.
    EXPECT_EQ(failing.chunks.size(), 4u);

    RecordingProcess aborting;
    aborting.failing = 1;
    aborting.abort = true;
    // An EAbort from a worker reaches the caller as EAbort.
    EXPECT_THROW(RunMultiCore(aborting, 0, 399, 4, 64), EAbort);
}

}  // namespace
}  // namespace quillary
