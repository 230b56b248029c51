// The bilinear resampler as a whole process, for timing next to other programs on the
// same file: resize_tool IN.ppm OUT.ppm WIDTH HEIGHT THREADS (binary 8-bit PPM files).
#include "foundation/LinearBitmap.h"
#include "render/Resample.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace quillary;

namespace {

bool ReadPpm(const char* name, TLinearBitmap& image)
{
    FILE* f = std::fopen(name, "rb");
    int w = 0, h = 0, max = 0;
    // The spaces in the format string match any whitespace between header fields, only a maxval of
    // 255 (one byte per sample) is accepted, and fgetc consumes the single whitespace byte that
    // separates the header from the pixel data.
    if (!f || std::fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || max != 255 || std::fgetc(f) == EOF) {
        if (f)
            std::fclose(f);
        return false;
    }
    CheckReadSize(w, h);
    image.New(w, h, TPixelFormat::Rgb24);
    const size_t size = static_cast<size_t>(image.Size());
    // A short read still closes the file and swaps the bytes, but the function then reports
    // failure.
    const bool complete = std::fread(image.Data(), 1, size, f) == size;
    std::fclose(f);
    // Swaps the first and third byte of each 3-byte pixel, converting between the file's R, G, B
    // order and the bitmap's order; WritePpm does the same before it writes.
    for (size_t i = 0; i < size; i += 3)
        std::swap(image.Data()[i], image.Data()[i + 2]);
    return complete;
}

bool WritePpm(const char* name, TLinearBitmap& image)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    const size_t size = static_cast<size_t>(image.Size());
    for (size_t i = 0; i < size; i += 3)
        std::swap(image.Data()[i], image.Data()[i + 2]);
    std::fprintf(f, "P6\n%d %d\n255\n", image.Width(), image.Height());
    const bool complete = std::fwrite(image.Data(), 1, size, f) == size;
    // Buffered write errors can surface only at fclose, so its result counts as well.
    return std::fclose(f) == 0 && complete;
}

}  // namespace

int main(int argc, char** argv)
{
    // The exit code is 2 for wrong usage and 1 for any read, write or thrown failure.
    if (argc != 6) {
        std::fprintf(stderr, "usage: resize_tool IN.ppm OUT.ppm WIDTH HEIGHT THREADS\n");
        return 2;
    }
    try {
        TLinearBitmap source, target;
        if (!ReadPpm(argv[1], source)) {
            std::fprintf(stderr, "resize_tool: cannot read %s\n", argv[1]);
            return 1;
        }
        // atoi gives 0 for text that is not a number.
        target.New(std::atoi(argv[3]), std::atoi(argv[4]), TPixelFormat::Rgb24);
        BilinearResize(source, target, 1.0f, std::atoi(argv[5]));
        if (!WritePpm(argv[2], target)) {
            std::fprintf(stderr, "resize_tool: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resize_tool: %s\n", e.what());
        return 1;
    }
}
