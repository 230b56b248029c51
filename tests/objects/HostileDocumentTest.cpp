// Small files that claim huge contents: what a read may build follows the size of the file.
#include "document/DiagramContainer.h"
#include "foundation/Deflate.h"
#include "foundation/Exception.h"
#include "objects/Pictures.h"
#include "objects/Shapes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace quillary {
namespace {

using TBytes = std::vector<std::uint8_t>;

// A saved document of one page whose first layer `fill` made; `patch` may change the
// unpacked body before it is packed again.
TBytes DocumentBytes(const std::function<void(TDiagramLayer&)>& fill,
                     const std::function<void(TBytes&)>& patch = {}) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("made.qyd").toStdString();
    TDiagramContainer document;
    document.New();
    fill(document.Page(0).Layer(0));
    document.SaveToFile(path);
    std::ifstream in(path, std::ios::binary);
    TBytes bytes{std::istreambuf_iterator<char>(in), {}};
    if (!patch) return bytes;
    constexpr std::size_t Header = 6;
    TByteBlock body;
    EXPECT_TRUE(InflateWhole(std::span(bytes).subspan(Header), body, std::size_t{1} << 30));
    TBytes unpacked(body.Data.get(), body.Data.get() + body.Size);
    patch(unpacked);
    const TByteBlock packed = DeflateWhole(unpacked);
    bytes.resize(Header);
    bytes.insert(bytes.end(), packed.Data.get(), packed.Data.get() + packed.Size);
    return bytes;
}

// The message of loading the bytes as a document file; empty when it loads.
std::string LoadFailure(const TBytes& bytes) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("hostile.qyd").toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    try {
        TDiagramContainer loaded;
        loaded.LoadFromFile(path);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

void AddBitmap(TDiagramLayer& layer, std::int32_t side) {
    TLinearBitmap image;
    image.New(side, side, TPixelFormat::Indexed8);
    image.Fill(0);
    layer.Add(TBitmapObject::CreateBitmap(image, nullptr));
}

void AddPolygons(TDiagramLayer& layer, int count, std::size_t vertices) {
    for (int i = 0; i < count; ++i) {
        auto polygon = TPolygonObject::CreateStyled(nullptr);
        polygon->LinkPoints.assign(vertices, TFloatPoint{0.5, 0.5});
        layer.Add(std::move(polygon));
    }
}

TEST(HostileDocument, PicturePixelsFollowTheSizeOfTheFile) {
    // A 4 x 4 picture whose record claims 26754 x 26754 pixels: refused before its memory
    // is taken, not after reading what is not there.
    const TBytes lying = DocumentBytes([](TDiagramLayer& layer) { AddBitmap(layer, 4); }, [](TBytes& body) {
        const std::int32_t size[2] = {4, 4}, claimed[2] = {26754, 26754};
        const auto at = std::search(body.begin(), body.end(), reinterpret_cast<const std::uint8_t*>(size),
                                    reinterpret_cast<const std::uint8_t*>(size) + sizeof size);
        ASSERT_NE(at, body.end());
        std::memcpy(&*at, claimed, sizeof claimed);
    });
    EXPECT_LT(lying.size(), 2000u);
    EXPECT_EQ(LoadFailure(lying), "Image too large (26754 x 26754 pixels)");
    const TBytes tooMany = DocumentBytes([](TDiagramLayer& layer) { AddBitmap(layer, 4); }, [](TBytes& body) {
        const std::int32_t size[2] = {4, 4}, claimed[2] = {9000, 9000};
        const auto at = std::search(body.begin(), body.end(), reinterpret_cast<const std::uint8_t*>(size),
                                    reinterpret_cast<const std::uint8_t*>(size) + sizeof size);
        ASSERT_NE(at, body.end());
        std::memcpy(&*at, claimed, sizeof claimed);
    });
    EXPECT_EQ(LoadFailure(tooMany), "Document too large: more than 67108864 pixels in its pictures");
    // Pictures the file can carry load.
    EXPECT_EQ(LoadFailure(DocumentBytes([](TDiagramLayer& layer) {
                  AddBitmap(layer, 2000);
                  AddBitmap(layer, 2000);
              })),
              "");
}

TEST(HostileDocument, VerticesFollowTheSizeOfTheFile) {
    const TBytes many = DocumentBytes([](TDiagramLayer& layer) { AddPolygons(layer, 17, 65535); });
    EXPECT_LT(many.size(), 100000u);
    EXPECT_EQ(LoadFailure(many), "Document too large: more than 1048576 points in its lines and shapes");
    EXPECT_EQ(LoadFailure(DocumentBytes([](TDiagramLayer& layer) { AddPolygons(layer, 15, 65535); })), "");
}

}  // namespace
}  // namespace quillary
