/*
 * Moves pictures between memory and files for the property editor. Bitmap reads and writes pick
 * their codec from the upper-cased extension. When that codec is the PNG codec, a scoped guard
 * sets the codec's shared option (alpha-to-mask on load, the mask pointer on save) and resets it
 * on every exit, exceptions included. Metafile writes either copy, replay or convert the bytes,
 * depending on the stored format and the target extension. EditPictureExternally chains these
 * steps: it writes a PNG into a temporary folder, launches the editor, waits, asks the user, then
 * reads the same file back.
 */
#include "editor/PictureFiles.h"

#include "foundation/BitmapLoaders.h"
#include "foundation/PngCodec.h"
#include "foundation/SafeSave.h"
#include "render/Metafile.h"
#include "render/MetafileCodec.h"
#include "render/MetafileRecorder.h"
#include "services/MessageBox.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <climits>
#include <exception>

namespace quillary {

namespace {

// Where "Download" leads when the external image editor cannot be started.
constexpr const char* ImageEditorDownloadUrl = "https://www.oxvane.com/rastermoor/";

// Converts the name to the file system's 8-bit encoding, which the codec and stream calls take.
std::string LocalName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

std::string UpperExtension(const QString& fileName) { return QFileInfo(fileName).suffix().toUpper().toStdString(); }

// Returns null unless the codec registered for the extension is a TPNGLoader; the mask options
// below apply only in that case.
TPNGLoader* PngCodecFor(const std::string& ext, bool saving) {
    TBitmapLoader& codec = saving ? BitmapLoaders().FindSaver(ext) : BitmapLoaders().FindLoader(ext);
    return dynamic_cast<TPNGLoader*>(&codec);
}

void WriteAll(const QString& fileName, const std::vector<std::uint8_t>& bytes) {
    // Write takes an int32 count, so larger sizes are refused before the cast. A short write is
    // reported as a full disk.
    if (bytes.size() > std::size_t(INT32_MAX)) throw EInOutError("Error writing file: file too large");
    SaveFileSafely(LocalName(fileName), [&](TBaseStream& stream) {
        const auto count = std::int32_t(bytes.size());
        if (stream.Write(bytes.data(), count) != count) throw EInOutError("Error writing file: disk full");
    });
}

}  // namespace

TPicture ReadPictureFile(const QString& fileName) {
    const std::string ext = UpperExtension(fileName);
    auto bitmap = std::make_shared<TLinearBitmap>();
    TPicture picture;
    TPNGLoader* png = PngCodecFor(ext, false);
    if (!png) {
        bitmap->LoadFromFile(LocalName(fileName));
    } else {
        // The codec's option is program-wide: on for this load only.
        struct TAlphaToMask {
            TPNGLoader& Codec;
            explicit TAlphaToMask(TPNGLoader& codec) : Codec(codec) { Codec.AlphaToMask = true; }
            // Runs on both return and throw, so a failing load never leaves AlphaToMask switched
            // on for the next caller.
            ~TAlphaToMask() {
                Codec.AlphaToMask = false;
                Codec.ResetOptions();
            }
        } option(*png);
        bitmap->LoadFromFile(LocalName(fileName));
        // A mask whose size differs from the bitmap's is not used, and the picture then gets no
        // mask.
        if (png->Mask && png->Mask->Width() == bitmap->Width() && png->Mask->Height() == bitmap->Height())
            picture.Mask = std::shared_ptr<const TLinearBitmap>(std::move(png->Mask));
    }
    picture.Bitmap = std::move(bitmap);
    return picture;
}

void WritePictureFile(const QString& fileName, const TLinearBitmap& bitmap, const TLinearBitmap* mask) {
    TPNGLoader* png = PngCodecFor(UpperExtension(fileName), true);
    // With no PNG target or no mask there is no transparency to carry, so a plain save is used.
    if (!png || !mask) {
        bitmap.SaveToFile(LocalName(fileName));
        return;
    }
    struct TSaveMask {
        TPNGLoader& Codec;
        TSaveMask(TPNGLoader& codec, const TLinearBitmap* mask) : Codec(codec) { Codec.SaveMask = mask; }
        // Clears the pointer even when the save throws, so the codec does not keep pointing at the
        // caller's mask.
        ~TSaveMask() { Codec.SaveMask = nullptr; }
    } option(*png, mask);
    bitmap.SaveToFile(LocalName(fileName));
}

void WriteMetafileFile(const QString& fileName, const TMetafileBytes& bytes) {
    const TMetafileHeader header = ReadMetafileHeader(bytes);
    const bool enhanced = UpperExtension(fileName) == "EMF";
    // When the stored form already matches the extension, the bytes are written unchanged.
    if (enhanced == (header.Format == TMetafileFormat::Enhanced)) {
        WriteAll(fileName, bytes);
    } else if (enhanced) {
        // Replayed record by record: the drawing stays vectors.
        const TSize size = MetafilePixelSize(header, 96);
        TMetafileRecorder recorder(size.cx, size.cy);
        PlayMetafile(recorder, bytes, {0, 0, size.cx, size.cy});
        WriteAll(fileName, recorder.Finish());
    } else {
        // The codec is registered before the WMF lookup so that the lookup finds it. The reference
        // dynamic_cast throws std::bad_cast if that saver is not a TMemoryCodec.
        RegisterMetafileCodec();
        auto& codec = dynamic_cast<TMemoryCodec&>(BitmapLoaders().FindSaver("WMF"));
        TLinearBitmap picture;
        codec.Decode(bytes.data(), bytes.size(), "EMF", picture);
        WriteAll(fileName, codec.Encode("WMF", picture));
    }
}

std::shared_ptr<const TLinearBitmap> ColorKeyMask(const TLinearBitmap& bitmap, TImageColor color) {
    auto mask = std::make_shared<TLinearBitmap>();
    mask->New(bitmap.Width(), bitmap.Height(), TPixelFormat::Indexed8);
    // Extracts one 8-bit channel: red sits in bits 0-7, green in 8-15 and blue in 16-23, as
    // SetColorKey packs them.
    const auto channel = [](TImageColor c, int shift) { return int((c >> shift) & 0xFF); };
    int keyIndex = -1;
    // For paletted images the key is a palette index, not an exact colour. The nearest entry by
    // squared RGB distance wins, and ties keep the lowest index because only a strictly smaller
    // distance replaces it. Example: a key of (250,0,0) against entries (255,0,0) and (200,0,0)
    // gives distances 25 and 2500, so the first entry is chosen.
    if (bitmap.PixelFormat() == TPixelFormat::Indexed8) {
        const TPalette& palette = bitmap.Palette() ? *bitmap.Palette() : GreyPalette();
        long best = LONG_MAX;
        for (int i = 0; i < 256; ++i) {
            // Palette entries are blue, green, red.
            const long dr = palette[std::size_t(3 * i + 2)] - channel(color, 0);
            const long dg = palette[std::size_t(3 * i + 1)] - channel(color, 8);
            const long db = palette[std::size_t(3 * i)] - channel(color, 16);
            const long distance = dr * dr + dg * dg + db * db;
            if (distance < best) {
                best = distance;
                keyIndex = i;
            }
        }
    }
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        std::uint8_t* out = mask->ScanLine(y);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            // Unpaletted pixels compare only the low 24 bits, so anything in the top byte is
            // ignored.
            const bool key = keyIndex >= 0 ? row[x] == keyIndex : (bitmap.GetPixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
            out[x] = key ? 0 : 255;
        }
    }
    return mask;
}

std::optional<TPicture> EditPictureExternally(QWidget* parent, const TPicture& picture,
                                              const TImageEditorSetup& setup) {
    // A folder of its own with an unguessable name, removed with everything in it.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        ShowMessageBox(QObject::tr("Cannot create a temporary folder: %1").arg(folder.errorString()),
                       TMessageType::Error, Buttons({TMessageButton::OK}));
        return std::nullopt;
    }
    // The low 32 bits of the millisecond clock vary the name between runs; the fresh folder is
    // what keeps it apart from other files.
    const QString file =
        folder.filePath(QStringLiteral("Designer bitmap %1.png").arg(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFF));
    try {
        WritePictureFile(file, *picture.Bitmap, picture.Mask.get());
    } catch (const std::exception& error) {
        ShowMessageBox(QString::fromStdString(error.what()), TMessageType::Error, Buttons({TMessageButton::OK}));
        return std::nullopt;
    }
    // An argument list, never a command line: the file name cannot become a command.
    const bool started = setup.Program.isEmpty() ? QDesktopServices::openUrl(QUrl::fromLocalFile(file))
                                                 : QProcess::startDetached(setup.Program, {file});
    // Either launch path failing ends here. Choice 1 is the first button, Download.
    if (!started) {
        if (ShowChoiceBox(QObject::tr("Error running Rastermoor"), TMessageType::Error,
                          {QObject::tr("Download"), QObject::tr("Cancel")}, 2) == 1)
            QDesktopServices::openUrl(QUrl(QString::fromLatin1(ImageEditorDownloadUrl)));
        return std::nullopt;
    }
    // Give the editor time to come up; the dialog below it stays painted but takes no input.
    if (setup.StartDelayMs > 0) {
        // The earlier enabled state is restored rather than forcing true, so a parent that was
        // already disabled stays disabled.
        const bool wasEnabled = parent && parent->isEnabled();
        if (parent) parent->setEnabled(false);
        // A local event loop keeps painting and timers running while this call blocks; the
        // single-shot timer quits the loop after StartDelayMs.
        QEventLoop wait;
        QTimer::singleShot(setup.StartDelayMs, &wait, &QEventLoop::quit);
        wait.exec();
        if (parent) parent->setEnabled(wasEnabled);
    }
    // Any answer other than the first button, Done, abandons the edit. The folder and the file are
    // deleted when folder leaves scope.
    if (ShowChoiceBox(QObject::tr("Editing image..."), TMessageType::Information,
                      {QObject::tr("Done"), QObject::tr("Cancel")}, 2) != 1)
        return std::nullopt;
    try {
        // Reads the same PNG path back, so a transparency the editor saved returns as the mask.
        return ReadPictureFile(file);
    } catch (const std::exception& error) {
        ShowMessageBox(QString::fromStdString(error.what()), TMessageType::Error, Buttons({TMessageButton::OK}));
        return std::nullopt;
    }
}

}  // namespace quillary
