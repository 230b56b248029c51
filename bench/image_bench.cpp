// Image codecs through the registry next to libpng and libjpeg-turbo called directly on
// the same photo-like picture, and the bilinear resampler on 1 and 2 threads.
#include "foundation/BitmapLoaders.h"
#include "foundation/LinearBitmap.h"
#include "foundation/MemStream.h"
#include "render/Resample.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace {

using namespace quillary;

// Smooth colour fields with fine noise, like a photograph: 2000 x 1500, 24-bit.
const TLinearBitmap& Photo()
{
    // Built once on first call, under C++ thread-safe static initialisation, so every benchmark
    // encodes or compares the same pixels.
    static const TLinearBitmap photo = [] {
        TLinearBitmap image;
        image.New(2000, 1500, TPixelFormat::Rgb24);
        // A fixed seed makes the noise, and so each encoded file, the same in every run.
        uint32_t seed = 1;
        for (int y = 0; y < image.Height(); ++y) {
            uint8_t* p = image.ScanLine(y);
            for (int x = 0; x < image.Width(); ++x, p += 3) {
                // A linear congruential step; bits 16 to 18 give noise from 0 to 7.
                seed = seed * 1103515245u + 12345u;
                const int noise = static_cast<int>((seed >> 16) & 7);
                // Each channel stays in byte range: 128 ± 100 plus up to 7 spans 28 to 235, the
                // second 38 to 225, the third 18 to 245, so the cast never wraps.
                p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.003 + y * 0.001) + noise);
                p[1] = static_cast<uint8_t>(128 + 90 * std::cos(y * 0.004) + noise);
                p[2] = static_cast<uint8_t>(128 + 110 * std::sin((x + y) * 0.002) + noise);
            }
        }
        return image;
    }();
    return photo;
}

// Encodes the photo through the registry into memory and copies the bytes out, so registry and
// direct loaders decode identical files.
std::vector<uint8_t> Encoded(const char* ext)
{
    TMemStream stream;
    Photo().SaveToStream(stream, ext);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
    // Rewinds after writing, since Read starts at the current position.
    stream.SetPosition(0);
    stream.Read(bytes.data(), stream.Size());
    return bytes;
}

// Times decoding only: the encoded bytes are made before the loop and the target bitmap is reused
// across rounds.
void LoadThroughRegistry(benchmark::State& state, const char* ext)
{
    const std::vector<uint8_t> file = Encoded(ext);
    TLinearBitmap image;
    for (auto _ : state) {
        // A fresh stream each round starts at position 0 over the same bytes, so every load reads
        // the whole file.
        TMemBlockStream stream(static_cast<const void*>(file.data()), static_cast<int32_t>(file.size()));
        image.LoadFromStream(stream, ext);
        benchmark::DoNotOptimize(image.Data());
    }
    // Throughput counts the decoded bitmap's bytes, not the file size, so PNG and JPEG rates
    // compare on the same pixel volume.
    state.SetBytesProcessed(state.iterations() * int64_t{Photo().Size()});
}

void SaveThroughRegistry(benchmark::State& state, const char* ext)
{
    TMemStream stream;
    for (auto _ : state) {
        // Rewinding lets each save overwrite the previous bytes instead of appending after them.
        stream.SetPosition(0);
        Photo().SaveToStream(stream, ext);
        benchmark::DoNotOptimize(stream.Size());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{Photo().Size()});
}

// The extension string picks the codec from the registry.
void BM_PngLoadRegistry(benchmark::State& state) { LoadThroughRegistry(state, "PNG"); }
void BM_PngSaveRegistry(benchmark::State& state) { SaveThroughRegistry(state, "PNG"); }
void BM_JpegLoadRegistry(benchmark::State& state) { LoadThroughRegistry(state, "JPG"); }
void BM_JpegSaveRegistry(benchmark::State& state) { SaveThroughRegistry(state, "JPG"); }

// libpng on its own: the same file from memory into one reused blue-green-red buffer.
void BM_PngLoadDirect(benchmark::State& state)
{
    const std::vector<uint8_t> file = Encoded("PNG");
    std::vector<uint8_t> pixels(static_cast<size_t>(Photo().Size()));
    // Row pointers into one contiguous buffer, stepped by the photo's BytesPerLine and built once
    // outside the timed loop.
    std::vector<png_bytep> rows(static_cast<size_t>(Photo().Height()));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels.data() + y * static_cast<size_t>(Photo().BytesPerLine());
    // Read cursor for the memory callback: the file bytes and how many have been consumed.
    struct Input {
        const uint8_t* data;
        size_t pos;
    };
    for (auto _ : state) {
        Input input{file.data(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // The lambda captures nothing, so it converts to the plain function pointer
        // png_set_read_fn takes; its state comes back through png_get_io_ptr.
        png_set_read_fn(png, &input, [](png_structp p, png_bytep out, png_size_t count) {
            auto* in = static_cast<Input*>(png_get_io_ptr(p));
            std::memcpy(out, in->data + in->pos, count);
            in->pos += count;
        });
        png_read_info(png, info);
        // Transforms are requested before png_read_update_info, which applies them to the row
        // layout png_read_image then fills.
        png_set_bgr(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{Photo().Size()});
}

// Times libpng encoding into memory at its default compression settings, straight from the photo's
// scanlines.
void BM_PngSaveDirect(benchmark::State& state)
{
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows(static_cast<size_t>(Photo().Height()));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(Photo().ScanLine(static_cast<int32_t>(y)));
    for (auto _ : state) {
        // clear keeps the vector's capacity, so appends after the first round rarely reallocate.
        out.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // The write callback appends each chunk to out; the flush callback is null.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t count) {
                auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + count);
            },
            nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(Photo().Width()), static_cast<png_uint_32>(Photo().Height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Tells libpng the rows hold blue, green, red, the order the direct load also asks for.
        png_set_bgr(png);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{Photo().Size()});
}

void BM_JpegLoadDirect(benchmark::State& state)
{
    const std::vector<uint8_t> file = Encoded("JPG");
    std::vector<uint8_t> pixels(static_cast<size_t>(Photo().Size()));
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // JCS_EXT_BGR is a libjpeg-turbo extension; set after reading the header and before
        // starting, so the decoder emits blue-green-red triplets directly.
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            // Rows are packed at width × 3 bytes, placed by the current output_scanline; one
            // scanline per call.
            JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{Photo().Size()});
}

void BM_JpegSaveDirect(benchmark::State& state)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long length = 0;
        // A null buffer and zero length make jpeg_mem_dest allocate the output, which is freed
        // below once the compressor is destroyed.
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = static_cast<JDIMENSION>(Photo().Width());
        info.image_height = static_cast<JDIMENSION>(Photo().Height());
        info.input_components = 3;
        // in_color_space is set before jpeg_set_defaults, which derives its settings from it.
        info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        // Quality 90; TRUE keeps the quantisation tables baseline-compatible.
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            // const_cast because jpeg_write_scanlines takes non-const rows.
            JSAMPROW row = const_cast<JSAMPROW>(Photo().ScanLine(static_cast<int32_t>(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        out.assign(buffer, buffer + length);  // the registry hands the bytes on, too
        std::free(buffer);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{Photo().Size()});
}

// 6000 x 4000 24-bit to the size of the arguments, on 1 or 2 threads, gamma 1.
void BM_BilinearResize(benchmark::State& state)
{
    // The source is enlarged once to 6000 x 4000 through ResizeImage; static, so all four argument
    // sets share it and its creation is never timed.
    static const TLinearBitmap source = [] {
        TLinearBitmap large;
        ResizeImage(Photo(), large, 6000, 4000, 1.0f);
        return large;
    }();
    // The target is allocated once at the requested size, and each round overwrites it.
    TLinearBitmap target;
    target.New(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), TPixelFormat::Rgb24);
    for (auto _ : state) {
        // The third argument is the thread count.
        BilinearResize(source, target, 1.0f, static_cast<int>(state.range(2)));
        benchmark::DoNotOptimize(target.Data());
    }
    // Items are output pixels: 1500 × 1000 = 1,500,000 per round for the first pair, 9000 × 6000 =
    // 54,000,000 for the second.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

}  // namespace

// Registry and direct variants are registered in pairs so their results print next to each other.
BENCHMARK(BM_PngLoadRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSaveRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSaveDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSaveRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSaveDirect)->Unit(benchmark::kMillisecond);
// A quarter-size reduction and a 1.5x enlargement, each on 1 and 2 threads; real time is used
// because the calling thread's CPU time would hide the second thread's work.
BENCHMARK(BM_BilinearResize)
    ->Args({1500, 1000, 1})
    ->Args({1500, 1000, 2})
    ->Args({9000, 6000, 1})
    ->Args({9000, 6000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
