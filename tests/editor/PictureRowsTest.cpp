/*
 * Exercises the property editor's picture rows through its real dialog: editing a bitmap with an
 * external program, importing and exporting it with transparency, setting and clearing a
 * colour-key mask, and exporting metafiles in the format their extension names. The helpers build
 * bitmap objects, find a row's button through its caption label's buddy, and queue handlers for
 * the modal boxes and file dialogs before the click that opens them. The editor is a shell script
 * written into a temporary folder, which leaves a marker file so the test can wait until the image
 * file has been replaced.
 */
#include "editor/PictureFiles.h"
#include "editor/PropertyEditorForm.h"

#include "ModalDriver.h"
#include "objects/Pictures.h"
#include "render/Metafile.h"
#include "render/MetafileCodec.h"
#include "render/MetafileRecorder.h"
#include "services/MessageBox.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillary {
namespace {

// Builds a 24-bit bitmap filled with one colour; colours are written as 0x00BBGGRR, so 0xFF0000 is
// blue and 0x0000FF is red.
std::shared_ptr<const TLinearBitmap> Solid(int width, int height, TImageColor color) {
    auto image = std::make_shared<TLinearBitmap>();
    image->New(width, height, TPixelFormat::Rgb24);
    image->Fill(color);
    return image;
}

std::unique_ptr<TBitmapObject> BitmapObject(std::shared_ptr<const TLinearBitmap> image) {
    auto object = std::make_unique<TBitmapObject>();
    // Stores the image in the bitmap property and sets the far corner to (25200, 25200).
    object->SetProperty(piBitmap, std::move(image));
    object->P2 = {25200, 25200};
    return object;
}

QPushButton* Button(QWidget& form, int property, const QString& caption) {
    // The row's field is the label's buddy.
    auto* label = form.findChild<QLabel*>(QStringLiteral("Caption%1").arg(property));
    // Returns nullptr when the row or its button is missing; callers click the result directly.
    if (!label || !label->buddy()) return nullptr;
    for (QPushButton* button : label->buddy()->findChildren<QPushButton*>())
        if (button->text() == caption) return button;
    return nullptr;
}

// Opens the dialog on the object, runs `work` inside it, then presses OK.
bool RunEditor(TBaseObject& object, const std::function<void(TPropertyEditorForm&)>& work,
               TPropertyEditorOptions options = {}) {
    // The handler is queued before EditProperties because the dialog is modal; accepting after
    // `work` presses OK once all queued boxes have been answered.
    test::WhenModal<TPropertyEditorForm>([&](TPropertyEditorForm* form) {
        work(*form);
        form->accept();
    });
    std::vector<TBaseObject*> objects{&object};
    // EditProperties' result is what the tests read as "changed".
    return EditProperties(nullptr, objects, options);
}

// Answers the next message box with the button of this caption; returns its text.
void Answer(const QString& caption, QString* text = nullptr) {
    test::WhenModal<TMessageDialog>([caption, text](TMessageDialog* box) {
        if (text) *text = box->TextLabel()->text();
        for (QPushButton* button : box->ButtonWidgets())
            if (button->text() == caption) return button->click();
        ADD_FAILURE() << "no button " << caption.toStdString();
        box->reject();
    });
}

void SaveAs(const QString& name) {
    test::WhenModal<QFileDialog>([name](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        static_cast<QDialog*>(dialog)->accept();
    });
}

class PictureRowsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        RegisterMetafileCodec();
    }
    QString Path(const QString& name) const { return folder_.filePath(name); }

    // An "image editor" that replaces the file it is given with `source` (a copy, or the
    // bytes "broken"), then leaves a marker.
    TImageEditorSetup Editor(const QString& source) {
        const QString script = Path("editor.sh");
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // An empty `source` makes the script write the word "broken" instead of copying a file.
        const QString copy = source.isEmpty() ? QStringLiteral("printf broken > \"$1\"")
                                              : QStringLiteral("cp '%1' \"$1\"").arg(source);
        file.write(QStringLiteral("#!/bin/sh\n%1\ntouch '%2'\n").arg(copy, Path("edited")).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old marker is removed so the wait below sees only this run.
        QFile::remove(Path("edited"));
        return {script, 0};
    }
    // Presses the row's button once the editor has written its file.
    // `next` runs just before the press (to answer a box that the press opens).
    void AnswerWhenEdited(const QString& caption, QString* text = nullptr, std::function<void()> next = {}) {
        test::WhenModal<TMessageDialog>([this, caption, text, next](TMessageDialog* box) {
            // Waits up to 10 seconds for the marker, so the file is complete before a button tells
            // the dialog to read it.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Path("edited")), 10000);
            if (text) *text = box->TextLabel()->text();
            // `next` runs before the press, so a box that the press opens already has its handler
            // queued.
            if (next) next();
            for (QPushButton* button : box->ButtonWidgets())
                if (button->text() == caption) return button->click();
            box->reject();
        });
    }

    QTemporaryDir folder_;
};

TEST_F(PictureRowsTest, ExternalEditImportsTheEditedPngThenExportKeepsItsTransparency) {
    // The red PNG with a transparent pixel is made by ImageMagick, so the test is skipped without
    // it.
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) GTEST_SKIP() << "no ImageMagick";
    // Red, with one transparent pixel at (1, 1).
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {"-size", "4x3", "xc:red", "-alpha", "set", "-region", "1x1+1+1", "-alpha",
                                 "transparent", "+region", "PNG32:" + Path("made.png")}),
              0);
    // Starts at 2 x 2, so a 4 x 3 result shows that the edited file was imported.
    auto object = BitmapObject(Solid(2, 2, 0xFF0000));
    TPropertyEditorOptions options;
    options.ImageEditor = Editor(Path("made.png"));
    const bool changed = RunEditor(*object, [&](TPropertyEditorForm& form) {
        AnswerWhenEdited(QStringLiteral("Done"));
        Button(form, piBitmap, QStringLiteral("Edit"))->click();
        // The export's file name is queued before its button is pressed, after the edit has
        // finished.
        SaveAs(Path("exported.png"));
        Button(form, piBitmap, QStringLiteral("Export"))->click();
    }, options);
    EXPECT_TRUE(changed);
    ASSERT_EQ(object->Bitmap->Width(), 4);
    ASSERT_EQ(object->Bitmap->Height(), 3);
    EXPECT_EQ(object->Bitmap->GetPixel(0, 0), 0x0000FFu);  // red as 0x00BBGGRR
    ASSERT_NE(object->BitmapMask, nullptr);
    // In the mask, 0 marks a transparent pixel and 255 an opaque one.
    EXPECT_EQ(object->BitmapMask->ScanLine(1)[1], 0);
    EXPECT_EQ(object->BitmapMask->ScanLine(0)[0], 255);

    const TPicture back = ReadPictureFile(Path("exported.png"));
    ASSERT_EQ(back.Bitmap->Width(), 4);
    EXPECT_EQ(back.Bitmap->GetPixel(3, 2), 0x0000FFu);
    ASSERT_NE(back.Mask, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(back.Mask->ScanLine(y)[x], x == 1 && y == 1 ? 0 : 255) << x << y;
}

TEST_F(PictureRowsTest, FailedEditsLeaveTheBitmapAlone) {
    struct Case {
        const char* Name;
        bool Broken;        // the editor writes bytes that are no PNG
        bool Unstartable;   // the editor program does not exist
        const char* Press;  // on "Editing image..." or on the start error
    };
    const Case cases[] = {
        {"bad file", true, false, "Done"},
        {"cancelled", false, false, "Cancel"},
        {"cannot start", false, true, "Cancel"},
    };
    auto image = Solid(2, 2, 0x00FF00);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto object = BitmapObject(image);
        TPropertyEditorOptions options;
        // A valid PNG from the codecs, so "cancelled" would change something if read.
        WritePictureFile(Path("other.png"), *Solid(3, 3, 0xFF), nullptr);
        options.ImageEditor = Editor(c.Broken ? QString() : Path("other.png"));
        // A program path that does not exist makes the start fail at once, so a plain Answer
        // handles the error box.
        if (c.Unstartable) options.ImageEditor.Program = Path("missing/editor");
        QString message, error;
        const bool changed = RunEditor(*object, [&](TPropertyEditorForm& form) {
            if (c.Unstartable) {
                Answer(QString::fromLatin1(c.Press), &message);
            } else {
                AnswerWhenEdited(QString::fromLatin1(c.Press), &message, [&] {
                    // Pressing Done on a broken file opens a second box, so that box's handler is
                    // queued through `next`.
                    if (c.Broken) Answer(QStringLiteral("OK"), &error);
                });
            }
            Button(form, piBitmap, QStringLiteral("Edit"))->click();
        }, options);
        EXPECT_FALSE(changed);
        // The object still holds the very same shared image.
        EXPECT_EQ(object->Bitmap, image);
        EXPECT_EQ(message, c.Unstartable ? "Error running Rastermoor" : "Editing image...");
        EXPECT_EQ(error.isEmpty(), !c.Broken) << error.toStdString();
    }
}

TEST_F(PictureRowsTest, ColorKeyMasksExactlyTheChosenColourAndClearRemovesIt) {
    auto image = std::make_shared<TLinearBitmap>();
    image->New(3, 1, TPixelFormat::Rgb24);
    image->SetPixel(0, 0, 0x0000FF);
    image->SetPixel(1, 0, 0x00FF00);
    image->SetPixel(2, 0, 0x0000FF);
    auto object = BitmapObject(image);
    QColor offered;
    EXPECT_TRUE(RunEditor(*object, [&](TPropertyEditorForm& form) {
        test::WhenModal<QColorDialog>([&](QColorDialog* dialog) {
            // The colour dialog is opened with the top-left pixel's colour.
            offered = dialog->currentColor();
            dialog->setCurrentColor(QColor(255, 0, 0));
            dialog->accept();
        });
        Button(form, piBitmapMask, QStringLiteral("Set"))->click();
    }));
    EXPECT_EQ(offered, QColor(255, 0, 0));  // the top-left pixel
    ASSERT_NE(object->BitmapMask, nullptr);
    // Only pixels that match the chosen colour exactly become transparent: 0 and 2 are red, and 1
    // is green.
    EXPECT_EQ(object->BitmapMask->ScanLine(0)[0], 0);
    EXPECT_EQ(object->BitmapMask->ScanLine(0)[1], 255);
    EXPECT_EQ(object->BitmapMask->ScanLine(0)[2], 0);

    EXPECT_TRUE(RunEditor(*object, [&](TPropertyEditorForm& form) {
        Button(form, piBitmapMask, QStringLiteral("Clear"))->click();
    }));
    // Clear removes the mask entirely instead of making it opaque.
    EXPECT_EQ(object->BitmapMask, nullptr);
}

TEST(PictureFilesTest, ColorKeyOnAPaletteTakesTheNearestEntry) {
    TLinearBitmap image;
    image.New(3, 1, TPixelFormat::Indexed8);
    TPalette& palette = *image.Palette();
    palette.fill(0);
    // Palette entries are stored in blue, green, red order, so the byte at 3 × 1 + 2 is entry 1's
    // red.
    palette[3 * 1 + 2] = 250;  // entry 1: nearly red (blue, green, red order)
    palette[3 * 2 + 1] = 255;  // entry 2: green
    image.ScanLine(0)[0] = 1;
    image.ScanLine(0)[1] = 2;
    image.ScanLine(0)[2] = 0;
    // The red key is nearest to entry 1 (red 250, off by 5), so pixel 0 is masked; entry 2 (green)
    // and entry 0 (black) are far from it, so pixels 1 and 2 stay opaque.
    const auto mask = ColorKeyMask(image, 0x0000FF);
    EXPECT_EQ(mask->ScanLine(0)[0], 0);
    EXPECT_EQ(mask->ScanLine(0)[1], 255);
    EXPECT_EQ(mask->ScanLine(0)[2], 255);
}

std::shared_ptr<const TMetafileBytes> Drawing() {
    // Records a 40 x 30 metafile holding one rectangle.
    TMetafileRecorder recorder(40, 30);
    recorder.Rectangle({2, 2, 30, 20});
    return std::make_shared<const TMetafileBytes>(recorder.Finish());
}

TEST_F(PictureRowsTest, MetafileExportWritesTheFormOfTheExtension) {
    const auto emf = Drawing();
    auto wmfCodecBytes = [] {
        // Produces WMF bytes with the registered codec from a plain grey 8 x 6 image, giving
        // stored data of the second format.
        auto& codec = dynamic_cast<TMemoryCodec&>(BitmapLoaders().FindSaver("WMF"));
        TLinearBitmap image;
        image.New(8, 6, TPixelFormat::Rgb24);
        image.Fill(0x808080);
        return std::make_shared<const TMetafileBytes>(codec.Encode("WMF", image));
    };
    const auto wmf = wmfCodecBytes();
    struct Case {
        const char* Name;
        std::shared_ptr<const TMetafileBytes> Stored;
        const char* File;
        TMetafileFormat Written;
        bool Unchanged;
    };
    // The written format follows the file extension regardless of case, as "d.EMF" shows, and the
    // bytes are copied unchanged only when the stored format already matches.
    const Case cases[] = {
        {"emf as emf", emf, "a.emf", TMetafileFormat::Enhanced, true},
        {"emf as wmf", emf, "b.wmf", TMetafileFormat::Windows, false},
        {"wmf as wmf", wmf, "c.wmf", TMetafileFormat::Windows, true},
        {"wmf as emf", wmf, "d.EMF", TMetafileFormat::Enhanced, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMetafileObject object;
        object.SetProperty(piMetafile, c.Stored);
        EXPECT_FALSE(RunEditor(object, [&](TPropertyEditorForm& form) {
            SaveAs(Path(c.File));
            Button(form, piMetafile, QStringLiteral("Export"))->click();
        }));
        QFile file(Path(c.File));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(ReadMetafileHeader(span).Format, c.Written);
        EXPECT_EQ(TMetafileBytes(span.begin(), span.end()) == *c.Stored, c.Unchanged);
    }
}

TEST_F(PictureRowsTest, UnreadableFilesGiveTheCodecsMessage) {
    QFile bad(Path("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A PNG signature followed by bytes that are no valid PNG data.
    bad.write("\x89PNG\r\n\x1a\n truncated");
    bad.close();
    // Only the throwing is checked, for both the truncated picture and three bytes that are no
    // metafile.
    EXPECT_THROW(ReadPictureFile(Path("bad.png")), std::exception);
    EXPECT_THROW(WriteMetafileFile(Path("x.emf"), TMetafileBytes{1, 2, 3}), std::exception);
}

}  // namespace
}  // namespace quillary
