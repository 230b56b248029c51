#include "foundation/GifCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace quillary {

namespace {

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), in->size - in->pos);
    std::memcpy(out, in->data + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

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
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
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
        const int screenW = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
        const int screenH = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
        CheckReadSize(screenW, screenH);
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        image.New(screenW, screenH, TPixelFormat::Indexed8);
        TPalette& palette = *image.Palette();
        palette.fill(0);
        if (map)
            for (int i = 0; i < map->ColorCount && i < 256; ++i) {
                palette[3 * i] = map->Colors[i].Blue;
                palette[3 * i + 1] = map->Colors[i].Green;
                palette[3 * i + 2] = map->Colors[i].Red;
            }
        else
            palette = GreyPalette();
        const int background = transparent >= 0 ? transparent : gif->SBackGroundColor;
        std::memset(image.Data(), background, static_cast<size_t>(image.Size()));

        std::vector<GifPixelType> row(static_cast<size_t>(frame.Width));
        auto readRow = [&](int y) {
            if (DGifGetLine(gif, row.data(), frame.Width) == GIF_ERROR)
                Fail(gif->Error);
            const int ty = frame.Top + y;
            if (ty < 0 || ty >= screenH)
                return;
            const int left = std::max(frame.Left, 0);
            const int right = std::min(frame.Left + frame.Width, screenW);
            if (left < right)
                std::memcpy(image.ScanLine(ty) + left, row.data() + (left - frame.Left),
                            static_cast<size_t>(right - left));
        };
        if (frame.Interlace) {
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < frame.Height; y += step[pass])
                    readRow(y);
        } else {
            for (int y = 0; y < frame.Height; ++y)
                readRow(y);
        }
        TransparentColor = transparent;
        return;
    }
}

std::vector<uint8_t> TGIFLoader::Encode(const std::string&, const TLinearBitmap& image)
{
    TLinearBitmap indexed;
    if (image.PixelFormat() == TPixelFormat::Indexed8) {
        indexed.Assign(image);
    } else if (image.PixelFormat() == TPixelFormat::Grey16) {
        indexed.Assign(image);
        indexed.ChangeFormat(TPixelFormat::Indexed8);
    } else {
        // Exact colours when there are at most 256, else the fixed 3-3-2 palette.
        indexed.New(image.Width(), image.Height(), TPixelFormat::Indexed8);
        std::map<TImageColor, uint8_t> colors;
        bool exact = true;
        for (int32_t y = 0; y < image.Height() && exact; ++y)
            for (int32_t x = 0; x < image.Width() && exact; ++x) {
                const TImageColor c = image.GetPixel(x, y);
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
                palette[3 * index] = static_cast<uint8_t>(color >> 16);
                palette[3 * index + 1] = static_cast<uint8_t>(color >> 8);
                palette[3 * index + 2] = static_cast<uint8_t>(color);
            }
        } else {
            indexed.Assign(image);
            indexed.ChangeFormat(TPixelFormat::Indexed8);
        }
    }
    if (indexed.Width() > 65535 || indexed.Height() > 65535)
        throw ELinearBitmap("Error writing GIF file: the image is too large");

    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    if (!gif)
        throw ELinearBitmap("Error writing GIF file");
    GifColorType colors[256];
    const TPalette& palette = *indexed.Palette();
    for (int i = 0; i < 256; ++i)
        colors[i] = {palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = map && EGifPutScreenDesc(gif, indexed.Width(), indexed.Height(), 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, indexed.Width(), indexed.Height(), false, nullptr) != GIF_ERROR;
    for (int32_t y = 0; ok && y < indexed.Height(); ++y)
        ok = EGifPutLine(gif, indexed.ScanLine(y), indexed.Width()) != GIF_ERROR;
    GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    if (!ok)
        throw ELinearBitmap("Error writing GIF file");
    return out;
}

}  // namespace quillary
