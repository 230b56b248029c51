/*
 * Holds copied objects as lazy clipboard data. The constructor lists the diagram format first with
 * its bytes already cached. Every other listed format is rendered through the renderer on first
 * request and cached in the mutable map, so const readers can fill it. RenderAll turns the lazy
 * object into plain mime data. The free functions sort formats into paste kinds and pick the one
 * to paste by kind rather than by clipboard order.
 */
#include "editor/ClipboardMime.h"

#include "document/ClipboardData.h"

namespace quillary {

namespace {

constexpr char QtImageMimeType[] = "application/x-qt-image";

// Compared against the type with its parameters cut off, so the office suite's parameterised names
// count as metafiles too.
constexpr const char* MetafileTypes[] = {"image/emf", "image/x-emf", "application/x-openoffice-emf",
                                         "image/wmf", "image/x-wmf", "application/x-openoffice-wmf"};

struct TImageFormat {
    const char* Mime;
    const char* Extension;
};
// Every listed type counts as a bitmap; both BMP spellings map to one codec.
constexpr TImageFormat ImageFormats[] = {
    {"image/png", "PNG"}, {"image/bmp", "BMP"}, {"image/x-bmp", "BMP"}, {"image/jpeg", "JPG"}, {"image/gif", "GIF"},
};

}  // namespace

TClipboardMime::TClipboardMime(QByteArray diagram, QStringList formats, TRenderer renderer)
    : formats_(std::move(formats)), renderer_(std::move(renderer)) {
    // Prepending and pre-seeding the cache keep the diagram bytes first, and the renderer is never
    // asked for them.
    formats_.prepend(ClipboardMimeType);
    rendered_.insert(ClipboardMimeType, std::move(diagram));
}

QStringList TClipboardMime::formats() const { return formats_; }

bool TClipboardMime::hasFormat(const QString& format) const { return formats_.contains(format); }

// An unlisted format gives empty bytes without calling the renderer. A result is cached even when
// empty, so a format the renderer cannot make is tried only once.
QByteArray TClipboardMime::Rendered(const QString& format) const {
    if (!formats_.contains(format)) return {};
    if (auto found = rendered_.constFind(format); found != rendered_.constEnd()) return *found;
    QByteArray bytes = renderer_ ? renderer_(format) : QByteArray();
    rendered_.insert(format, bytes);
    return bytes;
}

QVariant TClipboardMime::retrieveData(const QString& format, QMetaType type) const {
    const QByteArray bytes = Rendered(format);
    // Empty bytes become an invalid variant, so the format reads as empty.
    if (bytes.isEmpty()) return {};
    if (format == TextMimeType && type.id() == QMetaType::QString) return QString::fromUtf8(bytes);
    return bytes;
}

std::unique_ptr<QMimeData> TClipboardMime::RenderAll() const {
    auto data = std::make_unique<QMimeData>();
    for (const QString& format : formats_)
        if (const QByteArray bytes = Rendered(format); !bytes.isEmpty()) data->setData(format, bytes);
    return data;
}

// Example: "application/x-openoffice-emf;windows_formatname=..." is cut to
// "application/x-openoffice-emf" before the metafile check; without a ";" indexOf gives -1 and
// left keeps the whole text.
TPasteKind PasteKindOf(const QString& format) {
    if (format == ClipboardMimeType) return TPasteKind::Diagram;
    // The type without its parameters: the office suite names the Windows format in them.
    const QStringView type = QStringView(format).left(format.indexOf(u';'));
    for (const char* metafile : MetafileTypes)
        if (type == QLatin1StringView(metafile)) return TPasteKind::Metafile;
    if (format == QtImageMimeType || !ImageFormatExtension(format).isEmpty()) return TPasteKind::Bitmap;
    // Text with parameters, such as a charset, still counts as text.
    if (format == TextMimeType || format.startsWith("text/plain;")) return TPasteKind::Text;
    return TPasteKind::None;
}

// Example: ["text/plain", "image/png"] has no diagram or metafile, so the bitmap pass returns
// "image/png".
QString FirstPasteFormat(const QStringList& formats) {
    // By kind, not by the clipboard's order: programs list their plain text first, and a
    // copied picture should not paste as its source text.
    for (const TPasteKind kind : {TPasteKind::Diagram, TPasteKind::Metafile, TPasteKind::Bitmap, TPasteKind::Text})
        if (QString format = FormatOfKind(formats, kind); !format.isEmpty()) return format;
    return {};
}

QString FormatOfKind(const QStringList& formats, TPasteKind kind) {
    QString found;
    for (const QString& format : formats) {
        if (PasteKindOf(format) != kind) continue;
        // Bytes our own codecs check beat the image Qt decoded.
        if (kind != TPasteKind::Bitmap || format != QtImageMimeType) return format;
        // Qt's image is kept only as a fallback: ["application/x-qt-image", "image/png"] gives
        // "image/png".
        if (found.isEmpty()) found = format;
    }
    return found;
}

// Exact match only, so a type with parameters gives empty.
QString ImageFormatExtension(const QString& format) {
    for (const TImageFormat& image : ImageFormats)
        if (format == image.Mime) return image.Extension;
    return {};
}

}  // namespace quillary
