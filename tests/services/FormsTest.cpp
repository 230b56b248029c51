/*
 * Tests the services around forms: file filter strings and the file dialogs built from them, link
 * labels, saving and restoring window placement through the ini store, and the themed background.
 * Each dialog test arms test::WhenModal before the blocking call, so the queued action answers the
 * dialog from inside its modal loop. A nested WhenModal inside an action queues the answer for the
 * next box that the first answer opens.
 */
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "QtPrinting.h"
#include "services/FileDialogs.h"
#include "services/FormPlacement.h"
#include "services/LinkLabel.h"
#include "services/MessageBox.h"
#include "services/Placement.h"
#include "services/ProgramSetupIni.h"
#include "services/StyleForm.h"

namespace quillary {
namespace {

// Bars separate alternating descriptions and patterns. This filter gives two filters, diagram
// first, and several tests share it.
const QString DiagramFilter = "Diagram (*.qyd)|*.qyd|Diagram template palette (*.qyt)|*.qyt";

TEST(FileDialogs, FilterStringsBecomeQtFilters) {
    // The unpaired last part is dropped. Semicolons between patterns become spaces, and a
    // description without its own parentheses gets its patterns appended in them.
    const auto filters = ParseFileFilter("Pictures (*.png;*.jpg)|*.png;*.jpg|All files|*.*|dangling");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(QtNameFilter(filters[0]), "Pictures (*.png *.jpg)");
    EXPECT_EQ(QtNameFilter(filters[1]), "All files (*.*)");
    EXPECT_TRUE(ParseFileFilter("").empty());
}

TEST(FileDialogs, ExtensionPreselectsItsFilter) {
    const QString threeFilters = "Bitmap|*.bmp|PNG image|*.png|JPEG image|*.jpg;*.jpeg";
    const struct {
        QString filter, extension;
        int index;
    } cases[] = {
        {DiagramFilter, "QYT", 2}, {DiagramFilter, "qyd", 1}, {DiagramFilter, "txt", 1}, {DiagramFilter, "", 1},
        {threeFilters, "jpeg", 3}, {threeFilters, "PNG", 2},
    };
    // Indexes are one-based and extensions match without regard to case. An extension that no
    // filter lists, or none at all, selects the first filter.
    for (const auto& c : cases) EXPECT_EQ(FilterIndexForExtension(c.filter, c.extension), c.index) << c.extension;
}

TEST(FileDialogs, SelectedFilterGivesTheMissingExtension) {
    // Filter 0 is the diagram, 1 the template palette and 2 all files.
    const auto filters = ParseFileFilter(DiagramFilter + "|All files|*.*");
    const struct {
        QString typed;
        size_t filter;
        QString fallback, result;
    } cases[] = {
        {"/d/plan", 0, "", "/d/plan.qyd"},
        {"/d/plan", 1, "QYT", "/d/plan.qyt"},
        {"/d/plan.txt", 0, "", "/d/plan.txt"},
        {"/d/plan", 2, "QYT", "/d/plan.QYT"},
        {"/d/plan", 2, "", "/d/plan"},
        {"/d.x/plan", 0, "", "/d.x/plan.qyd"},
    };
    // The chosen filter's extension is added only when the typed name has none, and a dot in a
    // folder name does not count. Under the all-files filter the fallback is appended as given,
    // keeping its case, and an empty fallback leaves the name bare.
    for (const auto& c : cases) EXPECT_EQ(AppendFilterExtension(c.typed, filters[c.filter], c.fallback), c.result);
}

// Types a name into the file dialog on screen and accepts it.
void TypeIntoFileDialog(QWidget* modal, const QString& name) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The name field is found by its object name; if the dialog has none, the assertion fails the
    // test.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    static_cast<QDialog*>(dialog)->accept();
}

// "plan" under the diagram filter becomes plan.qyd, which exists, so a replace question appears.
// Escape answers No and the dialog opens again. "other" is then taken with the same appended
// extension.
TEST(FileDialogs, SaveAsksBeforeReplacingTheFileWithAppendedExtension) {
    QTemporaryDir folder;
    QFile existing(folder.filePath("plan.qyd"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    QString proposed;
    QString question;
    test::WhenModal([&](QWidget* modal) {
        proposed = modal->findChild<QLineEdit*>("fileNameEdit")->text();
        TypeIntoFileDialog(modal, "plan");
        test::WhenModal([&](QWidget* box) {
            question = static_cast<TMessageDialog*>(box)->TextLabel()->text();
            QTest::keyClick(box->focusWidget(), Qt::Key_Escape);  // No: choose again
            test::WhenModal([](QWidget* again) { TypeIntoFileDialog(again, "other"); });
        });
    });
    // The uppercase extension still selects the diagram filter, and the dialog proposes the name
    // without it.
    QString fileName = folder.filePath("start.QYD");
    ASSERT_TRUE(ExecuteSaveDialog(fileName, DiagramFilter));
    EXPECT_EQ(proposed, "start");
    EXPECT_EQ(question, folder.filePath("plan.qyd") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(fileName, folder.filePath("other.qyd"));
}

TEST(FileDialogs, OpenStartsInTheGivenFolder) {
    QTemporaryDir folder;
    QString seenDirectory;
    test::WhenModal([&](QWidget* modal) {
        seenDirectory = static_cast<QFileDialog*>(modal)->directory().absolutePath();
        static_cast<QDialog*>(modal)->reject();
    });
    // A name ending in a slash names only a folder. Rejecting returns false and leaves the name as
    // it was.
    QString fileName = folder.path() + "/";
    EXPECT_FALSE(ExecuteOpenDialog(fileName, DiagramFilter));
    EXPECT_EQ(seenDirectory, folder.path());
    EXPECT_EQ(fileName, folder.path() + "/");
}

// Registered as the https handler so that opening an address only records it. open must be a slot
// so QDesktopServices can call it by name.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST(LinkLabel, OnlyWebAndMailAddressesOpen) {
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://www.oxvane.example/quillary", true}, {"http://oxvane.example", true},
        {"mailto:support@oxvane.example", true},      {"HTTPS://oxvane.example", true},
        {"file:///etc/passwd", false},                 {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},                     {"https://", false},
        {"mailto:", false},                            {"", false},
    };
    // Only http and https addresses with a host, and mailto with an address, qualify; the scheme
    // matches in any case. File, script and bare-path addresses do not.
    for (const auto& c : cases) EXPECT_EQ(IsOpenableLinkAddress(QUrl(c.address)), c.opens) << c.address;
}

TEST(LinkLabel, ClickOpensTheHintAddress) {
    TUrlCatcher catcher;
    // Registered before the click and unset at the end, so other tests open addresses normally.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QLabel label("Visit us");
    label.setToolTip("https://www.oxvane.example/quillary");
    // MakeLinkLabel takes the address from the tooltip, not from the label text.
    MakeLinkLabel(label);
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));

    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl("https://www.oxvane.example/quillary"));

    // Any other address is refused with an error box.
    label.setToolTip("file:///etc/passwd");
    // The refused address shows an error box instead. The catcher keeps only the one earlier
    // address.
    QString error;
    test::WhenModal([&error](QWidget* box) {
        error = static_cast<TMessageDialog*>(box)->TextLabel()->text();
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    });
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(error, "The address could not be opened: file:///etc/passwd.");
    EXPECT_EQ(catcher.urls.size(), 1);
    QDesktopServices::unsetUrlHandler("https");
}

class Placement : public ::testing::Test {
protected:
    // Each test gets a fresh ini store in its own temporary folder and a widget that is never
    // shown.
    void SetUp() override { setup_ = std::make_unique<TProgramSetupIni>(folder_.filePath("Quillary.ini")); }
    QTemporaryDir folder_;
    std::unique_ptr<TProgramSetupIni> setup_;
    QWidget form_;
};

TEST_F(Placement, SavesPositionAndSizeAsHalves) {
    // setGeometry gives the size; move then sets the position that is saved.
    form_.setGeometry(-50, -10, 300, 200);
    form_.move(-50, -10);
    SavePlacement(form_, *setup_);
    EXPECT_EQ(setup_->ReadBool("IsMaximized"), false);
    // Halves are packed high first: TopLeft holds y above x and WidthHeight holds height above
    // width. So x -50, y -10 is stored as PackPlacement(-10, -50).
    EXPECT_EQ(setup_->ReadInteger("TopLeft"), PackPlacement(-10, -50));
    EXPECT_EQ(setup_->ReadInteger("WidthHeight"), PackPlacement(200, 300));

    QWidget restored;
    // Moved elsewhere first, so the restored position can only have come from the store.
    restored.move(5, 5);
    EXPECT_TRUE(RestorePlacement(restored, *setup_));
    EXPECT_EQ(restored.pos(), QPoint(-50, -10));
    EXPECT_EQ(restored.size(), QSize(300, 200));
}

// A window wholly left of or above the screen is pulled to that edge on that axis. One right of or
// below the screen is not moved and the call returns false. The size is applied in every case.
TEST_F(Placement, OffScreenPositionsAreCorrected) {
    const struct {
        int x, y, width, height;
        bool placed;
        QPoint position;
    } cases[] = {
        {-50, 10, 30, 100, true, {0, 10}},     // wholly left of the screen
        {-50, 10, 100, 100, true, {-50, 10}},  // partly visible: stays
        {20, -300, 100, 200, true, {20, 0}},   // wholly above
        {5000, 10, 120, 90, false, {7, 8}},    // right of the screen: left where it was
        {10, 5000, 120, 90, false, {7, 8}},    // below the screen
    };
    for (const auto& c : cases) {
        // Written straight to the store in the same packed order that SavePlacement uses.
        setup_->WriteInteger("TopLeft", PackPlacement(c.y, c.x));
        setup_->WriteInteger("WidthHeight", PackPlacement(c.height, c.width));
        QWidget form;
        form.move(7, 8);
        EXPECT_EQ(RestorePlacement(form, *setup_), c.placed) << c.x << "," << c.y;
        EXPECT_EQ(form.pos(), c.position) << c.x << "," << c.y;
        EXPECT_EQ(form.size(), QSize(c.width, c.height));
    }
}

TEST_F(Placement, MaximizedWindowIsMaximizedAgain) {
    // Only IsMaximized and TopLeft are stored, and the maximized flag is enough for success.
    setup_->WriteBool("IsMaximized", true);
    setup_->WriteInteger("TopLeft", PackPlacement(10, 10));
    EXPECT_TRUE(RestorePlacement(form_, *setup_));
    EXPECT_TRUE(form_.windowState() & Qt::WindowMaximized);

    form_.showMaximized();
    // TopLeft is deleted first, so its absence after saving shows that a maximized window's
    // position is not written.
    setup_->DeleteValue("TopLeft");
    SavePlacement(form_, *setup_);
    EXPECT_EQ(setup_->ReadBool("IsMaximized"), true);
    EXPECT_FALSE(setup_->ValueExists("TopLeft"));
}

TEST(ThemedBackground, TextureAndCornerStaircase) {
    // The percentage weights the first colour. For the second case: 159×0.4 + 239×0.6 = 207,
    // 100×0.4 + 239×0.6 = 183.4 → 183, and 0 + 143.4 → 143.
    EXPECT_EQ(BlendColors(QColor(255, 255, 255), QColor(239, 239, 239), 70), QColor(250, 250, 250));
    EXPECT_EQ(BlendColors(QColor(159, 100, 0), QColor(239, 239, 239), 40), QColor(207, 183, 143));

    // The texture runs from the light blend at its top-left corner to the shadow blend at its
    // bottom-right.
    const QImage& texture = ThemedBackgroundTexture();
    EXPECT_EQ(texture.size(), QSize(256, 256));
    const QPalette palette = QApplication::palette();
    const QColor face = palette.color(QPalette::Button);
    const QColor shadow = palette.color(QPalette::Dark);
    EXPECT_EQ(texture.pixelColor(0, 0), BlendColors(Qt::white, face, 70));
    EXPECT_EQ(texture.pixelColor(255, 255), BlendColors(shadow, face, 40));

    QImage image(300, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintThemedBackground(painter, image.size(), palette);
    painter.end();
    // A staircase cell's side is a ninth of the height, capped at 16: here min(20, 16) = 16. Each
    // probe sits 3 pixels inside a cell's bottom-right corner.
    const int side = 180 / 9 < 16 ? 180 / 9 : 16;
    const QColor fill = BlendColors(shadow, face, 50);
    // Four triangles on the bottom row, none in the fifth column, one on the fourth row.
    EXPECT_EQ(image.pixelColor(300 - 3, 180 - 3), fill);
    EXPECT_EQ(image.pixelColor(300 - 3 * side - 3, 180 - 3), fill);
    EXPECT_NE(image.pixelColor(300 - 4 * side - 3, 180 - 3), fill);
    EXPECT_EQ(image.pixelColor(300 - 3, 180 - 3 * side - 3), fill);
    EXPECT_NE(image.pixelColor(300 - side - 3, 180 - 4 * side + 3), fill);

    TStyleForm form;
    form.resize(200, 150);
    // A form paints the texture as its background, so the form's corner pixel matches the
    // texture's corner.
    EXPECT_EQ(form.grab().toImage().pixelColor(1, 1), BlendColors(Qt::white, face, 70));
}

}  // namespace
}  // namespace quillary

#include "FormsTest.moc"
