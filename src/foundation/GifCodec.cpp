/*
 * Reads and writes GIF through giflib using in-memory callbacks. Decode feeds the buffer to giflib
 * via MemoryInput and ReadFromMemory, skips records up to the first image, takes a transparent
 * index from a graphics control extension seen before it, and draws that frame onto an Indexed8
 * bitmap the size of the logical screen. Encode makes an Indexed8 copy of any bitmap, either by
 * copying, by grey conversion, by exact colour mapping or by QuantizeAdaptive, and writes it as
 * one frame with a 256-entry global colour map into a vector through WriteToVector. Errors are
 * thrown as ELinearBitmap.
 */
#include "foundation/GifCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace quillary {

namespace {

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// giflib read callback. It copies at most what remains after pos, so giflib sees a short read at
// the end of the buffer and never reads past size; a negative count copies nothing.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), in->size - in->pos);
    std::memcpy(out, in->data + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

// giflib write callback: appends to the output vector and always reports the full count as
// written.
int WriteToVector(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

[[noreturn]] void Fail(int error)
{
    const char* text = GifErrorString(error);
    throw ELinearBitmap(std::string("Invalid GIF file: ") + (text ? text : "unknown error"));
}

// Closes the decoder on every exit from Decode, including the throws from Fail; the close error is
// ignored.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

}  // namespace

void TGIFLoader::Decode(const uint8_t* data, size_t size, const std::string&, TLinearBitmap& image)
{
    // Cleared first, so a failed decode leaves -1.
    TransparentColor = -1;
    MemoryInput input{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
    if (!gif)
        Fail(error);
    GifCloser closer{gif};
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            Fail(gif->Error);
        if (record == TERMINATE_RECORD_TYPE)
            throw ELinearBitmap("Invalid GIF file: no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                Fail(gif->Error);
            // In a graphics control block, block[0] is its length, bit 0 of block[1] flags
            // transparency and block[4] holds the index. When several flagged blocks precede the
            // image, the last one wins.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
            // The remaining sub-blocks must be consumed before the next record can be read; block
            // becomes null after the last one.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    Fail(gif->Error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            Fail(gif->Error);
        const GifImageDesc& frame = gif->Image;
        CheckReadSize(frame.Width, frame.Height);
        // A 12-bit LZW code stands for at most 4096 pixels; larger frames cannot be in the file.
        const double dataPixels = 4096.0 * static_cast<double>(size - input.pos) + 65536;
        if (static_cast<double>(frame.Width) * frame.Height > dataPixels)
            throw ELinearBitmap("Invalid GIF file: image data too short");
        // A screen size of 0 falls back to the frame's far edge.
        int screenW = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
        int screenH = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
        // The screen around the frame is background only: one the data cannot justify is
        // cut to the frame, so that a few bytes cannot claim a huge picture.
        int originX = 0, originY = 0;
        if (static_cast<double>(screenW) * screenH > dataPixels) {
            screenW = frame.Width;
            screenH = frame.Height;
            // With the screen cut to the frame, the origin shifts the frame's coordinates so that
            // it lands at 0,0.
            originX = frame.Left;
            originY = frame.Top;
        }
        CheckReadSize(screenW, screenH);
        // A local colour map takes precedence over the global one; with neither, the picture is
        // read as grey.
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        image.New(screenW, screenH, TPixelFormat::Indexed8);
        TPalette& palette = *image.Palette();
        palette.fill(0);
        if (map)
            for (int i = 0; i < map->ColorCount && i < 256; ++i) {
                // The palette is stored as B,G,R triples; entries past ColorCount stay 0.
                palette[3 * i] = map->Colors[i].Blue;
                palette[3 * i + 1] = map->Colors[i].Green;
                palette[3 * i + 2] = map->Colors[i].Red;
            }
        else
            palette = GreyPalette();
        // Pixels the frame does not cover get the transparent index, or the screen's background
        // index when there is none; memset uses only its low byte.
        const int background = transparent >= 0 ? transparent : gif->SBackGroundColor;
        std::memset(image.Data(), background, static_cast<size_t>(image.Size()));

        std::vector<GifPixelType> row(static_cast<size_t>(frame.Width));
        auto readRow = [&](int y) {
            // Each row is read before the bounds check, so rows that fall off the screen are still
            // consumed and the decoder stays in step.
            if (DGifGetLine(gif, row.data(), frame.Width) == GIF_ERROR)
                Fail(gif->Error);
            const int ty = frame.Top - originY + y;
            if (ty < 0 || ty >= screenH)
                return;
            const int frameLeft = frame.Left - originX;
            const int left = std::max(frameLeft, 0);
            // Horizontal clipping. For example, a frameLeft of -3 with width 10 on a 5-wide screen
            // gives left 0 and right 5, copying row[3..7].
            const int right = std::min(frameLeft + frame.Width, screenW);
            if (left < right)
                std::memcpy(image.ScanLine(ty) + left, row.data() + (left - frameLeft),
                            static_cast<size_t>(right - left));
        };
        if (frame.Interlace) {
            // GIF stores interlaced rows in four passes: rows 0, 8, 16 and so on, then 4, 12, and
            // so on, then 2, 6, and so on, then the odd rows. readRow receives each row's true y.
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < frame.Height; y += step[pass])
                    readRow(y);
        } else {
            for (int y = 0; y < frame.Height; ++y)
                readRow(y);
        }
        // Set only after the whole frame has been decoded.
        TransparentColor = transparent;
        return;
    }
}

namespace {

// A box of the median cut: a range of the histogram's cells, sorted along one channel.
struct TColorBox {
    size_t First, Last;
    double Error;
};

// 256 colours chosen by median cut on a 6-bit-per-channel histogram, then the picture
// mapped with Floyd-Steinberg error diffusion, so that gradients keep their shades.
void QuantizeAdaptive(const TLinearBitmap& image, TLinearBitmap& indexed)
{
    const int32_t w = image.Width(), h = image.Height();
    constexpr int Bits = 6;
    constexpr int Cells = 1 << (3 * Bits);
    // Keeps the top 6 bits of each channel and packs them with red highest; for example, (255, 0,
    // 4) gives 63 << 12 | 0 | 1 = 258049.
    const auto cellOf = [](int r, int g, int b) { return (r >> (8 - Bits)) << (2 * Bits) | (g >> (8 - Bits)) << Bits | b >> (8 - Bits); };
    struct TCell {
        double Count = 0, Sum[3] = {0, 0, 0};
    };
    std::vector<TCell> cells(Cells);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TImageColor c = image.GetPixel(x, y);
            // The low byte is red and bits 16-23 are blue, which matches the B,G,R palette order
            // written below.
            const int rgb[3] = {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
            TCell& cell = cells[size_t(cellOf(rgb[0], rgb[1], rgb[2]))];
            cell.Count += 1;
            for (int k = 0; k < 3; ++k)
                cell.Sum[k] += rgb[k];
        }
    std::vector<int> used;
    for (int i = 0; i < Cells; ++i)
        if (cells[size_t(i)].Count > 0)
            used.push_back(i);
    // For each channel, q - s²/n is the pixel-weighted spread of the cells' mean values: two
    // one-pixel cells with means 0 and 10 give 100 - 100/2 = 50. Error sums all three channels,
    // and axis is set to the channel with the largest spread.
    const auto boxError = [&](TColorBox& box, int& axis) {
        double best = -1;
        box.Error = 0;
        for (int k = 0; k < 3; ++k) {
            double n = 0, s = 0, q = 0;
            for (size_t i = box.First; i < box.Last; ++i) {
                const TCell& cell = cells[size_t(used[i])];
                const double m = cell.Sum[k] / cell.Count;
                n += cell.Count;
                s += cell.Sum[k];
                q += cell.Count * m * m;
            }
            const double e = q - s * s / n;
            box.Error += e;
            if (e > best) {
                best = e;
                axis = k;
            }
        }
    };
    // One box covering every used cell; it is split until there are 256 boxes, or until no box
    // with two or more cells has a positive error.
    std::vector<TColorBox> boxes{{0, used.size(), 0}};
    int axis = 0;
    boxError(boxes[0], axis);
    while (boxes.size() < 256) {
        // Picks the splittable box with the largest error; boxes holding a single cell cannot be
        // split.
        size_t pick = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].Last - boxes[i].First > 1 && (pick == boxes.size() || boxes[i].Error > boxes[pick].Error))
                pick = i;
        if (pick == boxes.size() || boxes[pick].Error <= 0)
            break;
        TColorBox box = boxes[pick];
        // The shared axis was last set by a previous split's halves, so it is recomputed for the
        // box being split.
        boxError(box, axis);
        std::sort(used.begin() + std::ptrdiff_t(box.First), used.begin() + std::ptrdiff_t(box.Last), [&](int a, int b) {
            return cells[size_t(a)].Sum[axis] / cells[size_t(a)].Count < cells[size_t(b)].Sum[axis] / cells[size_t(b)].Count;
        });
        // Split where half the pixels lie on each side.
        double total = 0, running = 0;
        for (size_t i = box.First; i < box.Last; ++i)
            total += cells[size_t(used[i])].Count;
        // The split always leaves at least one cell on each side. For example, counts 5, 1, 1
        // (total 7) reach 3.5 at the first cell, which gives a split at First + 1.
        size_t split = box.First + 1;
        for (size_t i = box.First; i + 1 < box.Last; ++i) {
            running += cells[size_t(used[i])].Count;
            split = i + 1;
            if (running >= total / 2)
                break;
        }
        TColorBox low{box.First, split, 0}, high{split, box.Last, 0};
        boxError(low, axis);
        boxError(high, axis);
        boxes[pick] = low;
        boxes.push_back(high);
    }
    indexed.New(w, h, TPixelFormat::Indexed8);
    TPalette& palette = *indexed.Palette();
    palette.fill(0);
    std::vector<std::array<int, 3>> colors;
    for (const TColorBox& box : boxes) {
        double n = 0, s[3] = {0, 0, 0};
        for (size_t i = box.First; i < box.Last; ++i) {
            const TCell& cell = cells[size_t(used[i])];
            n += cell.Count;
            for (int k = 0; k < 3; ++k)
                s[k] += cell.Sum[k];
        }
        // Each palette entry is the pixel-weighted mean colour of its box's cells, rounded.
        const std::array<int, 3> rgb{int(std::lround(s[0] / n)), int(std::lround(s[1] / n)), int(std::lround(s[2] / n))};
        palette[3 * colors.size()] = uint8_t(rgb[2]);
        palette[3 * colors.size() + 1] = uint8_t(rgb[1]);
        palette[3 * colors.size() + 2] = uint8_t(rgb[0]);
        colors.push_back(rgb);
    }
    // Nearest palette entry per histogram cell, found when first needed.
    std::vector<int16_t> nearest(Cells, -1);
    // Results are cached per histogram cell, so the first colour looked up in a cell decides the
    // entry for every later colour in that cell.
    const auto nearestTo = [&](int r, int g, int b) {
        int16_t& known = nearest[size_t(cellOf(r, g, b))];
        if (known < 0) {
            int best = INT_MAX;
            for (size_t i = 0; i < colors.size(); ++i) {
                const int dr = colors[i][0] - r, dg = colors[i][1] - g, db = colors[i][2] - b;
                const int d = dr * dr + dg * dg + db * db;
                if (d < best) {
                    best = d;
                    known = int16_t(i);
                }
            }
        }
        return known;
    };
    // Serpentine Floyd-Steinberg; errors are kept in two rows with a cell of margin each side.
    std::vector<std::array<int, 3>> current(size_t(w) + 2), next(size_t(w) + 2);
    for (int32_t y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), std::array<int, 3>{0, 0, 0});
        // Even rows run left to right and odd rows right to left; step always points to the next
        // pixel on the row.
        const bool forward = y % 2 == 0;
        uint8_t* out = indexed.ScanLine(y);
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = forward ? i : w - 1 - i;
            const int step = forward ? 1 : -1;
            const TImageColor c = image.GetPixel(x, y);
            const int source[3] = {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
            int want[3];
            for (int k = 0; k < 3; ++k)
                want[k] = std::clamp(source[k] + current[size_t(x + 1)][size_t(k)] / 16, 0, 255);
            const int16_t index = nearestTo(want[0], want[1], want[2]);
            out[x] = uint8_t(index);
            for (int k = 0; k < 3; ++k) {
                // The error is measured from the clamped wanted colour and spread with the weights
                // 7, 3, 5 and 1, which sum to 16.
                const int e = want[k] - colors[size_t(index)][size_t(k)];
                current[size_t(x + 1 + step)][size_t(k)] += 7 * e;
                next[size_t(x + 1 - step)][size_t(k)] += 3 * e;
                next[size_t(x + 1)][size_t(k)] += 5 * e;
                next[size_t(x + 1 + step)][size_t(k)] += e;
            }
        }
        // The row that was next becomes current; the old current is cleared at the start of the
        // following row.
        std::swap(current, next);
    }
}

}  // namespace

std::vector<uint8_t> TGIFLoader::Encode(const std::string&, const TLinearBitmap& image)
{
    TLinearBitmap indexed;
    if (image.PixelFormat() == TPixelFormat::Indexed8) {
        // Indexed pictures are written with their own palette.
        indexed.Assign(image);
    } else if (image.PixelFormat() == TPixelFormat::Grey16) {
        indexed.Assign(image);
        indexed.ChangeFormat(TPixelFormat::Indexed8);
    } else {
        // Exact colours when there are at most 256, else an adaptive palette.
        indexed.New(image.Width(), image.Height(), TPixelFormat::Indexed8);
        std::map<TImageColor, uint8_t> colors;
        bool exact = true;
        for (int32_t y = 0; y < image.Height() && exact; ++y)
            for (int32_t x = 0; x < image.Width() && exact; ++x) {
                const TImageColor c = image.GetPixel(x, y);
                // Each new colour takes the next index. The 257th stops both loops;
                // QuantizeAdaptive then rebuilds the indexed bitmap from scratch, so the indices
                // already written are discarded.
                auto [at, added] = colors.try_emplace(c, static_cast<uint8_t>(colors.size()));
                if (added && colors.size() > 256)
                    exact = false;
                else
                    indexed.ScanLine(y)[x] = at->second;
            }
        if (exact) {
            TPalette& palette = *indexed.Palette();
            palette.fill(0);
            for (const auto& [color, index] : colors) {
                // Written as B,G,R, the same order the decoder fills.
                palette[3 * index] = static_cast<uint8_t>(color >> 16);
                palette[3 * index + 1] = static_cast<uint8_t>(color >> 8);
                palette[3 * index + 2] = static_cast<uint8_t>(color);
            }
        } else {
            QuantizeAdaptive(image, indexed);
        }
    }
    // GIF stores width and height in 16 bits.
    if (indexed.Width() > 65535 || indexed.Height() > 65535)
        throw ELinearBitmap("Error writing GIF file: the image is too large");

    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    if (!gif)
        throw ELinearBitmap("Error writing GIF file");
    GifColorType colors[256];
    const TPalette& palette = *indexed.Palette();
    // The B,G,R palette is reordered into giflib's red, green, blue colour entries.
    for (int i = 0; i < 256; ++i)
        colors[i] = {palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    // A screen with 8-bit colour resolution and background index 0, then one non-interlaced image
    // at 0,0 that uses the global map.
    bool ok = map && EGifPutScreenDesc(gif, indexed.Width(), indexed.Height(), 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, indexed.Width(), indexed.Height(), false, nullptr) != GIF_ERROR;
    for (int32_t y = 0; ok && y < indexed.Height(); ++y)
        ok = EGifPutLine(gif, indexed.ScanLine(y), indexed.Width()) != GIF_ERROR;
    // The map is freed whether or not writing succeeded.
    GifFreeMapObject(map);
    // The file is closed even after a failure so that giflib's state is released; a failing close
    // also fails the write.
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    if (!ok)
        throw ELinearBitmap("Error writing GIF file");
    return out;
}

}  // namespace quillary
