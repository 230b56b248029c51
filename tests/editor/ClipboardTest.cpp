/*
 * Tests the editor's clipboard commands through a running main form: copy, cut, paste, paste
 * special, picture insertion and inherited layers, checked by the objects on the active layer, the
 * undo list and the formats on the system clipboard. Each test opens a form through the
 * MainFormTest fixture and runs commands by triggering their actions. It then checks the results
 * on the layer, the undo history and the MIME data. Some tests feed the clipboard the way other
 * programs do, through Offer, and answer modal dialogs ahead of time with test::WhenModal.
 */
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>

#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "document/ClipboardData.h"
#include "editor/ClipboardCommands.h"
#include "editor/ClipboardMime.h"
#include "editor/PasteSpecialForm.h"
#include "editor/TextEditorForm.h"
#include "expr/InputValue.h"
#include "expr/ValueEdit.h"
#include "foundation/Checksum.h"
#include "foundation/MemStream.h"
#include "foundation/Rounding.h"
#include "objects/Connectors.h"
#include "objects/Pictures.h"
#include "objects/TextObject.h"
#include "render/Metafile.h"
#include "render/MetafileRecorder.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

// Grid step passed to StartEditing; pasted objects are expected to land on multiples of it, or one
// step away from their source.
constexpr std::int32_t Mm = 2520;

// Encodes an image as PNG bytes in memory, for offering on the clipboard as another program would.
QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A valid PNG whose header claims Width x Height pixels.
QByteArray PngClaiming(std::uint32_t width, std::uint32_t height) {
    // Under the PNG standard, the 8-byte signature comes first, then the IHDR chunk, whose
    // big-endian width and height start at bytes 16 and 20.
    QByteArray png = PngBytes(QImage(1, 1, QImage::Format_RGB32));
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    TMemStream sink;
    TCRC32Stream crc(sink);
    // The IHDR CRC covers the 4-byte chunk type and the 13 data bytes, which is 17 bytes starting
    // at offset 12. It is stored big-endian at offset 29, so the patched header still passes its
    // checksum.
    crc.Write(png.constData() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = char(crc.CRC() >> (24 - 8 * i));
    return png;
}

QClipboard& Clipboard() { return *QGuiApplication::clipboard(); }

// Puts formats on the clipboard as another program would.
void Offer(std::initializer_list<std::pair<const char*, QByteArray>> formats) {
    // QClipboard takes ownership of the QMimeData passed to setMimeData, so it is not deleted
    // here.
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : formats) data->setData(format, bytes);
    Clipboard().setMimeData(data);
}

class ClipboardTest : public MainFormTest {
protected:
    TMainForm& Open() { return StartEditing(Mm); }
    // Runs a command as a user does: with the states of the next idle moment.
    void Run(const char* name) {
        // Processing pending events first lets actions whose enabled state follows the selection
        // see the change made just before.
        QApplication::processEvents();
        form_->Action(name)->trigger();
    }
    void Select(TBaseObject& object) {
        Layer().ClearSelection();
        form_->EditorDocument().SetActiveObject(&object);
    }
    // Description of the newest undo entry, at index UndoCount() - 1; callers use it only after a
    // step has been recorded.
    std::string LastStep() const { return form_->EditorDocument().UndoList().Description(form_->EditorDocument().UndoList().UndoCount() - 1); }
    static TPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
};

TEST_F(ClipboardTest, PasteLandsOneGridStepOffOrCentredAtThePointerWhenOutOfView) {
    struct Case {
        const char* Name;
        TRect Source;
        bool Visible;
    };
    // The first source is near the origin and in view. The second is far off, so the paste cannot
    // keep its one-step offset and must centre on the pointer set below.
    for (const Case& c : {Case{"visible", {25200, 25200, 50400, 50400}, true},
                          Case{"scrolled away", {5040000, 5040000, 5065200, 5065200}, false}}) {
        SCOPED_TRACE(c.Name);
        TMainForm& form = Open();
        TBaseObject& source = Add(Rectangle(c.Source));
        Select(source);
        form.View().SetCurrentPoint({100800, 75600});
        Run("CopyAction");
        // Copy must add no undo step; the paste must add exactly one, checked below.
        const int steps = form.EditorDocument().UndoList().UndoCount();
        Run("PasteAction");

        ASSERT_EQ(Layer().Count(), 2);
        TBaseObject& pasted = Layer().Object(1);
        EXPECT_TRUE(pasted.Selected);
        EXPECT_FALSE(source.Selected);
        EXPECT_EQ(form.EditorDocument().ActiveObject(), &pasted);
        if (c.Visible) {
            // A visible source is offset one grid step on both axes, for example 25200 + 2520 =
            // 27720.
            EXPECT_EQ(pasted.P1, (TPoint{c.Source.Left + Mm, c.Source.Top + Mm}));
        } else {
            const TPoint centre = Centre(pasted.GetBounds());
            // An out-of-view paste is centred on the current point within one grid step on each
            // axis, so rounding to the grid is allowed.
            EXPECT_LE(std::abs(centre.X - form.View().CurrentPoint().X), Mm);
            EXPECT_LE(std::abs(centre.Y - form.View().CurrentPoint().Y), Mm);
        }
        EXPECT_EQ(pasted.P2.X - pasted.P1.X, c.Source.Right - c.Source.Left);
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps + 1);
        EXPECT_EQ(LastStep(), "Paste");
        // Dropping the form makes the next case start from a fresh document with an empty layer.
        form_.reset();
    }
}

TEST_F(ClipboardTest, CopiedConnectorLinksThePastedObjectsAndCutIsOneDeleteStep) {
    TMainForm& form = Open();
    // The pair and its connector make three objects. After copy and paste the three copies sit at
    // indices 3 to 5, with the connector last.
    AddConnectedPair();
    Run("SelectAllAction");

    Run("CopyAction");
    Run("PasteAction");
    ASSERT_EQ(Layer().Count(), 6);
    auto& copy = dynamic_cast<TBaseConnectorObject&>(Layer().Object(5));
    // The copied connector must link the copies, not the originals at indices 0 and 1.
    EXPECT_EQ(copy.EndLink(1).Object, &Layer().Object(3));
    EXPECT_EQ(copy.EndLink(2).Object, &Layer().Object(4));
    // The connector's start is placed at the linked object's link point 2, not merely linked to
    // it.
    EXPECT_EQ(copy.P1, Layer().Object(3).LinkPointPosition(2));

    // Cut: the pasted three go to the clipboard and come back linked.
    const int steps = form.EditorDocument().UndoList().UndoCount();
    // Cutting three selected objects is recorded as a single Delete step, not one step per object.
    Run("CutAction");
    EXPECT_EQ(Layer().Count(), 3);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps + 1);
    EXPECT_EQ(LastStep(), "Delete");
    Run("PasteAction");
    ASSERT_EQ(Layer().Count(), 6);
    // A cut and re-paste keeps the connector linked to the newly pasted objects.
    EXPECT_EQ(dynamic_cast<TBaseConnectorObject&>(Layer().Object(5)).EndLink(2).Object, &Layer().Object(4));
}

TEST_F(ClipboardTest, PlainTextPastesAsOneTextObjectWithNewLineCodes) {
    TMainForm& form = Open();
    form.View().SetCurrentPoint({3 * Mm + 100, 5 * Mm});
    // A Windows line end and a backslash test both text conversions at once.
    Clipboard().setText("one\r\nC:\\two");
    Run("PasteAction");
    ASSERT_EQ(Layer().Count(), 1);
    auto& text = dynamic_cast<TTextObject&>(Layer().Object(0));
    EXPECT_EQ(text.ObjectKind(), 1);
    // CRLF becomes the two-character code \n and each backslash is doubled, so the text reads
    // literally.
    EXPECT_EQ(text.Text, "one\\nC:\\\\two");
    // The pointer's X of 3 * Mm + 100 snaps down to 3 * Mm.
    EXPECT_EQ(text.P1, (TPoint{3 * Mm, 5 * Mm}));
    EXPECT_GT(text.P2.X, text.P1.X);
    // Two lines are taller than one.
    Clipboard().setText("one");
    Run("PasteAction");
    const TBaseObject& single = Layer().Object(1);
    EXPECT_GT(text.P2.Y - text.P1.Y, single.P2.Y - single.P1.Y);

    // Copying it offers its text as lines again.
    Select(text);
    Run("CopyAction");
    // Copying turns the \n code back into a real line break and undoes the doubled backslash.
    EXPECT_EQ(Clipboard().text(), "one\nC:\\two");
}

TEST_F(ClipboardTest, PastedTextWarnsOfLostCharactersAndCopiedSeparatorsBreakLines) {
    Open();
    // Resets the warning state so the first lossy paste shows its message box again.
    ResetReplacedCharactersWarning();
    int boxes = 0;
    QString message;
    // Accepts each message box as it appears, counting it and keeping its text.
    test::WhenModal<TMessageDialog>([&](TMessageDialog* box) {
        ++boxes;
        message = box->TextLabel()->text();
        box->accept();
    });
    Clipboard().setText(QStringLiteral("\u20AC \u4E2D"));
    Run("PasteAction");
    ASSERT_EQ(Layer().Count(), 1);
    // The euro sign fits the one-byte text encoding as 0x80. The CJK character has no code there
    // and becomes "?".
    EXPECT_EQ(dynamic_cast<TTextObject&>(Layer().Object(0)).Text, "\x80 ?");
    // One box for the whole paste, even though only one character was lost.
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(message.contains(QStringLiteral("replaced by \"?\"")));

    // A separator ends a line of the copied text; other codes go.
    auto object = TTextObject::CreateText("Title\\_\\Bbody\\b\\nend");
    TTextObject& text = *object;
    Layer().Add(std::move(object));
    Select(text);
    Run("CopyAction");
    // Trace: \_ and \n each end a line, while \B and \b are dropped, giving three lines.
    EXPECT_EQ(Clipboard().text(), "Title\nbody\nend");
}

TEST_F(ClipboardTest, BitmapsAndMetafilesLandWithTheirCornerRoundedDownToTheGrid) {
    TMainForm& form = Open();
    // 3.7 grid steps round down to 3 steps for the picture's corner, whichever way the pointer
    // lies.
    form.View().SetCurrentPoint({Round(3.7 * Mm), Round(3.7 * Mm)});
    QImage image(10, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    Offer({{"image/png", PngBytes(image)}});
    Run("PasteAction");
    ASSERT_EQ(Layer().Count(), 1);
    auto& bitmap = dynamic_cast<TBitmapObject&>(Layer().Object(0));
    EXPECT_EQ(bitmap.P1, (TPoint{3 * Mm, 3 * Mm}));
    // Pixel density of the view in the unit that sizes pictures.
    const std::int64_t ppi = Round(form.View().PixelsPerUnit() * 64008);
    // A bitmap's size is its pixel count scaled by that density, with integer division as the code
    // computes it.
    EXPECT_EQ(bitmap.P2.X - bitmap.P1.X, std::int32_t(10 * 64008 / ppi));
    EXPECT_EQ(bitmap.P2.Y - bitmap.P1.Y, std::int32_t(20 * 64008 / ppi));
    EXPECT_EQ(bitmap.Bitmap->Width(), 10);

    // The metafile we offer pastes back at its own size.
    Select(bitmap);
    Run("CopyAction");
    // Copying a bitmap offers an EMF. Offering that EMF back alone must paste a metafile object.
    const QByteArray emf = Clipboard().mimeData()->data(EmfMimeType);
    ASSERT_FALSE(emf.isEmpty());
    Offer({{EmfMimeType, emf}});
    Run("PasteAction");
    ASSERT_EQ(Layer().Count(), 2);
    auto& metafile = dynamic_cast<TMetafileObject&>(Layer().Object(1));
    EXPECT_EQ(metafile.P1, (TPoint{3 * Mm, 3 * Mm}));
    // The picture's pixel border adds a little.
    EXPECT_NEAR(metafile.P2.X - metafile.P1.X, bitmap.P2.X - bitmap.P1.X, 3 * 64008 / ppi);
}

TEST_F(ClipboardTest, MetafilesGoToAndComeFromTheOfficeSuiteInItsOwnTypes) {
    Open();
    Select(Add(Rectangle({0, 0, 25400, 12700})));
    Run("CopyAction");
    const QMimeData& copied = *Clipboard().mimeData();
    const QByteArray emf = copied.data(EmfMimeType);
    ASSERT_FALSE(emf.isEmpty());
    // The office-suite EMF type carries the same bytes as the plain EMF type.
    EXPECT_EQ(copied.data(OfficeEmfMimeType), emf);

    // What the office suite offers: its own object types, pictures in its metafile types,
    // a bitmap after them.
    TMetafileRecorder recorder(100, 50, 96, nullptr, TMetafileFormat::Windows);
    recorder.Brush = TBrush{TBrushStyle::Solid, clRed};
    recorder.Rectangle({10, 10, 90, 40});
    // Its WMF comes without the placeable header.
    const std::vector<std::uint8_t> wmf = recorder.Finish();
    // Drops the first 22 bytes the recorder wrote, so the offered WMF starts at its own header.
    const QByteArray wmfBytes(reinterpret_cast<const char*>(wmf.data()) + 22, qsizetype(wmf.size()) - 22);
    // Each office metafile type is offered beside a private drawing format and a PNG. The metafile
    // must win over both and be pasted.
    for (const auto& [type, bytes] : {std::pair{OfficeEmfMimeType, emf}, std::pair{OfficeWmfMimeType, wmfBytes}}) {
        SCOPED_TRACE(type);
        Offer({{"application/x-openoffice-drawing;windows_formatname=\"Drawing Format\"", "private"},
               {type, bytes},
               {"image/png", PngBytes(QImage(4, 4, QImage::Format_RGB32))}});
        const std::int32_t before = Layer().Count();
        Run("PasteAction");
        ASSERT_EQ(Layer().Count(), before + 1);
        const auto* metafile = dynamic_cast<const TMetafileObject*>(&Layer().Object(before));
        ASSERT_NE(metafile, nullptr);
        // The stored metafile keeps exactly the offered bytes.
        EXPECT_EQ(metafile->Metafile->size(), std::size_t(bytes.size()));
        EXPECT_GT(metafile->P2.X - metafile->P1.X, 0);
    }
}

TEST_F(ClipboardTest, CopiedPicturesCoverTheExtentAndTheShadowMargin) {
    TMainForm& form = Open();
    TBaseObject& object = Add(Rectangle({25400, 25400, 127000, 76200}));
    // Extent of the whole layer, which the copied pictures must cover.
    const TRect extent = Layer().GetExtent();
    for (const bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "shadows" : "no shadows");
        form.EditorDocument().Document().ObjectShadows = shadows;
        Select(object);
        Run("CopyAction");
        const QMimeData& data = *Clipboard().mimeData();
        // Format order the copy offers. Plain text is absent because a rectangle has no text.
        EXPECT_EQ(data.formats(), (QStringList{ClipboardMimeType, SvgMimeType, EmfMimeType, OfficeEmfMimeType, PngMimeType}));
        const double scale = form.View().PixelsPerUnit();
        // With shadows on, the picture grows by this margin on each axis.
        const std::int32_t margin = shadows ? 1890 : 0;
        // Expected size is the extent plus the margin, scaled to pixels, plus two pixels for a
        // one-pixel white border on each side.
        const QSize expected(Round((extent.Right - extent.Left + margin) * scale) + 2,
                             Round((extent.Bottom - extent.Top + margin) * scale) + 2);
        const QImage png = QImage::fromData(data.data(PngMimeType), "PNG");
        EXPECT_EQ(png.size(), expected);
        // White around the objects, the rectangle's outline one pixel in.
        EXPECT_EQ(png.pixel(0, 0), qRgb(255, 255, 255));
        bool outline = false;
        // Looks for the outline in the first few columns, since rounding may shift it by a pixel.
        for (int x = 1; x <= 3; ++x) outline |= png.pixel(x, expected.height() / 2) != qRgb(255, 255, 255);
        EXPECT_TRUE(outline);
        const QByteArray emf = data.data(EmfMimeType);
        const TMetafileHeader header = ReadMetafileHeader(
            {reinterpret_cast<const std::uint8_t*>(emf.constData()), std::size_t(emf.size())});
        // The EMF's own header must describe the same pixel size as the PNG, within one pixel.
        const TSize pixels = MetafilePixelSize(header, scale * 64008);
        EXPECT_NEAR(pixels.cx, expected.width(), 1);
        EXPECT_NEAR(pixels.cy, expected.height(), 1);
        EXPECT_TRUE(data.data(SvgMimeType).contains("<svg"));
    }
}

TEST_F(ClipboardTest, CopiedViewsShowThePageTheyShowInTheWindow) {
    TMainForm& form = Start({WriteDocument("two.qyd", 2)});
    form.EditorDocument().SetActivePage(1);
    // The view shows page 0 while the active page is 1. The copied picture must draw page 0's
    // content, not the active page.
    auto view = TInheritedLayerObject::CreateInheritedLayer(-1, &form.EditorDocument().Document().Page(0), 0);
    TBaseObject& added = *view;
    Layer().Add(std::move(view));
    Select(added);
    Run("CopyAction");
    const QImage png = QImage::fromData(Clipboard().mimeData()->data(PngMimeType), "PNG");
    ASSERT_FALSE(png.isNull());
    int drawn = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) drawn += png.pixel(x, y) != qRgb(255, 255, 255);
    // At least 100 non-white pixels must be drawn.
    EXPECT_GT(drawn, 100);  // the first page's rectangle
}

TEST_F(ClipboardTest, HugeSelectionsLeaveTheBitmapOut) {
    TMainForm& form = Open();
    // A larger clipboard scale on a 2000000-unit square makes the bitmap huge, so it is left out
    // while the vector formats remain.
    form.Options().ClipboardScale = 16;
    Select(Add(Rectangle({0, 0, 2000000, 2000000})));
    Run("CopyAction");
    EXPECT_EQ(Clipboard().mimeData()->formats(), (QStringList{ClipboardMimeType, SvgMimeType, EmfMimeType, OfficeEmfMimeType}));
}

TEST_F(ClipboardTest, PasteSpecialListsTheOfferedFormatsInOrder) {
    TMainForm& form = Open();
    Select(Add(Rectangle({25200, 25200, 50400, 50400})));
    Run("CopyAction");
    const QByteArray diagram = Clipboard().mimeData()->data(ClipboardMimeType);
    // Offered in one order; the dialog below must list them in its own order, not the order
    // offered.
    Offer({{"text/plain", "words"}, {"image/png", PngBytes(QImage(4, 4, QImage::Format_RGB32))},
           {ClipboardMimeType, diagram}, {"image/svg+xml", "<svg/>"}});

    // Cancel changes nothing.
    const int steps = form.EditorDocument().UndoList().UndoCount();
    QStringList lines;
    test::WhenModal<TPasteSpecialForm>([&](TPasteSpecialForm* dialog) {
        for (int i = 0; i < dialog->List()->count(); ++i) lines << dialog->List()->item(i)->text();
        // Nothing is chosen when the dialog opens.
        EXPECT_EQ(dialog->Choice(), -1);
        dialog->reject();
    });
    Run("PasteSpecialAction");
    // SVG is offered but not listed, so it cannot be chosen. The diagram format is shown under the
    // application title.
    EXPECT_EQ(lines, (QStringList{form.AppTitle(), "Bitmap", "Text"}));
    EXPECT_EQ(Layer().Count(), 1);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps);

    test::WhenModal<TPasteSpecialForm>([](TPasteSpecialForm* dialog) {
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // OK stays disabled until a row is chosen; row 2 is Text.
        EXPECT_FALSE(ok->isEnabled());
        dialog->List()->setCurrentRow(2);
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    Run("PasteSpecialAction");
    ASSERT_EQ(Layer().Count(), 2);
    EXPECT_EQ(dynamic_cast<TTextObject&>(Layer().Object(1)).Text, "words");
    EXPECT_EQ(LastStep(), "Paste");
}

TEST_F(ClipboardTest, ClipboardsWithNothingUsableOrHostileDiagramsPasteNothing) {
    TMainForm& form = Open();
    Add(Rectangle({25200, 25200, 50400, 50400}));
    Select(Layer().Object(0));
    // A valid diagram block, which each case below damages in one way.
    const std::vector<std::uint8_t> good = MakeClipboardData(Layer());
    auto block = [](std::vector<std::uint8_t> bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    std::vector<std::uint8_t> huge = good;
    // Writes a count near the largest int32 into the first four bytes.
    const std::int32_t count = 0x7FFFFFF0;
    std::memcpy(huge.data(), &count, 4);
    std::vector<std::uint8_t> shortRecord = good;
    // Writes a length ten bytes shorter than the data after the first four bytes.
    const std::int32_t less = std::int32_t(good.size()) - 4 - 10;
    std::memcpy(shortRecord.data(), &less, 4);
    std::vector<std::uint8_t> hostileCount = good;
    hostileCount[4 + 4] = 0xFF;  // the object count after the layer tag
    hostileCount[4 + 5] = 0xFF;

    struct Case {
        const char* Name;
        const char* Format;
        QByteArray Bytes;
        bool Special;
        const char* Message;
    };
    const Case cases[] = {
        {"svg only", "image/svg+xml", "<svg/>", false, "Unsupported clipboard format"},
        {"svg only, special", "image/svg+xml", "<svg/>", true, "Unsupported clipboard format"},
        {"three bytes", ClipboardMimeType, "abc", false, "Invalid diagram"},
        {"huge count", ClipboardMimeType, block(huge), false, "Invalid diagram"},
        {"record past its count", ClipboardMimeType, block(shortRecord), false, "Invalid diagram"},
        {"hostile object count", ClipboardMimeType, block(hostileCount), false, "Invalid diagram"},
        {"damaged png", "image/png", "\x89PNG\r\n\x1a\n garbage", false, nullptr},
        {"no metafile", "image/emf", "not a metafile", false, "Invalid metafile"},
        {"absurd image", "image/png", PngClaiming(100000, 100000), false, "Image too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Offer({{c.Format, c.Bytes}});
        const int steps = form.EditorDocument().UndoList().UndoCount();
        // Calling Paste directly lets the test catch the exception. Every case must throw; a
        // silent paste fails the test.
        try {
            form.ClipboardCommands().Paste(c.Special);
            ADD_FAILURE() << "pasted";
        } catch (const std::exception& e) {
            // Cases with no message accept any exception, matched by prefix when there is one.
            if (c.Message) {
                EXPECT_TRUE(std::string_view(e.what()).starts_with(c.Message)) << e.what();
            }
        }
        EXPECT_EQ(Layer().Count(), 1);
        // A failed paste must leave both the layer and the undo list as they were.
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), steps);
    }
}

TEST_F(ClipboardTest, InsertPictureMakesMasksFromAlphaAndTransparentIndices) {
    TMainForm& form = Open();
    form.View().SetCurrentPoint({Round(3.7 * Mm), 5 * Mm});
    QImage alpha(8, 6, QImage::Format_ARGB32);
    // Half-transparent fill, which should become a mask value near 128.
    alpha.fill(qRgba(0, 0, 255, 128));
    alpha.save(Path("alpha.png"));
    QImage indexed(8, 6, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 0, 0)});
    indexed.fill(1);
    // Pixel (2, 3) uses the fully transparent palette entry; every other pixel is opaque red.
    indexed.setPixel(2, 3, 0);
    indexed.save(Path("indexed.png"));
    QImage opaque(8, 6, QImage::Format_RGB32);
    opaque.fill(Qt::green);
    opaque.save(Path("plain.bmp"));

    // Loads from a file path, as does a dropped file below. Either route must build a mask from
    // the image's transparency.
    form.ClipboardCommands().InsertPicture(false, Path("alpha.png"));
    form.OpenDroppedFile(Path("indexed.png"));
    form.ClipboardCommands().InsertPicture(false, Path("plain.bmp"));
    ASSERT_EQ(Layer().Count(), 3);
    auto& first = dynamic_cast<TBitmapObject&>(Layer().Object(0));
    EXPECT_EQ(first.Name, "Bitmap alpha");
    // Unlike a paste, an inserted picture keeps the exact pointer position.
    EXPECT_EQ(first.P1, form.View().CurrentPoint());  // not snapped
    ASSERT_TRUE(first.BitmapMask);
    EXPECT_NEAR(first.BitmapMask->ScanLine(0)[0], 128, 1);
    auto& second = dynamic_cast<TBitmapObject&>(Layer().Object(1));
    ASSERT_TRUE(second.BitmapMask);
    EXPECT_EQ(second.BitmapMask->ScanLine(3)[2], 0);
    EXPECT_EQ(second.BitmapMask->ScanLine(3)[3], 255);
    // A BMP with no transparency gets no mask.
    EXPECT_FALSE(dynamic_cast<TBitmapObject&>(Layer().Object(2)).BitmapMask);
    EXPECT_EQ(LastStep(), "add Bitmap plain");
    EXPECT_TRUE(Layer().Object(2).Selected);
    EXPECT_FALSE(first.Selected);

    // A missing file throws and adds nothing.
    EXPECT_THROW(form.ClipboardCommands().InsertPicture(false, Path("missing.png")), std::exception);
    EXPECT_EQ(Layer().Count(), 3);
}

TEST_F(ClipboardTest, InheritLayerOffersOnlyExistingPagesAndKeepsLinks) {
    const QString document = WriteDocument("three.qyd", 3);
    TMainForm& form = Start({document});
    // Enough undo levels that the undo and redo below keep the snapshots.
    form.Options().UndoLevels = 100;
    form.EditorDocument().SetActivePage(1);
    // A connector on the edited layer, attached by index to the rectangle.
    TDiagramLayer& layer = Layer();
    auto line = TConnectorObject::CreateStyled(nullptr);
    TBaseConnectorObject& connector = *line;
    layer.Add(std::move(line));
    // Links the connector to the rectangle, which is at index 0 before the view is inserted.
    connector.AttachEnd(1, layer.Object(0), 1);
    form.EditorDocument().RecordChange("add");

    std::pair<std::int32_t, std::int32_t> pageRange, layerRange;
    test::WhenModal<TInputValueDialog>([&](TInputValueDialog* dialog) {
        auto* edit = static_cast<TIntegerEdit*>(dialog->ValueEdit());
        pageRange = {edit->Min(), edit->Max()};
        EXPECT_EQ(edit->Value(), -1);
        edit->SetValue(1);
        test::WhenModal<TInputValueDialog>([&](TInputValueDialog* second) {
            auto* layerEdit = static_cast<TIntegerEdit*>(second->ValueEdit());
            layerRange = {layerEdit->Min(), layerEdit->Max()};
            second->accept();
        });
        dialog->accept();
    });
    Run("InheritLayerAction");
    // On page 1 of three, the page choices run from -1 to 1, so each value is an offset from the
    // active page.
    EXPECT_EQ(pageRange, (std::pair{-1, 1}));
    // The layer dialog's only choice, 1, is stored below as LayerIndex 0.
    EXPECT_EQ(layerRange, (std::pair{1, 1}));
    // The view is inserted at index 0, moving the rectangle to 1 and the connector to 2.
    ASSERT_EQ(layer.Count(), 3);
    auto& view = dynamic_cast<TInheritedLayerObject&>(layer.Object(0));
    EXPECT_EQ(view.PageOffset, 1);
    EXPECT_EQ(view.LayerIndex, 0);
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &view);
    EXPECT_EQ(LastStep(), "Insert inherited layer");
    // The stored link index followed the rectangle from 0 to 1.
    EXPECT_EQ(connector.EndLink(1).ObjectIndex, 1);
    // The snapshot keeps the link: undo and redo bring it back attached.
    form.EditorDocument().Undo();
    form.EditorDocument().Redo();
    auto& restored = dynamic_cast<TBaseConnectorObject&>(Layer().Object(2));
    EXPECT_EQ(restored.EndLink(1).Object, &Layer().Object(1));

    // On the first page only this page and the ones after it are offered.
    form.EditorDocument().SetActivePage(0);
    test::WhenModal<TInputValueDialog>([&](TInputValueDialog* dialog) {
        auto* edit = static_cast<TIntegerEdit*>(dialog->ValueEdit());
        pageRange = {edit->Min(), edit->Max()};
        dialog->reject();
    });
    Run("InheritLayerAction");
    // On page 0 of three, no earlier page exists, so offsets run 0 to 2.
    EXPECT_EQ(pageRange, (std::pair{0, 2}));
}

TEST_F(ClipboardTest, FormatsStillOfferedAreRenderedWhenTheWindowGoes) {
    Open();
    auto text = TTextObject::CreateText("left\\nright");
    text->P2 = {50400, 25200};
    Select(Add(std::move(text)));
    Run("CopyAction");
    // Destroying the form must turn the lazily rendered clipboard data into plain QMimeData that
    // outlives the form.
    form_.reset();
    const QMimeData* data = Clipboard().mimeData();
    ASSERT_TRUE(data);
    // What stays is not the editor's own mime class, yet it still holds every format, including
    // text.
    EXPECT_EQ(qobject_cast<const TClipboardMime*>(data), nullptr);
    EXPECT_EQ(data->formats(),
              (QStringList{ClipboardMimeType, SvgMimeType, EmfMimeType, OfficeEmfMimeType, PngMimeType, TextMimeType}));
    EXPECT_FALSE(QImage::fromData(data->data(PngMimeType), "PNG").isNull());
    EXPECT_EQ(data->text(), "left\nright");

    // Pasted into a new window, the objects come back.
    Open();
    // Pasting into a new form reads back the diagram format left behind by the form that was
    // destroyed.
    Run("PasteAction");
    ASSERT_EQ(Layer().Count(), 1);
    EXPECT_EQ(dynamic_cast<TTextObject&>(Layer().Object(0)).Text, "left\\nright");
}

}  // namespace
}  // namespace quillary
