/*
 * Decodes and encodes JPEG in memory through libjpeg. Decode and Encode install an error manager
 * whose exit handler formats the library's message and longjmps back into ReadJpeg or WriteJpeg,
 * which then return false; the caller destroys the libjpeg object on every path and turns the
 * failure into an ELinearBitmap carrying that message. Decoding yields Indexed8 for grey files and
 * Rgb24 otherwise, with CMYK folded into RGB; encoding first brings the image to 8-bit grey or to
 * 24- or 32-bit colour.
 */
#include "foundation/JpegCodec.h"

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace quillary {

namespace {

// manager must stay first: libjpeg is handed &manager, and OnJpegError casts that pointer back to
// the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    // Never returns to libjpeg; control resumes at the setjmp in ReadJpeg or WriteJpeg with value
    // 1.
    std::longjmp(errors->jump, 1);
}

// Warnings and trace output are dropped.
void OnJpegMessage(j_common_ptr, int) {}

// The setjmp frame holds no objects with destructors.
bool ReadJpeg(jpeg_decompress_struct& info, JpegErrors& errors, const uint8_t* data, size_t size,
              TLinearBitmap& image, std::vector<uint8_t>& row)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Throws a C++ exception rather than longjmp; Decode catches it and destroys info.
    CheckReadSize(info.image_width, info.image_height);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // JCS_EXT_BGR makes libjpeg-turbo write blue, green, red, the byte order of Rgb24, so colour
    // rows go straight into the image.
    info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const auto w = static_cast<int32_t>(info.output_width), h = static_cast<int32_t>(info.output_height);
    // Grey output uses an Indexed8 image, whose palette New sets to grey unless one was kept.
    image.New(w, h, grey ? TPixelFormat::Indexed8 : TPixelFormat::Rgb24);
    if (cmyk)
        row.resize(static_cast<size_t>(w) * 4);
    while (info.output_scanline < info.output_height) {
        const auto y = static_cast<int32_t>(info.output_scanline);
        JSAMPROW target = cmyk ? row.data() : image.ScanLine(y);
        jpeg_read_scanlines(&info, &target, 1);
        if (cmyk) {
            // Adobe files store inverted CMYK: the colour is channel x black.
            uint8_t* d = image.ScanLine(y);
            for (int32_t x = 0; x < w; ++x, d += 3) {
                const uint8_t* s = row.data() + 4 * x;
                // Example: C 200, M 100, Y 50, K 128 give red (200 * 128 + 127) / 255 = 100, green
                // 50 and blue 25.
                d[0] = static_cast<uint8_t>((s[2] * s[3] + 127) / 255);
                d[1] = static_cast<uint8_t>((s[1] * s[3] + 127) / 255);
                d[2] = static_cast<uint8_t>((s[0] * s[3] + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool WriteJpeg(jpeg_compress_struct& info, JpegErrors& errors, const TLinearBitmap& image, int quality, double dpi,
               unsigned char** buffer, unsigned long* length)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates and grows the buffer with malloc; Encode releases it with std::free.
    jpeg_mem_dest(&info, buffer, length);
    info.image_width = static_cast<JDIMENSION>(image.Width());
    info.image_height = static_cast<JDIMENSION>(image.Height());
    const bool grey = image.PixelFormat() == TPixelFormat::Indexed8;
    // 32-bit images are passed as four components, and JCS_EXT_BGRX skips the fourth byte.
    info.input_components = grey ? 1 : image.BytesPerPixel();
    info.in_color_space = grey ? JCS_GRAYSCALE : image.BytesPerPixel() == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    // jpeg_set_defaults reads in_color_space, so the colour space is set before it.
    jpeg_set_defaults(&info);
    // TRUE forces baseline quantisation tables, limited to 8-bit values.
    jpeg_set_quality(&info, quality, TRUE);
    if (dpi > 0) {
        info.density_unit = 1;  // dots per inch
        // Rounded and capped at 65535, the largest 16-bit density.
        info.X_density = info.Y_density = static_cast<UINT16>(std::lround(std::min(dpi, 65535.0)));
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them while compressing.
        JSAMPROW row = const_cast<JSAMPROW>(image.ScanLine(static_cast<int32_t>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

bool TJPEGLoader::CanSave(const std::string& ext) const
{
    // Accepts "JPEG" in addition to whatever the base class accepts.
    return ext == "JPEG" || TBitmapLoader::CanSave(ext);
}

void TJPEGLoader::Decode(const uint8_t* data, size_t size, const std::string&, TLinearBitmap& image)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    // err must be set before jpeg_create_decompress, which runs inside ReadJpeg.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    std::vector<uint8_t> row;
    bool done = false;
    try {
        done = ReadJpeg(info, errors, data, size, image, row);
    } catch (...) {
        // Exceptions from CheckReadSize or image.New pass through here, so info is still
        // destroyed.
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
    if (!done)
        throw ELinearBitmap(std::string("Invalid JPEG file: ") + errors.message);
}

std::vector<uint8_t> TJPEGLoader::Encode(const std::string&, const TLinearBitmap& image)
{
    const TLinearBitmap* source = &image;
    TLinearBitmap converted;
    const bool grey = image.IsGrey();
    if (image.PixelFormat() == TPixelFormat::Grey16) {
        converted.Assign(image);
        converted.ChangeFormat(TPixelFormat::Indexed8);
        source = &converted;
    } else if (grey && image.PixelFormat() == TPixelFormat::Rgb24) {
        converted.New(image.Width(), image.Height(), TPixelFormat::Indexed8);
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x)
                converted.ScanLine(y)[x] = image.ScanLine(y)[3 * x];
        source = &converted;
    } else if (image.PixelFormat() == TPixelFormat::Indexed8 && !grey) {
        converted.Assign(image);
        converted.ChangeFormat(TPixelFormat::Rgb24);
        source = &converted;
    }
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const bool done = WriteJpeg(info, errors, *source, Quality, SaveDpi, &buffer, &length);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes;
    if (done)
        bytes.assign(buffer, buffer + length);
    // Freed on both outcomes; after a failure it may hold a partial stream or be null.
    std::free(buffer);
    if (!done)
        throw ELinearBitmap(std::string("Error writing JPEG file: ") + errors.message);
    return bytes;
}

}  // namespace quillary
