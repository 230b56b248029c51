/*
 * Tests editor helpers that need no window: the recent-file list, the startup argument plan, the
 * command table and its menus, accelerator assignment, zoom and scroll arithmetic, and the choice
 * of clipboard format to paste. Each test calls free functions or small value classes directly,
 * mostly through tables of cases labelled with SCOPED_TRACE. Only the recent-file test touches the
 * disk, through a temporary folder.
 */
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editor/ClipboardMime.h"
#include "editor/CommandTable.h"
#include "editor/RecentFiles.h"
#include "editor/StartupArguments.h"
#include "editor/ViewGeometry.h"
#include "foundation/Exception.h"

namespace quillary {
namespace {

TEST(RecentFiles, KeepsFiveMostRecentFirstAndDoublesAmpersands) {
    TRecentFiles recent;
    for (const char* name : {"/d/a.qyd", "/d/b.qyd", "/d/c.qyd", "/d/d.qyd", "/d/e.qyd"}) recent.Add(name);
    // At most five paths are kept, newest first, and re-adding a listed path moves it to the
    // front.
    recent.Add("/d/a.qyd");  // already listed: moved to the front
    EXPECT_EQ(recent.Paths(), QStringList({"/d/a.qyd", "/d/e.qyd", "/d/d.qyd", "/d/c.qyd", "/d/b.qyd"}));
    recent.Add("/d/Tom & Jerry.v2.qyd");  // a sixth file drops the oldest
    EXPECT_EQ(recent.Paths().size(), 5);
    EXPECT_EQ(recent.Paths().last(), "/d/c.qyd");
    // Index 0 is shown with the number 5 and index 4 with 1. Captions drop the folder and only the
    // last extension, so ".v2" stays. '&' is doubled so a menu shows it instead of taking it as an
    // accelerator.
    EXPECT_EQ(recent.Caption(0), "5 Tom && Jerry.v2");
    EXPECT_EQ(recent.Caption(4), "1 c");
    TRecentFiles loaded;
    // Joined and Load make a round trip that keeps the same order.
    loaded.Load(recent.Joined());
    EXPECT_EQ(loaded.Paths(), recent.Paths());
}

TEST(RecentFiles, NamesDifferingInLetterCaseAreDifferentFiles) {
    TRecentFiles recent;
    for (const char* name : {"/d/two.qyd", "/d/Two.qyd", "/d/two.qyd"}) recent.Add(name);
    // Paths are compared with case kept, so "/d/Two.qyd" is its own entry. Re-adding "/d/two.qyd"
    // moves the existing entry instead of adding a third.
    EXPECT_EQ(recent.Paths(), QStringList({"/d/two.qyd", "/d/Two.qyd"}));
}

TEST(RecentFiles, MissingLocalFilesAreDisabled) {
    QTemporaryDir folder;
    const QString present = folder.filePath("here.qyd");
    QFile(present).open(QIODevice::WriteOnly);
    EXPECT_TRUE(TRecentFiles::EntryEnabled(present));
    EXPECT_FALSE(TRecentFiles::EntryEnabled(folder.filePath("gone.qyd")));
    // A local path is enabled only when its file exists. A "//server/share" path is enabled
    // without a check, and an empty path is disabled.
    EXPECT_TRUE(TRecentFiles::EntryEnabled("//server/share/gone.qyd"));
    EXPECT_FALSE(TRecentFiles::EntryEnabled(""));
}

TEST(StartupArguments, ChoosesWhatToOpen) {
    // The existence check is passed to PlanStartup and is true for any path ending in
    // "/exists.qyd".
    const auto exists = [](const QString& path) { return path.endsWith("/exists.qyd"); };
    const QString cwd = QDir::currentPath() + '/';
    const struct Case {
        QStringList args;
        TStartupPlan::TKind kind;
        QString document, palette;
        bool newWindow = false;
    } cases[] = {
        {{}, TStartupPlan::NewDocument, "", ""},
        {{"*"}, TStartupPlan::FirstRun, "", ""},
        {{"--first-run"}, TStartupPlan::FirstRun, "", ""},
        {{"**"}, TStartupPlan::Associate, "", ""},
        {{"Shapes.QYT"}, TStartupPlan::Palette, "", cwd + "Shapes.QYT"},
        {{"/d/exists.qyd", "/p/Shapes.Qyt"}, TStartupPlan::Document, "/d/exists.qyd", "/p/Shapes.Qyt"},
        {{"/d/my", "big", "plan.qyd"}, TStartupPlan::Document, "/d/my big plan.qyd", ""},
        {{"/d/missing.qyd"}, TStartupPlan::Document, "/d/missing.qyd", ""},
        {NewWindowArguments("/d/exists.qyd"), TStartupPlan::Document, "/d/exists.qyd", "", true},
        {{"--new-window", "/d/my", "plan.qyd"}, TStartupPlan::Document, "/d/my plan.qyd", "", true},
        {{"--new-window"}, TStartupPlan::NewDocument, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TStartupPlan plan = PlanStartup(c.args, exists);
        EXPECT_EQ(plan.Kind, c.kind);
        EXPECT_EQ(plan.DocumentPath, c.document);
        EXPECT_EQ(plan.PalettePath, c.palette);
        EXPECT_EQ(plan.NewWindow, c.newWindow);
    }
}

TEST(CommandTable, HintsFollowTheFirstShowRules) {
    const struct Case {
        const char* name;
        std::string hint;
    } cases[] = {
        {"OpenAction", "Open"},
        {"AlignTopAction", "Align single object to page or multiple objects to group"},
        {"Rotate180Action", "Any angle"},
        {"DrawCurveAction", "Draw curve (Left+right click to add point)"},
        {"LineEndAction", "Line end (Turn mouse wheel to change)"},
        {"EditLayer2Action", "Layer 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(FindCommand(c.name), nullptr);
        // Each hint is compared with the text the command table builds for its command.
        EXPECT_EQ(CommandHint(*FindCommand(c.name)), c.hint);
    }
    // Every item named by a menu or the toolbar is a command.
    auto check = [](std::span<const std::string_view> items) {
        // Every item except "-" and those beginning with '>' or '|' must name a known command.
        for (std::string_view item : items)
            if (item != "-" && !item.starts_with('>') && !item.starts_with('|'))
                EXPECT_NE(FindCommand(item), nullptr) << item;
    };
    for (const TMenuSpec& menu : MainMenuSpecs()) check(menu.Items);
    for (const TMenuSpec& menu : SubMenuSpecs()) check(menu.Items);
    check(ObjectMenuSpec().Items);
    check(ToolbarItems());
}

TEST(CommandTable, AcceleratorsAreUniqueWithinAMenu) {
    std::vector<std::string> captions = {"Undo", "Redo", "Layer &1", "Cut", "Copy", "Paste", "Paste special", "&&x",
                                         "Rotate 90\u00b0"};
    // Each caption gets '&' before the first letter not yet taken in the list. "Copy" finds C
    // taken by "Cut" and gets "C&opy". "Rotate 90°" finds R and o taken and gets t. An existing
    // "&1" is kept, and "&&" is a literal ampersand, so "&&x" takes x.
    AssignAccelerators(captions);
    EXPECT_EQ(captions, (std::vector<std::string>{"&Undo", "&Redo", "Layer &1", "&Cut", "C&opy", "&Paste",
                                                  "P&aste special", "&&&x", "Ro&tate 90\u00b0"}));
    // Removing the marker turns "&&" back into one '&'.
    EXPECT_EQ(StripAccelerator("Tom &&&Jerry"), "Tom &Jerry");
}

TEST(ViewGeometry, ZoomBoxTexts) {
    const struct Case {
        QString text;
        // Rows with a zoom of 0 must be refused.
        double zoom;  // 0: refused
        QString shown;
        std::string error;
    } cases[] = {
        {"150", 1.5, "150%", ""},
        {" 75 ", 0.75, "75%", ""},
        {"3*50%", 1.5, "3*50%", ""},
        {"0.01%", 0.0001, "0.01%", ""},
        {"10000%", 100, "10000%", ""},
        {"0.001%", 0, "", "Invalid numeric value"},
        {"20000%", 0, "", "Invalid numeric value"},
        {"-5", 0, "", "Invalid numeric value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.zoom == 0) {
            try {
                ParseZoomText(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.what(), c.error);
            }
            continue;
        }
        EXPECT_DOUBLE_EQ(ParseZoomText(c.text), c.zoom);
        EXPECT_EQ(NormalizedZoomText(c.text), c.shown);
    }
    EXPECT_ANY_THROW(ParseZoomText("fifty"));
}

TEST(ViewGeometry, ZoomStepsStopAtTheLimits) {
    double zoom = 1;
    // Stepping in from 1 stops at 16 (1600%), and stepping out stops at 1/16, which is shown
    // rounded as 6%.
    for (int i = 0; i < 6; ++i) zoom = StepZoom(zoom, true);
    EXPECT_EQ(zoom, 16);
    EXPECT_EQ(ZoomPercentText(zoom), "1600%");
    for (int i = 0; i < 12; ++i) zoom = StepZoom(zoom, false);
    EXPECT_EQ(zoom, 1.0 / 16);
    EXPECT_EQ(ZoomPercentText(zoom), "6%");
}

TEST(ViewGeometry, ScrollRangesLeaveTwoInchesAroundThePage) {
    // An A4 page at 96 dpi in a 600 x 400 area: 2 inches are 192 pixels.
    const double scale = 96.0 / 64008;
    const TScrollRanges r = ComputeScrollRanges(529200, 748440, scale, 600, 400);
    EXPECT_EQ(r.MinX, -192);
    EXPECT_EQ(r.MinY, -192);
    EXPECT_EQ(r.MaxX, 794 + 192 - 600);
    EXPECT_EQ(r.MaxY, 1123 + 192 - 400);
    // An area larger than the page and margins cannot scroll forward.
    EXPECT_EQ(ComputeScrollRanges(529200, 748440, scale, 4000, 4000).MaxX, 0);
    // Both cases land on the multiple of 2520 nearer zero.
    EXPECT_EQ(GridStart(-2521, 2520), -2520);
    EXPECT_EQ(GridStart(2521, 2520), 2520);
}

TEST(ClipboardMime, PastePrefersObjectsThenPicturesThenText) {
    const struct Case {
        QStringList offered;
        QString pasted;
    } cases[] = {
        // A vector drawing program lists its text before its pictures.
        {{"text/plain", "image/svg+xml", "image/png"}, "image/png"},
        {{"text/plain;charset=utf-8", "image/png", "image/emf"}, "image/emf"},
        {{"image/png", "text/plain", "application/x-quillary-diagram"}, "application/x-quillary-diagram"},
        {{"application/x-qt-image", "image/bmp"}, "image/bmp"},
        {{"text/html", "text/plain;charset=utf-8"}, "text/plain;charset=utf-8"},
        {{"image/svg+xml", "text/html"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.join(' ').toStdString());
        // The program's own diagram format wins, then pictures with EMF above PNG, then plain text
        // with or without a charset. SVG, HTML and "application/x-qt-image" are never chosen, and
        // when nothing usable is offered the result is an empty string.
        EXPECT_EQ(FirstPasteFormat(c.offered), c.pasted);
    }
}

}  // namespace
}  // namespace quillary
