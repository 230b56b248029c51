#pragma once

// The clipboard as the editor uses it: the formats it offers and the kinds it pastes.

#include <QByteArray>
#include <QHash>
#include <QMimeData>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillary {

inline constexpr char SvgMimeType[] = "image/svg+xml";
inline constexpr char EmfMimeType[] = "image/emf";
// The office suite offers its metafiles under types of its own and reads vector pictures
// only in these.
inline constexpr char OfficeEmfMimeType[] = "application/x-openoffice-emf;windows_formatname=\"Image EMF\"";
inline constexpr char OfficeWmfMimeType[] = "application/x-openoffice-wmf;windows_formatname=\"Image WMF\"";
inline constexpr char PngMimeType[] = "image/png";
inline constexpr char TextMimeType[] = "text/plain";

// Copied objects on the clipboard: the diagram bytes at once, every other format rendered
// only when a program asks for it (and then kept). Formats the renderer cannot make come
// back empty.
class TClipboardMime : public QMimeData {
    Q_OBJECT
public:
    using TRenderer = std::function<QByteArray(const QString& format)>;

    TClipboardMime(QByteArray diagram, QStringList formats, TRenderer renderer);

    QStringList formats() const override;
    bool hasFormat(const QString& format) const override;
    // Every format rendered now, in plain mime data that needs no renderer: for the
    // moment the program is about to lose the clipboard.
    std::unique_ptr<QMimeData> RenderAll() const;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    QByteArray Rendered(const QString& format) const;

    QStringList formats_;
    TRenderer renderer_;
    mutable QHash<QString, QByteArray> rendered_;
};

// What a paste makes of a clipboard format.
enum class TPasteKind { None, Diagram, Metafile, Bitmap, Text };

TPasteKind PasteKindOf(const QString& format);

// The format to paste: our objects, else a metafile, a bitmap or text, whatever order the
// clipboard lists them in; empty when there is none of these.
QString FirstPasteFormat(const QStringList& formats);

// The first listed format of the kind (an image format our codecs read before Qt's own
// image for bitmaps); empty when none.
QString FormatOfKind(const QStringList& formats, TPasteKind kind);

// The codec extension of a raster image format ("PNG" for image/png); empty for others.
QString ImageFormatExtension(const QString& format);

}  // namespace quillary
