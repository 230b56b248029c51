/*
 * Binds the delete, copy, cut, paste, paste-special, insert-picture and inherit-layer commands and
 * carries them out on the editor document. Copying marks the active object selected, serialises
 * the active layer with MakeClipboardData, and hands those bytes to a TClipboardMime. That mime
 * also holds a callback that renders SVG, metafile, PNG or text from the same bytes only when a
 * format is requested. RenderAllClipboardFormats replaces this lazily rendered data with a fully
 * rendered copy. Pasting chooses a format by its kind and builds a diagram, bitmap, metafile or
 * text object. The object is sized in document units from the view's resolution and added at the
 * view's current point, then the paste is recorded as one change.
 */
#include "editor/ClipboardCommands.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include "document/ClipboardData.h"
#include "document/DiagramContainer.h"
#include "editor/CanvasView.h"
#include "editor/BusyCursor.h"
#include "editor/ClipboardMime.h"
#include "editor/CommandRegistry.h"
#include "editor/CommandTable.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/PasteSpecialForm.h"
#include "editor/PictureFiles.h"
#include "editor/TextEditorForm.h"
#include "expr/InputValue.h"
#include "foundation/BitmapLoaders.h"
#include "foundation/IcoCodec.h"
#include "foundation/MemStream.h"
#include "foundation/PngCodec.h"
#include "foundation/Rounding.h"
#include "objects/Pictures.h"
#include "objects/TextMarkup.h"
#include "objects/TextObject.h"
#include "output/ClipboardPicture.h"
#include "render/LinearBitmapQt.h"
#include "render/QImageCanvas.h"
#include "render/TextCodecQt.h"
#include "services/FileDialogs.h"

namespace quillary {
namespace {

constexpr std::int64_t UnitsPerInch = 64008;
// Metafile files larger than this are refused before they are read.
constexpr qint64 MaxMetafileBytes = qint64{256} << 20;

// Clipboard mime data knows the commands that put it there.
constexpr char OwnerProperty[] = "quillaryOwner";

// The span views the array's bytes and is valid only while `bytes` lives unchanged.
std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The text of a markup string as plain lines: each new-line and separator code a line
// break, the other codes removed.
QString MarkupToPlainText(std::string_view markup) {
    // Only \n and \_ end a line. For example, "ab\ncd" gives "ab" and "cd" joined by a new-line;
    // each piece is stripped of its remaining markup and converted from code page 1252.
    QStringList lines;
    std::size_t start = 0, i = 0;
    while (i < markup.size()) {
        // A lone trailing backslash is passed over as ordinary text.
        if (markup[i] != '\\' || i + 1 >= markup.size()) {
            ++i;
        } else if (markup[i + 1] == 'n' || markup[i + 1] == '_') {
            lines << Cp1252ToQString(StripMarkup(markup.substr(start, i - start)));
            start = i += 2;
        } else {
            i += 2;  // an escaped backslash or another code stays in its line
        }
    }
    // The last piece is always added, even when it is empty.
    lines << Cp1252ToQString(StripMarkup(markup.substr(start)));
    return lines.join('\n');
}

// The texts of the selected objects that carry text, one after another.
QString SelectedText(const std::vector<TBaseObject*>& objects) {
    // Objects that are not TTextObject, or whose text is empty, add nothing, so a selection of
    // pictures gives an empty string.
    QStringList texts;
    for (const TBaseObject* object : objects)
        if (const auto* text = dynamic_cast<const TTextObject*>(object); text && !text->Text.empty())
            texts << MarkupToPlainText(text->Text);
    return texts.join('\n');
}

// The size of a picture of Pixels at the screen's resolution, in document units.
TSize UnitsOfPixels(std::int32_t width, std::int32_t height, double pixelsPerUnit) {
    // The pixels per inch are rounded and kept at least 1, so the division is never by zero. At 96
    // dpi, a 100×50 image becomes 66675×33337 units, with integer division dropping the half unit
    // and the results saturating instead of overflowing.
    const std::int64_t ppi = std::max<std::int64_t>(1, Round(pixelsPerUnit * UnitsPerInch));
    return {SaturateToInt32(width * UnitsPerInch / ppi), SaturateToInt32(height * UnitsPerInch / ppi)};
}

std::unique_ptr<TMetafileObject> MetafileObjectOf(std::vector<std::uint8_t> bytes, TSize& size) {
    const TMetafileHeader header = ReadMetafileHeader(bytes);
    // The size comes from the header's frame, scaled by 2520/100. For example, a frame 1000 wide
    // gives 25200. The bytes are then moved into a shared, immutable block owned by the new
    // object.
    size = {Round((double(header.Frame.Right) - header.Frame.Left) * 2520 / 100),
            Round((double(header.Frame.Bottom) - header.Frame.Top) * 2520 / 100)};
    return TMetafileObject::CreateMetafile(std::make_shared<const TMetafileBytes>(std::move(bytes)));
}

// Loads an image with the PNG codec's alpha as a mask and the icon codec asking which
// image; the options hold for this one load only.
std::unique_ptr<TBitmapObject> LoadBitmapObject(const std::function<void(TLinearBitmap&)>& load) {
    TBitmapLoaders& loaders = BitmapLoaders();
    // Either cast may give null, and every use below checks for that.
    auto* png = dynamic_cast<TPNGLoader*>(&loaders.FindLoader("PNG"));
    auto* ico = dynamic_cast<TICOLoader*>(&loaders.FindLoader("ICO"));
    // The loader options are restored on every exit, including when `load` throws.
    struct TReset {
        TPNGLoader* Png;
        TICOLoader* Ico;
        ~TReset() {
            if (Png) Png->ResetOptions();
            if (Ico) Ico->IconChoice = 0;
        }
    } reset{png, ico};
    if (png) {
        png->ResetOptions();
        png->AlphaToMask = true;
    }
    if (ico) ico->IconChoice = 2;
    TLinearBitmap image;
    load(image);
    // A mask made from the PNG alpha takes priority.
    if (png && png->Mask) return TBitmapObject::CreateBitmap(image, png->Mask.get());
    // Otherwise, an 8-bit indexed image with a transparent palette index gets a mask built pixel
    // by pixel: 0 where the index matches, 255 elsewhere.
    if (png && png->TransparentIndex >= 0 && image.PixelFormat() == TPixelFormat::Indexed8) {
        TLinearBitmap mask;
        mask.New(image.Width(), image.Height(), TPixelFormat::Indexed8);
        for (std::int32_t y = 0; y < image.Height(); ++y) {
            const std::uint8_t* in = image.ScanLine(y);
            std::uint8_t* out = mask.ScanLine(y);
            for (std::int32_t x = 0; x < image.Width(); ++x) out[x] = in[x] == png->TransparentIndex ? 0 : 255;
        }
        return TBitmapObject::CreateBitmap(image, &mask);
    }
    return TBitmapObject::CreateBitmap(image, nullptr);
}

std::unique_ptr<TBitmapObject> BitmapObjectOfData(const QMimeData& data, const QString& format) {
    // A format with no loader extension falls back to the image Qt decodes, and anything else is
    // decoded from the raw bytes by the loader for that extension.
    const QString ext = ImageFormatExtension(format);
    if (ext.isEmpty()) {
        // An image only Qt could decode.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (image.isNull()) throw Exception("Unsupported clipboard format");
        return LoadBitmapObject([&](TLinearBitmap& bitmap) { FromQImage(image, bitmap); });
    }
    const QByteArray bytes = data.data(format);
    // Empty data, or data too long for the stream's 32-bit length, is refused.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<std::int32_t>::max())
        throw Exception("Unsupported clipboard format");
    return LoadBitmapObject([&](TLinearBitmap& bitmap) {
        TMemBlockStream stream(static_cast<const void*>(bytes.constData()), std::int32_t(bytes.size()));
        bitmap.LoadFromStream(stream, ext.toStdString());
    });
}

}  // namespace

TClipboardCommands::TClipboardCommands(TEditorDocument& document, TCanvasView& view, TCommandRegistry& commands,
                                       const TEditorOptions& options, TImageEditorPaths& imagePaths, QString appTitle,
                                       QWidget* window)
    : doc_(document),
      view_(view),
      commands_(commands),
      options_(options),
      imagePaths_(imagePaths),
      appTitle_(std::move(appTitle)),
      window_(window) {}

TClipboardCommands::~TClipboardCommands() = default;

void TClipboardCommands::BindCommands() {
    TCommandRegistry& c = commands_;
    // Each lambda captures this, so the registry must not run them after this object is destroyed.
    c.Bind("DeleteAction", [this] { doc_.DeleteSelection(); });
    c.Bind("CopyAction", [this] { CopySelection(); });
    c.Bind("CutAction", [this] { CutSelection(); });
    c.Bind("PasteAction", [this] { Paste(false); });
    c.Bind("PasteSpecialAction", [this] { Paste(true); });
    c.Bind("InsertPictureAction", [this] { InsertPicture(true); });
    c.Bind("InheritLayerAction", [this] { InheritLayer(); });
}

void TClipboardCommands::CopySelection() {
    // Nothing is copied without an active object. That object is marked selected before the layer
    // is serialised.
    if (!doc_.ActiveObject()) return;
    doc_.ActiveObject()->Selected = true;
    TDiagramLayer& layer = doc_.GetActiveLayer();
    const auto data = std::make_shared<const std::vector<std::uint8_t>>(MakeClipboardData(layer));
    // SVG and both metafile types are always offered. PNG is offered only when the picture fits a
    // bitmap, and text only when the selected text objects carry some.
    QStringList formats{SvgMimeType, EmfMimeType, OfficeEmfMimeType};
    TDiagramLayer copied;
    // The data is pasted into a scratch layer to measure its picture, the same way
    // RenderClipboardFormat does.
    PasteClipboardData(copied, *data);
    if (ClipboardPictureOf(copied, doc_.Document(), doc_.ActivePage(), &doc_.DrawingFont(), view_.PixelsPerUnit(),
                           options_.ClipboardScale)
            .FitsBitmap())
        formats << PngMimeType;
    const QString text = SelectedText(doc_.SelectedObjects());
    if (!text.isEmpty()) formats << TextMimeType;
    // The lambda keeps the shared data and the text alive, and it holds this object only through a
    // QPointer.
    auto* mime = new TClipboardMime(
        QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size())), formats,
        [self = QPointer<TClipboardCommands>(this), data, text](const QString& format) -> QByteArray {
            if (format == TextMimeType) return text.toUtf8();
            // Requests after the window went are ignored.
            return self ? self->RenderClipboardFormat(*data, format) : QByteArray();
        });
    // The mime is tagged with this object so that RenderAllClipboardFormats replaces only data
    // that this object put there.
    mime->setProperty(OwnerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray TClipboardCommands::RenderClipboardFormat(const std::vector<std::uint8_t>& data, const QString& format) {
    // Called from the system's requests: a failure leaves the format empty.
    try {
        // Each request rebuilds its layer from the copied bytes, so the rendered objects are the
        // ones that were copied; the document and page still supply the context.
        TDiagramLayer layer;
        PasteClipboardData(layer, data);
        const TClipboardPicture picture =
            ClipboardPictureOf(layer, doc_.Document(), doc_.ActivePage(), &doc_.DrawingFont(), view_.PixelsPerUnit(),
                               options_.ClipboardScale);
        if (format == SvgMimeType) return ClipboardSvg(layer, picture, appTitle_);
        if (format == PngMimeType) return ClipboardPng(layer, picture, options_.Antialiasing);
        if (format == EmfMimeType || format == OfficeEmfMimeType) {
            const std::vector<std::uint8_t> emf = ClipboardMetafile(layer, picture);
            return QByteArray(reinterpret_cast<const char*>(emf.data()), qsizetype(emf.size()));
        }
    } catch (const std::exception& e) {
        qWarning("Clipboard format %s not rendered: %s", qPrintable(format), e.what());
    }
    // An unknown format also yields empty bytes.
    return {};
}

void TClipboardCommands::RenderAllClipboardFormats() {
    // Without an application instance there is no clipboard to reach.
    if (!QGuiApplication::instance()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto* mime = qobject_cast<const TClipboardMime*>(clipboard->mimeData());
    if (!mime || mime->property(OwnerProperty).value<QObject*>() != this) return;
    // The fully rendered copy passes to the clipboard, which takes ownership of it.
    clipboard->setMimeData(mime->RenderAll().release());
}

void TClipboardCommands::CutSelection() {
    if (!doc_.ActiveObject()) return;
    // Deletion runs only if the copy returned normally.
    CopySelection();
    doc_.DeleteSelection();
}

void TClipboardCommands::Paste(bool special) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    const QStringList formats = data ? data->formats() : QStringList();
    QString format;
    // Paste special lists each kind present on the clipboard, in a fixed order, and maps the
    // chosen line back to its format.
    if (special) {
        struct TOffer {
            TPasteKind Kind;
            QString Line;
        };
        const TOffer offers[] = {{TPasteKind::Diagram, appTitle_},
                                 {TPasteKind::Metafile, "Windows metafile"},
                                 {TPasteKind::Bitmap, "Bitmap"},
                                 {TPasteKind::Text, "Text"}};
        QStringList lines, offered;
        for (const TOffer& offer : offers)
            if (const QString found = FormatOfKind(formats, offer.Kind); !found.isEmpty()) {
                lines << offer.Line;
                offered << found;
            }
        if (!lines.isEmpty()) {
            TPasteSpecialForm form(lines, window_);
            if (form.exec() != QDialog::Accepted) return;
            // QStringList::value gives an empty string for an out-of-range choice, which ends in
            // the unsupported-format case.
            format = offered.value(form.Choice());
            // The clipboard may have changed while the dialog was open.
            data = clipboard->mimeData();
            if (!data || !data->hasFormat(format)) format.clear();
        }
    } else {
        // A plain paste takes the kind of the first pasteable format, then the format that
        // FormatOfKind picks for that kind.
        format = FormatOfKind(formats, PasteKindOf(FirstPasteFormat(formats)));
    }
    // An empty format, whether because none was offered or because the clipboard changed while the
    // dialog was open, throws below.
    switch (format.isEmpty() ? TPasteKind::None : PasteKindOf(format)) {
    case TPasteKind::Diagram: {
        const QByteArray bytes = data->data(format);
        doc_.PasteDiagramData(Bytes(bytes), view_.VisibleRect(), view_.CurrentPoint());
        break;
    }
    case TPasteKind::Bitmap: {
        auto object = BitmapObjectOfData(*data, format);
        // A bitmap is sized from its pixel count at the screen's resolution.
        const TSize size = UnitsOfPixels(object->Bitmap->Width(), object->Bitmap->Height(), view_.PixelsPerUnit());
        doc_.AddPastedObject(std::move(object), size, true, view_.CurrentPoint());
        break;
    }
    case TPasteKind::Metafile: {
        const QByteArray bytes = data->data(format);
        TSize size;
        auto object = MetafileObjectOf({bytes.begin(), bytes.end()}, size);
        doc_.AddPastedObject(std::move(object), size, true, view_.CurrentPoint());
        break;
    }
    case TPasteKind::Text: {
        const QString text = data->text();
        WarnOfReplacedCharacters(text);
        auto object = TTextObject::CreateText(PlainTextToMarkup(QStringToCp1252(text)));
        // The 1×1 image exists only to give the canvas a font to measure with.
        QImage measureImage(1, 1, QImage::Format_RGB32);
        TQImageCanvas measure(measureImage);
        measure.Font = doc_.DrawingFont();
        TSize pixels{0, 0};
        for (const QString& line : text.split(QRegularExpression("\r\n|\r|\n"))) {
            const TSize extent = measure.TextExtent(QStringToCp1252(line));
            pixels.cx = std::max(pixels.cx, extent.cx);
            pixels.cy += extent.cy;
        }
        doc_.AddPastedObject(std::move(object), {Round(pixels.cx / view_.PixelsPerUnit()), Round(pixels.cy / view_.PixelsPerUnit())},
                              true, view_.CurrentPoint());
        break;
    }
    case TPasteKind::None:
        throw Exception("Unsupported clipboard format");
    }
    // The view is repainted, one change named after the paste command is recorded, and focus
    // returns to the window.
    view_.Invalidate();
    doc_.RecordChange(CommandCaption("PasteAction"));
    window_->setFocus();
}

void TClipboardCommands::InsertPicture(bool ask, QString path) {
    // When asked, the dialog starts at the remembered image path and updates it, and cancelling
    // does nothing; otherwise `path` is used as given.
    if (ask) {
        QString name = imagePaths_.ImagePath;
        const QString filter =
            "Known image formats (" + QString::fromStdString(BitmapLoaders().GetLoadFilter());
        if (!ExecuteOpenDialog(name, filter, TFileDialogOption::FileMustExist)) return;
        imagePaths_.ImagePath = path = name;
    }
    TBusyCursor busy;
    const QFileInfo file(path);
    const QString ext = file.suffix().toUpper();
    std::unique_ptr<TBaseObject> object;
    TSize size{};
    // The extension comparison is case-insensitive because the suffix is upper-cased; files that
    // are not EMF or WMF go through the bitmap loaders.
    if (ext == "EMF" || ext == "WMF") {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            throw EInOutError(QString("Cannot open file \"%1\"").arg(path).toStdString());
        // The size is checked before readAll, so an oversized file is never read into memory.
        if (input.size() > MaxMetafileBytes) throw EInvalidMetafile();
        const QByteArray bytes = input.readAll();
        object = MetafileObjectOf({bytes.begin(), bytes.end()}, size);
    } else {
        auto bitmap = LoadBitmapObject([&](TLinearBitmap& image) {
            image.LoadFromFile(QFile::encodeName(path).toStdString());
        });
        size = UnitsOfPixels(bitmap->Bitmap->Width(), bitmap->Bitmap->Height(), view_.PixelsPerUnit());
        object = std::move(bitmap);
    }
    // The file's base name is added to the object's name, which also captions the recorded change.
    object->Name += " " + QStringToCp1252(file.completeBaseName());
    const std::string name = object->Name;
    doc_.AddPastedObject(std::move(object), size, false, view_.CurrentPoint());
    doc_.RecordChange("add " + name);
    window_->setFocus();
}

void TClipboardCommands::InheritLayer() {
    // The dialog title is the action's text without its accelerator and without a trailing
    // ellipsis.
    QString title = QString::fromStdString(StripAccelerator(commands_.Action("InheritLayerAction")->text().toStdString()));
    if (title.endsWith("...")) title.chop(3);
    std::int32_t offset = -1;
    const std::int32_t activePage = doc_.ActivePage();
    // The offset range keeps the target page inside the document. For example, at index 2 of 5
    // pages the offset runs from -2 to 2, and 0 selects the current page.
    if (!InputInteger(title, "Relative page number (-1 = previous page):", offset, -activePage,
                      doc_.Document().Count() - activePage - 1, 200, 1))
        return;
    const TDiagramPage& page = doc_.Document().Page(activePage + offset);
    std::int32_t layerNumber = 1;
    // The layer number is asked for 1-based, up to the page's layer count (or 1 when the page has
    // none), and passed on 0-based.
    if (!InputInteger(title, "Layer number:", layerNumber, 1, std::max(1, page.Count()), 140, 1)) return;
    doc_.InsertInheritedLayer(offset, layerNumber - 1, title.toStdString());
}

}  // namespace quillary
