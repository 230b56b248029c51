/*
 * Loads image plug-in shared objects and uses them together as one codec. ScanPlugins opens each
 * "*.so" of a folder in name order, keeps those exporting the needed functions in libraries_ along
 * with their filter texts, and records failures in problems_; the destructor unloads the kept
 * handles. LoadFromFile and SaveToFile pick the first kept library whose filter names the
 * extension and exchange a TImageContainer with it. On load, CopyPluginImage copies the plug-in's
 * buffer into a TLinearBitmap, converting YCbCr and Lab to RGB, before the plug-in's free function
 * releases that buffer.
 */
#include "foundation/ImagePlugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace quillary {

namespace {

// Filters longer than this from a plug-in are cut.
constexpr size_t kMaxFilterLength = 65536;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A missing export or a null return gives an empty filter; strnlen stops at kMaxFilterLength, so
// longer text is cut there.
std::string FilterText(void* handle, const char* name)
{
    auto get = reinterpret_cast<TLibGetFilter>(::dlsym(handle, name));
    const char* text = get ? get() : nullptr;
    return text ? std::string(text, ::strnlen(text, kMaxFilterLength)) : std::string();
}

// Codes 2 to 5 get fixed messages; any other code is formatted into text through its %d and cut to
// 127 characters.
[[noreturn]] void ResultError(int code, const char* text)
{
    char message[128];
    switch (code) {
    case 2:
        throw ELinearBitmap("Unable to open file");
    case 3:
        throw ELinearBitmap("Error in bitmap data");
    case 4:
        throw ELinearBitmap("Unsupported pixel format");
    case 5:
        throw ELinearBitmap("Unable to close file");
    default:
        std::snprintf(message, sizeof message, text, code);
        throw ELinearBitmap(message);
    }
}

uint8_t ClampByte(double v)
{
    // Rounds to nearest, then clamps: -3.6 becomes 0 and 300.2 becomes 255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Inverse of Y = 0.299 R + 0.587 G + 0.114 B, Cb = -0.16875 R - 0.33126 G + 0.5 B + 127.5,
// Cr = 0.5 R - 0.41869 G - 0.08131 B + 127.5.
const std::array<double, 9>& YCbCrInverse()
{
    // Computed once, as the adjugate of the forward matrix divided by its determinant. The rows of
    // m are Y, Cb, Cr; the rows of the result give R, G, B from Y, Cb - 127.5 and Cr - 127.5.
    static const std::array<double, 9> inverse = [] {
        const double m[9] = {0.299, 0.587, 0.114, -0.16875, -0.33126, 0.5, 0.5, -0.41869, -0.08131};
        const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                           m[2] * (m[3] * m[7] - m[4] * m[6]);
        return std::array<double, 9>{
            (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
            (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
            (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
    }();
    return inverse;
}

void YCbCrToRgb(uint8_t* bgr)
{
    const auto& m = YCbCrInverse();
    // Plug-ins put Y, Cb and Cr in the red, green and blue slots, so they are read from bytes 2, 1
    // and 0.
    const double y = bgr[2], cb = bgr[1] - 127.5, cr = bgr[0] - 127.5;
    const double r = m[0] * y + m[1] * cb + m[2] * cr;
    const double g = m[3] * y + m[4] * cb + m[5] * cr;
    const double b = m[6] * y + m[7] * cb + m[8] * cr;
    bgr[2] = ClampByte(r);
    bgr[1] = ClampByte(g);
    bgr[0] = ClampByte(b);
}

double LabInverse(double f)
{
    // 0.206893 is the cube root of 0.008856; below it the curve is the linear segment.
    return f > 0.206893 ? f * f * f : (f - 16.0 / 116) / 7.787;
}

void LabToRgb(uint8_t* bgr)
{
    // L arrives scaled to 0..255 and a, b offset by 127.5: byte 0 gives -100, byte 255 gives +100,
    // and an L byte of 255 gives 100.
    const double l = bgr[2] * 100.0 / 255;
    const double a = (bgr[1] - 127.5) * 200 / 255;
    const double b = (bgr[0] - 127.5) * 200 / 255;
    const double fy = (l + 16) / 116;
    // X and Z are scaled by the D65 white point; the white of Y is 1.
    const double x = 0.950456 * LabInverse(fy + a / 500);
    const double y = l > 903.3 * 0.008856 ? fy * fy * fy : l / 903.3;
    const double z = 1.088754 * LabInverse(fy - b / 200);
    // XYZ to linear RGB, scaled to 0..255 and clamped, so out-of-gamut colours saturate.
    bgr[2] = ClampByte(255 * (3.240479 * x - 1.537150 * y - 0.498535 * z));
    bgr[1] = ClampByte(255 * (-0.969256 * x + 1.875992 * y + 0.041556 * z));
    bgr[0] = ClampByte(255 * (0.055648 * x - 0.204043 * y + 1.057311 * z));
}

}  // namespace

TImageDLLLoader::~TImageDLLLoader()
{
    // libraries_ holds only libraries kept by ScanPlugins, so each handle here is open.
    for (const TImageDLLInfo& library : libraries_)
        ::dlclose(library.handle);
}

bool TImageDLLLoader::ScanPlugins(const std::string& folder,
                                  const std::function<void(const std::string&)>& progress)
{
    // An empty folder means the current directory.
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test stops a bare ".so" from matching.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // Sorted so that the load order, and with it which plug-in wins for an extension claimed
    // twice, does not depend on directory order.
    std::sort(names.begin(), names.end());

    std::fenv_t environment;
    std::fegetenv(&environment);
    bool kept = false;
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file is loaded while directories are
        // skipped.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (progress)
            progress(name);
        // RTLD_NOW resolves all symbols here, so missing dependencies fail at load and land in
        // problems_; RTLD_LOCAL keeps the library's symbols out of resolution for libraries loaded
        // later.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = ::dlerror();
            problems_.push_back("Cannot load image plug-in " + path + ": " + (error ? error : "unknown error"));
            continue;
        }
        TImageDLLInfo library;
        library.handle = handle;
        library.load = reinterpret_cast<TLibLoadImage>(::dlsym(handle, "LibLoadImage"));
        library.save = reinterpret_cast<TLibSaveImage>(::dlsym(handle, "LibSaveImage"));
        library.free = reinterpret_cast<TLibFreeImage>(::dlsym(handle, "LibFreeImage"));
        // A library must be able to load or save and must export free, which always receives the
        // container back after a successful load.
        if ((!library.load && !library.save) || !library.free) {
            problems_.push_back("Not an image plug-in: " + path);
            ::dlclose(handle);
            continue;
        }
        library.loadFilter = FilterText(handle, "LibGetLoadFilter");
        library.saveFilter = FilterText(handle, "LibGetSaveFilter");
        libraries_.push_back(std::move(library));
        // kept reports this call only; problems_ keeps growing across calls.
        kept = true;
    }
    // Libraries may change the floating-point settings when loaded.
    std::fesetenv(&environment);
    return kept;
}

std::string TImageDLLLoader::GetLoadFilter() const
{
    std::string filter;
    for (const TImageDLLInfo& library : libraries_)
        if (library.load && !library.loadFilter.empty())
            filter += (filter.empty() ? "" : "|") + library.loadFilter;
    return filter;
}

std::string TImageDLLLoader::GetSaveFilter() const
{
    std::string filter;
    for (const TImageDLLInfo& library : libraries_)
        if (library.save && !library.saveFilter.empty())
            filter += (filter.empty() ? "" : "|") + library.saveFilter;
    return filter;
}

void CopyPluginImage(const TImageContainer& container, TLinearBitmap& image)
{
    const int32_t format = container.PixelFormat;
    // The low nibble counts planes, so 0x21 gives 1 and 0x13 gives 3.
    const int planes = format & 0xF;
    if (planes == 0)
        throw ELinearBitmap("Unsupported bitmap format");
    const bool separate = format >= 0x11 && format <= 0x14;
    if (!separate && format != 1 && format != 0x21 && format != 3 && format != 4)
        throw ELinearBitmap("Unsupported pixel format");
    // The size is checked before w * h is used as a byte count.
    CheckReadSize(container.Width, container.Height);
    if (!container.Data)
        throw ELinearBitmap("Error in bitmap data");
    const int32_t w = container.Width, h = container.Height;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    const uint8_t* data = container.Data;

    if (format == 1) {
        image.New(w, h, TPixelFormat::Indexed8);
        // Rows are read as packed, as the container defines them for loading, so w * h bytes are
        // copied.
        std::memcpy(image.Data(), data, pixels);
        if (container.Palette)
            std::memcpy(image.Palette()->data(), container.Palette, 768);
        else
            *image.Palette() = GreyPalette();
        return;
    }
    if (format == 0x21) {
        image.New(w, h, TPixelFormat::Grey16);
        std::memcpy(image.Data(), data, pixels * 2);
        return;
    }
    image.New(w, h, TPixelFormat::Rgb24);
    uint8_t* out = image.Data();
    if (format == 3) {
        // The container's blue, green, red order is that of Rgb24, so the pixels copy unchanged.
        std::memcpy(out, data, pixels * 3);
    } else if (format == 4) {
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(out + 3 * i, data + 4 * i, 3);
    } else {
        std::memset(out, 0, pixels * 3);
        // Plane k fills byte k of each pixel; with 0x12 only bytes 0 and 1 are set and byte 2
        // stays zero from the memset.
        for (int k = 0; k < std::min(planes, 3); ++k)
            for (size_t i = 0; i < pixels; ++i)
                out[3 * i + k] = data[k * pixels + i];
    }
    const std::string space =
        container.ColorSpace ? std::string(container.ColorSpace, ::strnlen(container.ColorSpace, 64)) : "";
    if (space == "YCbCr")
        for (size_t i = 0; i < pixels; ++i)
            YCbCrToRgb(out + 3 * i);
    else if (space == "Lab")
        for (size_t i = 0; i < pixels; ++i)
            LabToRgb(out + 3 * i);
    // Thrown after the image is complete, so the caller's image already holds the first three
    // planes when this reaches it.
    if (separate && planes > 3)
        throw ELinearBitmap("The image contains " + std::to_string(planes) +
                            " color planes, only 3 were loaded");
}

void TImageDLLLoader::LoadFromFile(const std::string& fileName, const std::string& ext, TLinearBitmap& image)
{
    // Matching is case-insensitive and by substring: ext "png" looks for "*.PNG" anywhere in the
    // filter.
    const std::string pattern = "*." + Upper(ext);
    const auto library = std::find_if(libraries_.begin(), libraries_.end(), [&](const TImageDLLInfo& l) {
        return l.load && Upper(l.loadFilter).find(pattern) != std::string::npos;
    });
    if (library == libraries_.end())
        throw ELinearBitmap("Unsupported file format");
    // The plug-in receives an empty, writable color-space string.
    char colorSpace[1] = {0};
    TImageContainer container{};
    container.ColorSpace = colorSpace;
    char extension[261] = {0};
    // The extension goes into a writable 261-byte buffer, cut to 260 characters.
    std::strncpy(extension, ext.c_str(), sizeof extension - 1);
    std::string name = fileName;
    // name is a copy because the plug-in takes a non-const char*.
    const int result = library->load(name.data(), extension, &container);
    if (result != 0)
        ResultError(result, "Error in bitmap data: %d");
    struct FreeOnExit {
        TLibFreeImage free;
        TImageContainer* container;
        // Runs when the function leaves, also when CopyPluginImage throws, returning the buffer to
        // the plug-in that made it.
        ~FreeOnExit() { free(container); }
    } freeOnExit{library->free, &container};
    CopyPluginImage(container, image);
}

void TImageDLLLoader::SaveToFile(const std::string& fileName, const std::string& ext,
                                 const TLinearBitmap& image)
{
    const std::string pattern = "*." + Upper(ext);
    const auto library = std::find_if(libraries_.begin(), libraries_.end(), [&](const TImageDLLInfo& l) {
        return l.save && Upper(l.saveFilter).find(pattern) != std::string::npos;
    });
    if (library == libraries_.end())
        throw ELinearBitmap("Unsupported file format");
    // Only the two formats with container codes 1 and 3 are offered to plug-ins.
    if (image.PixelFormat() != TPixelFormat::Indexed8 && image.PixelFormat() != TPixelFormat::Rgb24)
        throw ELinearBitmap("Unsupported pixel format");
    char colorSpace[1] = {0};
    TImageContainer container{};
    container.Width = image.Width();
    container.Height = image.Height();
    // The plug-in gets the image's own rows with their stride; no copy is made, hence the cast
    // away from const.
    container.BytesPerLine = image.BytesPerLine();
    container.PixelFormat = image.PixelFormat() == TPixelFormat::Indexed8 ? 1 : 3;
    container.Data = const_cast<uint8_t*>(image.Data());
    // An Indexed8 image passes its 768-byte palette.
    container.Palette = image.Palette() ? const_cast<uint8_t*>(image.Palette()->data()) : nullptr;
    container.ColorSpace = colorSpace;
    char extension[261] = {0};
    std::strncpy(extension, ext.c_str(), sizeof extension - 1);
    std::string name = fileName;
    const int result = library->save(name.data(), extension, &container);
    if (result != 0)
        ResultError(result, "Error writing image file: %d");
}

}  // namespace quillary
