#include "render/MetafileCodec.h"

#include "render/LinearBitmapQt.h"
#include "render/Metafile.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"

#include <QImage>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace quillary {

namespace {

// Reduced to an 8-bit image when at most 256 colours occur: the grey palette when all
// are grey, else a palette of the colours found.
void Reduce(const QImage& picture, TLinearBitmap& image) {
    std::map<QRgb, int> colours;
    bool grey = true;
    for (int y = 0; y < picture.height() && colours.size() <= 256; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width() && colours.size() <= 256; ++x) {
            const QRgb c = row[x] | 0xFF000000u;
            colours.emplace(c, 0);
            grey = grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
        }
    }
    if (colours.size() > 256) {
        FromQImage(picture.convertToFormat(QImage::Format_RGB888), image);
        return;
    }
    QVector<QRgb> table;
    if (grey) {
        for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, i, i));
        for (auto& [c, index] : colours) index = qRed(c);
    } else {
        for (auto& [c, index] : colours) {
            index = int(table.size());
            table.push_back(c);
        }
    }
    QImage indexed(picture.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) out[x] = uchar(colours[row[x] | 0xFF000000u]);
    }
    FromQImage(indexed, image);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
}

// A placeable metafile: window of the image's size, one STRETCHDIB record.
std::vector<uint8_t> PlaceableMetafile(const TLinearBitmap& image) {
    const std::vector<uint8_t> dib = image.ToDIB();
    const int16_t w = int16_t(image.Width()), h = int16_t(image.Height());
    std::vector<uint8_t> out;
    Put32(out, 0x9AC6CDD7);
    Put16(out, 0);
    for (const int16_t v : {int16_t(0), int16_t(0), w, h}) Put16(out, uint16_t(v));
    Put16(out, 96);  // units per inch: one unit per pixel on a 96 dpi screen
    Put32(out, 0);
    uint16_t checksum = 0;
    for (size_t i = 0; i < 20; i += 2) checksum ^= uint16_t(out[i] | out[i + 1] << 8);
    Put16(out, checksum);
    const size_t dibWords = (dib.size() + 1) / 2;
    const uint32_t stretchWords = uint32_t(3 + 11 + dibWords);
    const uint32_t totalWords = uint32_t(9 + 5 + 5 + 4 + stretchWords + 3);
    Put16(out, 1);  // in memory
    Put16(out, 9);
    Put16(out, 0x0300);
    Put32(out, totalWords);
    Put16(out, 0);  // objects
    Put32(out, stretchWords);
    Put16(out, 0);
    const auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
        Put32(out, uint32_t(3 + params.size()));
        Put16(out, function);
        for (const uint16_t p : params) Put16(out, p);
    };
    record(0x020B, {0, 0});                                // SETWINDOWORG
    record(0x020C, {uint16_t(h), uint16_t(w)});            // SETWINDOWEXT
    record(0x0107, {4});                                   // SETSTRETCHBLTMODE halftone
    Put32(out, stretchWords);
    Put16(out, 0x0F43);                                    // STRETCHDIB
    Put32(out, 0x00CC0020);
    for (const int16_t v : {int16_t(0), h, w, int16_t(0), int16_t(0), h, w, int16_t(0), int16_t(0)})
        Put16(out, uint16_t(v));
    out.insert(out.end(), dib.begin(), dib.end());
    if (dib.size() % 2) out.push_back(0);
    record(0x0000, {});
    return out;
}

}  // namespace

void TWMFLoader::Decode(const uint8_t* data, size_t size, const std::string&, TLinearBitmap& image) {
    const std::span<const uint8_t> bytes(data, size);
    TMetafileHeader header;
    try {
        header = ReadMetafileHeader(bytes);
    } catch (const EInvalidMetafile& e) {
        throw ELinearBitmap(e.what());
    }
    const TSize pixels = MetafilePixelSize(header, 96);
    CheckReadSize(pixels.cx, pixels.cy);
    QImage picture(pixels.cx, pixels.cy, QImage::Format_RGB32);
    picture.fill(qRgb(BackgroundColor & 0xFF, (BackgroundColor >> 8) & 0xFF, (BackgroundColor >> 16) & 0xFF));
    {
        TQImageCanvas canvas(picture);
        PlayMetafile(canvas, bytes, {0, 0, pixels.cx, pixels.cy});
    }
    Reduce(picture, image);
}

std::vector<uint8_t> TWMFLoader::Encode(const std::string& ext, const TLinearBitmap& source) {
    TLinearBitmap image;
    image.Assign(source);
    if (image.PixelFormat() == TPixelFormat::Grey16) image.ChangeFormat(TPixelFormat::Indexed8);
    if (!ext.starts_with("E")) {
        if (image.Width() > 0x7FFF || image.Height() > 0x7FFF)
            throw ELinearBitmap("Image too large for a Windows metafile");
        return PlaceableMetafile(image);
    }
    image.Pack();
    const bool indexed = image.PixelFormat() == TPixelFormat::Indexed8;
    const TImageView view{image.Width(), image.Height(), static_cast<int32_t>(image.PixelFormat()),
                          image.BytesPerLine(), image.Data(),
                          indexed && image.Palette() ? image.Palette()->data() : nullptr};
    TMetafileRecorder recorder(image.Width(), image.Height());
    recorder.StretchImage(view, {0, 0, image.Width(), image.Height()}, true);
    return recorder.Finish();
}

void RegisterMetafileCodec() {
    static std::once_flag once;
    std::call_once(once, [] {
        BitmapLoaders().RegisterLoader(std::make_unique<TWMFLoader>(), TBitmapLoaders::kOrderMetafile);
    });
}

}  // namespace quillary
