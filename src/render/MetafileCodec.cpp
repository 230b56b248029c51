/*
 * Turns metafile bytes into a bitmap, and a bitmap into metafile bytes, for the bitmap loader
 * registry. Decode reads the header, sizes an RGB32 QImage from the frame at 96 dpi (at a lower
 * resolution when that would pass 2^24 pixels), fills it with BackgroundColor, plays the metafile
 * onto it through a QImage canvas, and lets Reduce lower it to 8 bits when few colours occur.
 * Encode copies and packs the bitmap, then has a TMetafileRecorder draw it as one stretched image,
 * in the format picked from the extension.
 */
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
    // Each distinct colour is counted once; both loops stop as soon as a 257th colour turns up, so
    // a many-coloured picture is not scanned to the end.
    std::map<QRgb, int> colours;
    bool grey = true;
    for (int y = 0; y < picture.height() && colours.size() <= 256; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width() && colours.size() <= 256; ++x) {
            // Alpha is forced to 255 so colours that differ only in alpha count as one; the second
            // pass looks pixels up the same way.
            const QRgb c = row[x] | 0xFF000000u;
            colours.emplace(c, 0);
            grey = grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
        }
    }
    // More than 256 colours: the picture is kept as 24-bit.
    if (colours.size() > 256) {
        FromQImage(picture.convertToFormat(QImage::Format_RGB888), image);
        return;
    }
    QVector<QRgb> table;
    if (grey) {
        for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, i, i));
        // A grey colour's index is its level, e.g. 0x808080 goes to entry 128; grey entries that
        // never occur stay in the table unused.
        for (auto& [c, index] : colours) index = qRed(c);
    } else {
        // std::map iterates in key order, so palette entries come in ascending QRgb order.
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
        // Every pixel was seen by the first pass, which ran to the end because the count never
        // passed 256, so this lookup always finds an entry already there.
        for (int x = 0; x < picture.width(); ++x) out[x] = uchar(colours[row[x] | 0xFF000000u]);
    }
    FromQImage(indexed, image);
}

}  // namespace

void TWMFLoader::Decode(const uint8_t* data, size_t size, const std::string&, TLinearBitmap& image) {
    const std::span<const uint8_t> bytes(data, size);
    TMetafileHeader header;
    try {
        header = ReadMetafileHeader(bytes);
    } catch (const EInvalidMetafile& e) {
        // Callers of a codec see ELinearBitmap, not the player's exception type.
        throw ELinearBitmap(e.what());
    }
    // A frame is only a claim: a few bytes of drawing get at most this many pixels, at a
    // lower resolution when the frame is larger.
    constexpr double MaxPixels = double(1 << 24);
    // Example: a frame of 8000 x 4000 pixels has area 32,000,000; the ratio to 2^24 is about
    // 0.524, its root about 0.724, so the second call runs at roughly 69 dpi and gives about 5790
    // x 2895 pixels.
    TSize pixels = MetafilePixelSize(header, 96);
    if (const double area = double(pixels.cx) * pixels.cy; area > MaxPixels)
        pixels = MetafilePixelSize(header, 96 * std::sqrt(MaxPixels / area) * 0.999);
    CheckReadSize(pixels.cx, pixels.cy);
    QImage picture(pixels.cx, pixels.cy, QImage::Format_RGB32);
    // BackgroundColor holds red in its low byte and blue in the third, while qRgb takes red,
    // green, blue in that order.
    picture.fill(qRgb(BackgroundColor & 0xFF, (BackgroundColor >> 8) & 0xFF, (BackgroundColor >> 16) & 0xFF));
    {
        // The block ends the canvas's life before Reduce reads the picture.
        TQImageCanvas canvas(picture);
        // The play result is not checked: a damaged record still leaves whatever was drawn before
        // it in the image.
        PlayMetafile(canvas, bytes, {0, 0, pixels.cx, pixels.cy});
    }
    Reduce(picture, image);
}

std::vector<uint8_t> TWMFLoader::Encode(const std::string& ext, const TLinearBitmap& source) {
    TLinearBitmap image;
    image.Assign(source);
    // 16-bit grey has no metafile form here, so it is first lowered to 8-bit indexed.
    if (image.PixelFormat() == TPixelFormat::Grey16) image.ChangeFormat(TPixelFormat::Indexed8);
    // Only an extension starting with "E" gives an enhanced metafile; any other, an empty one
    // included, gives a Windows metafile.
    const bool windows = !ext.starts_with("E");
    // Windows metafile records carry coordinates in 16 signed bits, so larger sizes cannot be
    // written.
    if (windows && (image.Width() > 0x7FFF || image.Height() > 0x7FFF))
        throw ELinearBitmap("Image too large for a Windows metafile");
    image.Pack();
    const bool indexed = image.PixelFormat() == TPixelFormat::Indexed8;
    const TImageView view{image.Width(), image.Height(), static_cast<int32_t>(image.PixelFormat()),
                          image.BytesPerLine(), image.Data(),
                          indexed && image.Palette() ? image.Palette()->data() : nullptr};
    TMetafileRecorder recorder(image.Width(), image.Height(), 96, nullptr,
                               windows ? TMetafileFormat::Windows : TMetafileFormat::Enhanced);
    recorder.StretchImage(view, {0, 0, image.Width(), image.Height()}, true);
    return recorder.Finish();
}

void RegisterMetafileCodec() {
    // call_once makes repeated or concurrent registrations add the loader just once.
    static std::once_flag once;
    std::call_once(once, [] {
        BitmapLoaders().RegisterLoader(std::make_unique<TWMFLoader>(), TBitmapLoaders::kOrderMetafile);
    });
}

}  // namespace quillary
