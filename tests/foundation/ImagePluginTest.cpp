/*
 * Tests for TImageDLLLoader, which sits at the front of the BitmapLoaders codec list.
 * SetUpTestSuite builds one shared folder holding a sample plug-in, a library that is not a
 * plug-in, a text file named like a library and a directory named like one. It scans the folder
 * once and keeps the scan result, the reported names and the loader pointer in static members used
 * by every test. Loading and saving go through ordinary TLinearBitmap calls, which pick the
 * plug-in for the sraw extension. RawFile writes hand-made files in the plug-in's format to drive
 * its result codes and container formats.
 */
#include "foundation/BitmapLoaders.h"
#include "foundation/ImagePlugins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace quillary {
namespace {

namespace fs = std::filesystem;

// A folder with the sample plug-in, a library that is no plug-in and a damaged file.
class ImagePluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = fs::temp_directory_path() / ("quillary-plugins-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fs::copy_file(SAMPLE_PLUGIN, folder_ / "sample.so");
        fs::copy_file(NOT_A_PLUGIN, folder_ / "other.so");
        std::ofstream(folder_ / "broken.so") << "not a library";
        // The directory with a .so name is absent from the names expected below, so the callback
        // never reports it.
        fs::create_directories(folder_ / "folder.so");
        plugins_ = dynamic_cast<TImageDLLLoader*>(BitmapLoaders().Codecs().front());
        ASSERT_NE(plugins_, nullptr);
        names_.clear();
        // The callback collects every name the scan reports, and the tests expect them in
        // alphabetical order.
        kept_ = plugins_->ScanPlugins(folder_.string(), [](const std::string& name) { names_.push_back(name); });
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // A sample raw file: result code, size, container format, colour space, pixel bytes.
    static std::string RawFile(int code, int w, int h, int format, const std::string& space,
                               const std::vector<uint8_t>& pixels)
    {
        // A running counter gives each call its own file name, so cases within the suite never
        // overwrite one another.
        static int count = 0;
        const std::string name = (folder_ / ("image" + std::to_string(++count) + ".sraw")).string();
        std::ofstream out(name, std::ios::binary);
        // The layout is the four bytes SRAW, four int32 values in host byte order, a one-byte
        // length with that many colour-space characters, and then the pixel bytes.
        const int32_t header[4] = {code, w, h, format};
        out.write("SRAW", 4).write(reinterpret_cast<const char*>(header), sizeof header);
        out.put(static_cast<char>(space.size())).write(space.data(), static_cast<std::streamsize>(space.size()));
        out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        return name;
    }

    static inline fs::path folder_;
    static inline TImageDLLLoader* plugins_ = nullptr;
    static inline std::vector<std::string> names_;
    static inline bool kept_ = false;
};

TEST_F(ImagePluginTest, KeepsOnlyRealPluginsAndReportsTheRest)
{
    EXPECT_TRUE(kept_);
    // Only the two files that failed appear in Problems, in name order: the text file that cannot
    // be loaded and the library that is not a plug-in.
    EXPECT_EQ(names_, (std::vector<std::string>{"broken.so", "other.so", "sample.so"}));
    ASSERT_EQ(plugins_->Problems().size(), 2u);
    EXPECT_NE(plugins_->Problems()[0].find("broken.so"), std::string::npos);
    EXPECT_NE(plugins_->Problems()[1].find("Not an image plug-in"), std::string::npos);
    // Lookups in either letter case, sraw for loading and SRAW for saving, resolve to the plug-in,
    // and its extension appears in both file filters.
    EXPECT_EQ(&BitmapLoaders().FindLoader("sraw"), plugins_);
    EXPECT_EQ(&BitmapLoaders().FindSaver("SRAW"), plugins_);
    EXPECT_NE(BitmapLoaders().GetLoadFilter().find("*.sraw;"), std::string::npos);
    EXPECT_NE(BitmapLoaders().GetSaveFilter().find("Sample raw image (*.sraw)|*.sraw"), std::string::npos);
}

TEST_F(ImagePluginTest, SavesAndLoadsThroughThePlugin)
{
    for (TPixelFormat format : {TPixelFormat::Indexed8, TPixelFormat::Rgb24}) {
        TLinearBitmap image;
        // The fourth argument gives rows of 20 bytes, wider than 5 pixels of either format. Only
        // the pixel bytes of each row are compared after the round trip.
        image.New(5, 3, format, 20);  // rows wider than the pixels
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 5 * image.BytesPerPixel(); ++i)
                image.ScanLine(y)[i] = static_cast<uint8_t>(y * 40 + i);
        const std::string name = (folder_ / "saved.sraw").string();
        image.SaveToFile(name);
        TLinearBitmap back;
        // LoadFromFile returns the loader it used, here the plug-in.
        EXPECT_EQ(&back.LoadFromFile(name), plugins_);
        ASSERT_EQ(back.PixelFormat(), format);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(back.ScanLine(y), image.ScanLine(y), 5 * image.BytesPerPixel()), 0);
    }
    TLinearBitmap grey;
    grey.New(2, 2, TPixelFormat::Grey16);
    // The plug-in's saver does not accept 16-bit grey, and the failure arrives as ELinearBitmap.
    EXPECT_THROW(grey.SaveToFile((folder_ / "grey.sraw").string()), ELinearBitmap);
}

TEST_F(ImagePluginTest, ResultCodesAndContainerFormats)
{
    struct Case {
        int code, format;
        std::string space;
        std::vector<uint8_t> pixels;
        const char* message;       // null: loads
        TImageColor first = 0;     // pixel (0, 0) after loading
    };
    // Codes 2 to 5 map to fixed messages, and code 7 gets the generic message with the number
    // appended. With code 0 the format and colour space decide the outcome: for example, bytes 10,
    // 20, 30 load as 0x0A141E. The four-plane case throws after loading three planes, so its first
    // pixel is still checked.
    const Case cases[] = {
        {2, 3, "", {}, "Unable to open file"},
        {3, 3, "", {}, "Error in bitmap data"},
        {4, 3, "", {}, "Unsupported pixel format"},
        {5, 3, "", {}, "Unable to close file"},
        {7, 3, "", {}, "Error in bitmap data: 7"},
        {0, 0x10, "", {1}, "Unsupported bitmap format"},
        {0, 2, "", {1, 2}, "Unsupported pixel format"},
        {0, 0x13, "", {10, 20, 30}, nullptr, 0x0A141E},
        {0, 0x12, "", {10, 20}, nullptr, 0x0A1400},
        {0, 0x14, "", {10, 20, 30, 40}, "The image contains 4 color planes, only 3 were loaded", 0x0A141E},
        {0, 4, "", {1, 2, 3, 4}, nullptr, 0x010203},
        {0, 3, "YCbCr", {128, 128, 128}, nullptr, 0x808080},
        {0, 3, "Lab", {128, 128, 255}, nullptr, 0xFDFEFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.format) + " " + c.space);
        const std::string name = RawFile(c.code, 1, 1, c.format, c.space, c.pixels);
        TLinearBitmap image;
        try {
            image.LoadFromFile(name);
            EXPECT_EQ(c.message, nullptr);
        } catch (const ELinearBitmap& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
        // Pixels are checked when loading succeeded or when a case expects a pixel despite the
        // error. Each channel may differ from the expected value by at most 1.
        if (!c.message || c.first) {
            const TImageColor pixel = image.GetPixel(0, 0);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), static_cast<int>((c.first >> shift) & 0xFF), 1);
        }
    }
}

}  // namespace
}  // namespace quillary
