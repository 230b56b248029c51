/*
 * Resizes linear bitmaps of 8-bit grey and 24-bit colour, optionally averaging in linear light
 * through gamma tables. 16-bit grey is handled only by bilinear resizing at a gamma of 1.
 * ResizeImage picks the method: nearest neighbour for paletted colour, exact halving or doubling,
 * box averaging when shrinking by more than half, and bilinear interpolation otherwise, run in row
 * chunks through RunMultiCore. In the gamma tables, Lin maps a byte to a linear value in 0..255
 * and Inv maps that value times 256 back to a byte; a gamma of exactly 1 skips them.
 */
#include "render/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace quillary {

namespace {

[[noreturn]] void Unsupported()
{
    throw ELinearBitmap("Unsupported pixel format");
}

// Channels that are averaged: 1 for 8-bit grey, 3 for 24-bit.
int AveragedChannels(const TLinearBitmap& image)
{
    if (image.PixelFormat() == TPixelFormat::Rgb24)
        return 3;
    if (image.PixelFormat() == TPixelFormat::Indexed8 && image.IsGrey())
        return 1;
    // Every other format throws here, so halving, doubling and box shrinking reject Grey16 and
    // paletted colour before touching any pixel.
    Unsupported();
}

// Rounds to the nearest integer, ties to even, for 0 <= v < 2^22 (in the default
// rounding mode); cheap enough for every pixel and open to vectorising.
inline float RoundHalfEven(float v)
{
    return (v + 12582912.0f) - 12582912.0f;
}

// The tables of the last exponent asked for, shared by calls that use the same one.
std::shared_ptr<const TGammaTables> GammaTablesFor(float gamma)
{
    static std::mutex mutex;
    static std::shared_ptr<const TGammaTables> last;
    static float lastGamma = 0;
    std::lock_guard lock(mutex);
    // Only the latest exponent is kept, so callers alternating two exponents rebuild the tables
    // each time. Tables already handed out stay alive through their shared_ptr.
    if (!last || lastGamma != gamma) {
        auto tables = std::make_shared<TGammaTables>();
        BuildGammaTables(gamma, *tables);
        last = std::move(tables);
        lastGamma = gamma;
    }
    return last;
}

// Copies Source's palette to Target and allocates it in Source's format.
void PrepareTarget(const TLinearBitmap& source, TLinearBitmap& target, int32_t width, int32_t height)
{
    target.New(width, height, source.PixelFormat());
    if (source.Palette())
        *target.Palette() = *source.Palette();
}

// Runs Make(result) and puts the result in Target, or in Source when Target is null or
// Source itself.
template <typename Make>
void IntoTarget(TLinearBitmap& source, TLinearBitmap* target, Make make)
{
    // When working in place, make still reads rows of source while it writes. The result is
    // therefore built in a separate bitmap and only then handed over.
    if (target && target != &source) {
        make(*target);
        return;
    }
    TLinearBitmap result;
    make(result);
    source.TakeOver(result);
}

struct Axis {
    double offset;
    double step;
};

Axis AxisFor(int32_t n, int32_t m)
{
    // Target index j samples source position offset + j x step. A single target pixel samples 0.5,
    // between the first two source pixels.
    if (m <= 1)
        return {0.5, 0};
    if (m < n) {
        const double ratio = static_cast<double>(m) / n;
        if (ratio >= 0.5)
            return {1 - ratio, ((n - 1) - 2 * (1 - ratio)) / (m - 1)};
        return {0.5, static_cast<double>(n - 2) / (m - 1)};
    }
    // When enlarging, the end positions land exactly on the end pixels; for example, n = 2, m = 3
    // gives 0, 0.5 and 1.
    return {0, static_cast<double>(n - 1) / (m - 1)};
}

// Source index and weight of the next one for a position; the last index moves back
// one with weight 1. A single-pixel axis uses its pixel on both sides.
void Split(double position, int32_t n, int32_t& index, float& fraction)
{
    if (n == 1) {
        index = 0;
        fraction = 0;
        return;
    }
    index = static_cast<int32_t>(position);
    double f = position - index;
    if (index >= n - 1) {
        index = n - 2;
        f = 1;
    }
    fraction = static_cast<float>(f);
}

}  // namespace

void BuildGammaTables(float gamma, TGammaTables& tables)
{
    // Lin[v] is byte v linearised but kept on the 0..255 scale, as a float.
    tables.Lin[0] = 0;
    for (int v = 1; v < 256; ++v)
        tables.Lin[v] = static_cast<float>(255 * std::pow(v / 255.0, static_cast<double>(gamma)));
    tables.Inv[0] = 0;
    const double inverse = 1 / static_cast<double>(gamma);
    // Inv covers 0..65280, that is 255 x 256, so a linear value scaled by 256 indexes it directly;
    // callers clamp to 65280 before the lookup.
    for (int i = 1; i <= 65280; ++i)
        tables.Inv[i] = static_cast<uint8_t>(std::nearbyint(255 * std::pow(i / 65280.0, inverse)));
}

// Source and target of a bilinear run, with the column positions shared by all chunks.
class TBilinearResizeProcess : public TMultiCoreProcess {
public:
    const TLinearBitmap* Source = nullptr;
    TLinearBitmap* Target = nullptr;

    void Prepare()
    {
        // This must run after Source and Target are set and before RunMultiCore. Every chunk reads
        // the column indices and weights it fills but never writes them.
        const int32_t w = Source->Width(), W = Target->Width();
        const Axis x = AxisFor(w, W);
        columns_.resize(static_cast<size_t>(W));
        fractions_.resize(static_cast<size_t>(W));
        // Along the row the position is stepped by addition.
        double position = x.offset;
        for (int32_t j = 0; j < W; ++j, position += x.step)
            Split(position, w, columns_[static_cast<size_t>(j)], fractions_[static_cast<size_t>(j)]);
        rows_ = AxisFor(Source->Height(), Target->Height());
    }

protected:
    std::vector<int32_t> columns_;
    std::vector<float> fractions_;
    Axis rows_{};
};

class TBilinearGammaResizeProcess : public TBilinearResizeProcess {
public:
    std::shared_ptr<const TGammaTables> GammaTables;
};

// The rows of one chunk: each target row mixes two source rows that are first
// interpolated along x; a source row shared by consecutive target rows is done once.
template <typename Sample, int Channels, bool Gamma>
class TBilinearResizeRows
    : public std::conditional_t<Gamma, TBilinearGammaResizeProcess, TBilinearResizeProcess> {
public:
    void ProcessChunk(TMultiCoreProcessThread*, const TThreadData& chunk) override
    {
        const TLinearBitmap& source = *this->Source;
        TLinearBitmap& target = *this->Target;
        const int32_t W = target.Width(), h = source.Height();
        const size_t n = static_cast<size_t>(W) * Channels;
        // With a one-pixel-wide source the next column is the same pixel, so no read goes past the
        // row.
        const int32_t nextColumn = source.Width() == 1 ? 0 : Channels;
        std::vector<float> upper(n), lower(n);
        // These are the source rows held, already interpolated along x, in upper and lower; -1
        // means none yet, and they last only for one chunk.
        int32_t upperRow = -1, lowerRow = -1;
        const float* lin = nullptr;
        const uint8_t* inv = nullptr;
        if constexpr (Gamma) {
            lin = this->GammaTables->Lin;
            inv = this->GammaTables->Inv;
        }

        auto horizontal = [&](int32_t sourceRow, float* out) {
            const auto* s = reinterpret_cast<const Sample*>(source.ScanLine(sourceRow));
            for (int32_t j = 0; j < W; ++j) {
                const Sample* p = s + static_cast<size_t>(this->columns_[static_cast<size_t>(j)]) * Channels;
                const float f = this->fractions_[static_cast<size_t>(j)];
                for (int c = 0; c < Channels; ++c) {
                    float a, b;
                    if constexpr (Gamma) {
                        a = lin[p[c]];
                        b = lin[p[c + nextColumn]];
                    } else {
                        a = static_cast<float>(p[c]);
                        b = static_cast<float>(p[c + nextColumn]);
                    }
                    out[static_cast<size_t>(j) * Channels + c] = a + f * (b - a);
                }
            }
        };

        for (int32_t k = chunk.First; k <= chunk.Last; ++k) {
            // Computed from k rather than stepped, so that results do not depend on chunking.
            int32_t iy;
            float fy;
            Split(this->rows_.offset + k * this->rows_.step, h, iy, fy);
            const int32_t iy2 = h == 1 ? iy : iy + 1;
            // Moving down, the new upper row is often the old lower row, so swapping the buffers
            // reuses it instead of interpolating it again.
            if (upperRow != iy) {
                if (lowerRow == iy) {
                    upper.swap(lower);
                    std::swap(upperRow, lowerRow);
                } else {
                    horizontal(iy, upper.data());
                    upperRow = iy;
                }
            }
            if (lowerRow != iy2) {
                horizontal(iy2, lower.data());
                lowerRow = iy2;
            }
            auto* d = reinterpret_cast<Sample*>(target.ScanLine(k));
            const float* u = upper.data();
            const float* l = lower.data();
            for (size_t i = 0; i < n; ++i) {
                const float v = u[i] + fy * (l[i] - u[i]);
                // v is at most 255 because both mixes use weights in 0..1, so v x 256 is at most
                // 65280; the clamp keeps the index inside Inv.
                if constexpr (Gamma)
                    d[i] = inv[std::min(static_cast<int32_t>(RoundHalfEven(v * 256)), 65280)];
                else
                    d[i] = static_cast<Sample>(RoundHalfEven(v));
            }
        }
    }
};

using TBilinearResizeProcess8bit = TBilinearResizeRows<uint8_t, 1, false>;
using TBilinearGammaResizeProcess8bit = TBilinearResizeRows<uint8_t, 1, true>;
using TBilinearResizeProcess16bit = TBilinearResizeRows<uint16_t, 1, false>;
using TBilinearResizeProcess24bit = TBilinearResizeRows<uint8_t, 3, false>;
using TBilinearGammaResizeProcess24bit = TBilinearResizeRows<uint8_t, 3, true>;

void BilinearResize(const TLinearBitmap& source, TLinearBitmap& target, float gamma, int threads)
{
    if (!source.Present() || !target.Present())
        return;
    if (target.PixelFormat() != source.PixelFormat())
        PrepareTarget(source, target, target.Width(), target.Height());
    std::unique_ptr<TBilinearResizeProcess> process;
    const bool plain = gamma == 1.0f;
    // 16-bit grey has no gamma path, so any gamma other than exactly 1 throws.
    if (source.PixelFormat() == TPixelFormat::Grey16) {
        if (!plain)
            Unsupported();
        process = std::make_unique<TBilinearResizeProcess16bit>();
    } else if (AveragedChannels(source) == 1) {
        process = plain ? std::unique_ptr<TBilinearResizeProcess>(std::make_unique<TBilinearResizeProcess8bit>())
                        : std::make_unique<TBilinearGammaResizeProcess8bit>();
    } else {
        process = plain ? std::unique_ptr<TBilinearResizeProcess>(std::make_unique<TBilinearResizeProcess24bit>())
                        : std::make_unique<TBilinearGammaResizeProcess24bit>();
    }
    // Only the gamma variants derive from TBilinearGammaResizeProcess, so tables are attached
    // exactly when they will be read.
    if (auto* withGamma = dynamic_cast<TBilinearGammaResizeProcess*>(process.get()))
        withGamma->GammaTables = GammaTablesFor(gamma);
    process->Source = &source;
    process->Target = &target;
    process->Prepare();
    RunMultiCore(*process, 0, target.Height() - 1, threads, 64);
}

void HalveImage(TLinearBitmap& source, TLinearBitmap* target, float gamma)
{
    const int channels = AveragedChannels(source);
    // An odd last column or row is dropped: a 5 x 3 source gives 2 x 1, built from columns 0-3 and
    // rows 0-1.
    const int32_t W = source.Width() / 2, H = source.Height() / 2;
    // A source one pixel wide or high has nothing to halve and yields an empty bitmap.
    if (W < 1 || H < 1) {
        IntoTarget(source, target, [](TLinearBitmap& result) { result.Clear(); });
        return;
    }
    const bool plain = gamma == 1.0f;
    const std::shared_ptr<const TGammaTables> tables = plain ? nullptr : GammaTablesFor(gamma);
    IntoTarget(source, target, [&](TLinearBitmap& result) {
        PrepareTarget(source, result, W, H);
        const int32_t n = W * channels;
        for (int32_t r = 0; r < H; ++r) {
            const uint8_t* a = source.ScanLine(2 * r);
            const uint8_t* b = source.ScanLine(2 * r + 1);
            uint8_t* d = result.ScanLine(r);
            for (int32_t i = 0; i < n; ++i) {
                // Output byte i is channel i % channels of pixel i / channels, whose 2 x 2 block
                // starts at twice that pixel. Example with channels 3, i = 4: x = 7, and the block
                // also reads x + 3.
                const int32_t x = (i / channels) * 2 * channels + i % channels;
                if (plain) {
                    // Adding 2 before the shift rounds the mean of four to nearest, halves up: 1 +
                    // 1 + 2 + 2 = 6 gives 2.
                    d[i] = static_cast<uint8_t>((a[x] + a[x + channels] + b[x] + b[x + channels] + 2) >> 2);
                } else {
                    const float* lin = tables->Lin;
                    const float sum = lin[a[x]] + lin[a[x + channels]] + lin[b[x]] + lin[b[x + channels]];
                    // Four linear values of up to 255 sum to at most 1020, and 64 x 1020 = 65280,
                    // which is the mean times 256, as Inv expects.
                    d[i] = tables->Inv[std::min(static_cast<int32_t>(RoundHalfEven(64 * sum)), 65280)];
                }
            }
        }
    });
}

void DoubleImage(TLinearBitmap& source, TLinearBitmap* target, float gamma)
{
    const int C = AveragedChannels(source);
    const int32_t w = source.Width(), h = source.Height();
    if (w < 2 || h < 2)
        throw ELinearBitmap("Invalid bitmap size");
    const bool plain = gamma == 1.0f;
    std::shared_ptr<const TGammaTables> tables;
    std::vector<uint8_t> mix;  // MixEqual built for the exponent
    if (!plain) {
        tables = GammaTablesFor(gamma);
        // mix[a x 256 + b] is the gamma-correct average of two bytes. It is built once per call
        // because it depends only on the exponent, and it is filled symmetrically so each pair is
        // computed once.
        mix.resize(65536);
        const double inverse = 1 / static_cast<double>(gamma);
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y <= x; ++y) {
                const double lx = x ? 255 * std::pow(x / 255.0, static_cast<double>(gamma)) : 0;
                const double ly = y ? 255 * std::pow(y / 255.0, static_cast<double>(gamma)) : 0;
                mix[x * 256 + y] = mix[y * 256 + x] =
                    static_cast<uint8_t>(std::nearbyint(255 * std::pow((lx + ly) / 510, inverse)));
            }
    }
    auto avg2 = [&](int a, int b) -> uint8_t {
        return plain ? static_cast<uint8_t>((a + b + 1) >> 1) : mix[a * 256 + b];
    };
    auto avg4 = [&](int a, int b, int c, int d) -> uint8_t {
        if (plain)
            return static_cast<uint8_t>((a + b + c + d + 2) >> 2);
        const float* lin = tables->Lin;
        return tables->Inv[std::min(static_cast<int32_t>(RoundHalfEven(64 * (lin[a] + lin[b] + lin[c] + lin[d]))),
                                    65280)];
    };
    IntoTarget(source, target, [&](TLinearBitmap& result) {
        PrepareTarget(source, result, 2 * w, 2 * h);
        // Source row y becomes output row 2y + 1, and its average with row y + 1 becomes row 2y +
        // 2. Likewise, source pixel x lands at column 2x + 1, column 0 repeats pixel 0, and the
        // even columns between hold averages.
        for (int32_t y = 0; y + 1 < h; ++y) {
            const uint8_t* P = source.ScanLine(y);
            const uint8_t* Q = source.ScanLine(y + 1);
            uint8_t* top = result.ScanLine(2 * y + 1);
            uint8_t* bottom = result.ScanLine(2 * y + 2);
            for (int c = 0; c < C; ++c) {
                top[c] = P[c];
                bottom[c] = avg2(P[c], Q[c]);
                for (int32_t x = 1; x < w; ++x) {
                    const int p0 = P[(x - 1) * C + c], p1 = P[x * C + c];
                    const int q0 = Q[(x - 1) * C + c], q1 = Q[x * C + c];
                    top[(2 * x - 1) * C + c] = static_cast<uint8_t>(p0);
                    top[2 * x * C + c] = avg2(p0, p1);
                    bottom[(2 * x - 1) * C + c] = avg2(p0, q0);
                    bottom[2 * x * C + c] = avg4(p0, p1, q0, q1);
                }
                // Column 2w - 1 takes the last source pixel and its vertical average, since no
                // pixel lies to its right.
                top[(2 * w - 1) * C + c] = P[(w - 1) * C + c];
                bottom[(2 * w - 1) * C + c] = avg2(P[(w - 1) * C + c], Q[(w - 1) * C + c]);
            }
        }
        const size_t row = static_cast<size_t>(2 * w) * C;
        // Output rows 0 and 2h - 1 repeat their neighbours; they are copied after the loop, once
        // rows 1 and 2h - 2 are filled.
        std::memcpy(result.ScanLine(0), result.ScanLine(1), row);
        std::memcpy(result.ScanLine(2 * h - 1), result.ScanLine(2 * h - 2), row);
    });
}

void ShrinkImage(const TLinearBitmap& source, TLinearBitmap& target, float gamma)
{
    const int C = AveragedChannels(source);
    if (!target.Present())
        return;
    if (target.PixelFormat() != source.PixelFormat())
        PrepareTarget(source, target, target.Width(), target.Height());
    const int32_t w = source.Width(), h = source.Height(), W = target.Width(), H = target.Height();
    // Block bounds: block k ends at round(k x step), the step added up k times.
    auto bounds = [](int32_t n, int32_t m) {
        const double step = m > 1 ? static_cast<double>(n - 1) / (m - 1) : 0;
        std::vector<std::pair<int32_t, int32_t>> blocks(static_cast<size_t>(m));
        double position = 0;
        int32_t previousEnd = -1;
        for (int32_t k = 0; k < m; ++k, position += step) {
            // Example n = 10, m = 4: step 3, blocks [0,0], [1,3], [4,6] and [7,9]. The min keeps
            // every block non-empty, and a single output row or column uses only source pixel 0.
            const int32_t end = std::clamp(static_cast<int32_t>(std::nearbyint(position)), 0, n - 1);
            const int32_t start = std::min(previousEnd + 1, end);
            blocks[static_cast<size_t>(k)] = {start, end};
            previousEnd = end;
        }
        return blocks;
    };
    const auto rows = bounds(h, H);
    const auto columns = bounds(w, W);
    const bool plain = gamma == 1.0f;
    const std::shared_ptr<const TGammaTables> tables = plain ? nullptr : GammaTablesFor(gamma);
    std::vector<double> sums(static_cast<size_t>(W) * C);
    for (int32_t k = 0; k < H; ++k) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const auto [top, bottom] = rows[static_cast<size_t>(k)];
        // Sums restart for every output row and gather, for every output column, its whole block
        // of source rows and columns.
        for (int32_t y = top; y <= bottom; ++y) {
            const uint8_t* s = source.ScanLine(y);
            for (int32_t j = 0; j < W; ++j) {
                const auto [left, right] = columns[static_cast<size_t>(j)];
                for (int32_t x = left; x <= right; ++x)
                    for (int c = 0; c < C; ++c)
                        sums[static_cast<size_t>(j) * C + c] += plain ? s[x * C + c] : tables->Lin[s[x * C + c]];
            }
        }
        uint8_t* d = target.ScanLine(k);
        for (int32_t j = 0; j < W; ++j) {
            const auto [left, right] = columns[static_cast<size_t>(j)];
            const double count = static_cast<double>(bottom - top + 1) * (right - left + 1);
            for (int c = 0; c < C; ++c) {
                const double sum = sums[static_cast<size_t>(j) * C + c];
                // Plain values round to nearest with ties to even; the gamma path divides by each
                // block's own area and scales the mean by 256 for Inv.
                d[j * C + c] = plain ? static_cast<uint8_t>(std::nearbyint(sum / count))
                                     : tables->Inv[std::min(static_cast<int32_t>(std::nearbyint(sum * 256 / count)), 65280)];
            }
        }
    }
}

void NearestResize(TLinearBitmap& source, int32_t width, int32_t height, TLinearBitmap* target)
{
    if (!source.Present() || width < 1 || height < 1)
        return;
    const int32_t w = source.Width(), h = source.Height();
    const int bpp = source.BytesPerPixel();
    std::vector<int32_t> columns(static_cast<size_t>(width));
    double position = 0;
    // Column j reads source column floor(j x w / width), stepped by addition and clamped to w - 1;
    // for example, w = 3, width = 2 reads columns 0 and 1.
    const double stepX = static_cast<double>(w) / width;
    for (int32_t j = 0; j < width; ++j, position += stepX)
        columns[static_cast<size_t>(j)] = std::min(static_cast<int32_t>(position), w - 1);
    IntoTarget(source, target, [&](TLinearBitmap& result) {
        PrepareTarget(source, result, width, height);
        double y = 0;
        const double stepY = static_cast<double>(h) / height;
        // Rows are picked the same way. Whole pixels are copied as raw bytes, so any pixel size,
        // including palette indices, works.
        for (int32_t k = 0; k < height; ++k, y += stepY) {
            const uint8_t* s = source.ScanLine(std::min(static_cast<int32_t>(y), h - 1));
            uint8_t* d = result.ScanLine(k);
            for (int32_t j = 0; j < width; ++j)
                std::memcpy(d + j * bpp, s + columns[static_cast<size_t>(j)] * bpp, static_cast<size_t>(bpp));
        }
    });
}

void ResizeImage(const TLinearBitmap& source, TLinearBitmap& target, int32_t width, int32_t height, float gamma)
{
    if (&source == &target)
        throw ELinearBitmap("Invalid bitmap size");
    const int32_t w = source.Width(), h = source.Height();
    if (w <= 0 || width <= 0 || height <= 0) {
        target.Clear();
        return;
    }
    PrepareTarget(source, target, width, height);
    if (w == width && h == height) {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(target.ScanLine(y), source.ScanLine(y), static_cast<size_t>(w) * source.BytesPerPixel());
        return;
    }
    // The special cases take a mutable source only when working in place.
    auto& mutableSource = const_cast<TLinearBitmap&>(source);
    // Paletted colour cannot be averaged, since AveragedChannels throws for it, so it is always
    // resized by nearest neighbour.
    if (source.PixelFormat() == TPixelFormat::Indexed8 && !source.IsGrey()) {
        NearestResize(mutableSource, width, height, &target);
        return;
    }
    const bool wider = width > w, higher = height > h;
    const bool narrower = width < w, lower = height < h;
    // The special paths apply only when neither axis grows while the other shrinks. Grey16 is
    // excluded because those paths read 8-bit samples.
    const bool sameWay = !(wider && lower) && !(narrower && higher);
    if (sameWay && source.PixelFormat() != TPixelFormat::Grey16) {
        // Halves are truncated, so a 5 x 5 source resized to 2 x 2 is halved, dropping its last
        // row and column.
        if (width == w / 2 && height == h / 2) {
            HalveImage(mutableSource, &target, gamma);
            return;
        }
        if (width == 2 * w && height == 2 * h && w >= 2 && h >= 2) {
            DoubleImage(mutableSource, &target, gamma);
            return;
        }
        // Shrinking by more than half on an axis uses box averages, so every source pixel counts;
        // the 64-bit product keeps 2 x width from overflowing.
        if (2 * int64_t{width} < w || 2 * int64_t{height} < h) {
            ShrinkImage(source, target, gamma);
            return;
        }
    }
    BilinearResize(source, target, gamma);
}

void ResizeImageInPlace(TLinearBitmap& image, int32_t width, int32_t height, float gamma)
{
    if (image.Width() == width && image.Height() == height)
        return;
    TLinearBitmap result;
    ResizeImage(image, result, width, height, gamma);
    image.TakeOver(result);
}

}  // namespace quillary
