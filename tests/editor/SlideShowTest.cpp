/*
 * Checks the slide show in layers. TSlideShow runs against a fake renderer and timer, in both
 * prerender modes. Keys, wheel and clicks move between pages, links jump, the timer hides the
 * pointer and renders the next page ahead, and at most three slides stay cached around the one
 * shown. Link text is parsed on its own through PageLinkNumber. TDocumentSlides then renders and
 * hit-tests a real five-page document. TSlideShowForm is checked as a window that holds a screen
 * saver inhibition while open and offers a popup menu, and the main form's action starts the show
 * on the active page and leaves the editor where it ended.
 */
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>
#include <functional>
#include <map>
#include <vector>

#include "document/DiagramContainer.h"
#include "document/DiagramLayer.h"
#include "editor/SlideShow.h"
#include "editor/SlideShowForm.h"
#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "objects/Shapes.h"

namespace quillary {
namespace {

TEST(SlideShowLinks, PageLinkNumberReadsTheFirstLinkCodeAsAWholeInteger) {
    struct Case {
        const char* Text;
        std::optional<int32_t> Link;
    };
    const Case cases[] = {
        {"Go on\\A2", 2},
        {"\\A  +7", 7},
        {"\\A-3", -3},
        {"\\A$1F", 31},
        {"\\A0", 0},
        {"\\A2147483647", 2147483647},
        {"\\A2147483648", std::nullopt},
        {"\\\\A2", std::nullopt},        // an escaped backslash
        {"\\\\\\A2", 2},                  // an escaped backslash, then the code
        {"\\Aslides.qyd", std::nullopt},  // a file
        {"\\Ahttps://example.org", std::nullopt},
        {"\\A2 ", std::nullopt},
        {"\\A", std::nullopt},
        {"\\A$", std::nullopt},
        {"\\A-", std::nullopt},
        {"\\Nnote \\A2", std::nullopt},  // the rest of the text is the note
        {"plain 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(PageLinkNumber(c.Text), c.Link);
    }
}

// Active records whether the timer runs and Starts counts each start, so cases can see when
// navigation restarts it.
class FakeTimer : public TSlideTimer {
public:
    void Start() override {
        Active = true;
        ++Starts;
    }
    void Stop() override { Active = false; }
    bool Active = false;
    int Starts = 0;
};

// Pages of 100 x 100 pixels on a 200 x 100 screen: the slide covers x 50 to 149. Page p
// links to Links[p] wherever it is clicked.
class FakeSlides : public TSlideRenderer {
public:
    explicit FakeSlides(int32_t pages) : Pages(pages) {}
    int32_t PageCount() const override { return Pages; }
    // Background renders wait on Gate when it is set, so a case can hold a prerender unfinished;
    // each call is logged by kind before the throw for FailingPage, so failed attempts count too.
    std::unique_ptr<TFastBitmap> Render(int32_t page, TSize, bool background) override {
        if (background && Gate.valid()) Gate.wait();
        (background ? BackgroundRenders : ForegroundRenders).push_back(page);
        if (page == FailingPage) throw Exception("Cannot draw");
        return TFastBitmap::CreateFilled(100, clWhite, 32, 100);
    }
    // The point is ignored here, so whether a click on black follows a link is decided by the show
    // itself.
    std::optional<int32_t> LinkAt(int32_t page, TSize, TPoint) override {
        const auto link = Links.find(page);
        return link == Links.end() ? std::nullopt : std::optional<int32_t>(link->second);
    }
    int32_t Pages;
    int32_t FailingPage = -1;
    std::map<int32_t, int32_t> Links;
    std::shared_future<void> Gate;  // background renders wait for it
    std::vector<int32_t> ForegroundRenders;
    std::vector<int32_t> BackgroundRenders;
};

// OnSlide at x 100 lies in the slide's x range 50 to 149; OnBlack at x 10 lies in the black
// margin.
constexpr TSize Screen{200, 100};
constexpr TPoint OnSlide{100, 50};
constexpr TPoint OnBlack{10, 50};

using Step = std::function<void(TSlideShow&)>;
// Steps are kept as callables so each case lists its input sequence as data.
Step Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [=](TSlideShow& s) { s.KeyDown(key, modifiers); };
}
Step Wheel(int delta) {
    return [=](TSlideShow& s) { s.Wheel(delta); };
}
Step Click(Qt::MouseButton button, TPoint at = OnSlide) {
    return [=](TSlideShow& s) { s.Click(button, at); };
}

TEST(SlideShowNavigation, KeysWheelAndClicksMoveBetweenPages) {
    struct Case {
        const char* Name;
        int32_t Pages;
        int32_t Start;
        std::vector<Step> Steps;
        int32_t Expected;
        std::map<int32_t, int32_t> Links = {};
    };
    // The wheel counts 120 per notch and adds up: -40 three times reaches -120 for one step while
    // a total of -119 does not; -360 takes three steps from 1 to 4; -180 takes one and keeps -60,
    // which with the next -60 makes a second.
    const Case cases[] = {
        {"Page Down", 5, 2, {Key(Qt::Key_PageDown)}, 3},
        {"Enter, Return, Space and Down", 9, 0,
         {Key(Qt::Key_Enter), Key(Qt::Key_Return), Key(Qt::Key_Space), Key(Qt::Key_Down)}, 4},
        {"Page Up, Backspace and Up", 9, 5, {Key(Qt::Key_PageUp), Key(Qt::Key_Backspace), Key(Qt::Key_Up)}, 2},
        {"Home", 5, 3, {Key(Qt::Key_Home)}, 0},
        {"End", 5, 1, {Key(Qt::Key_End)}, 4},
        {"Ctrl+End", 5, 2, {Key(Qt::Key_End, Qt::ControlModifier)}, 4},
        {"Ctrl+Home", 5, 2, {Key(Qt::Key_Home, Qt::ControlModifier)}, 0},
        {"Next stops at the last page", 3, 1, {Key(Qt::Key_PageDown), Key(Qt::Key_PageDown)}, 2},
        {"Previous stops at the first page", 3, 0, {Key(Qt::Key_PageUp)}, 0},
        {"one page: nothing moves", 1, 0,
         {Key(Qt::Key_PageDown), Key(Qt::Key_PageUp), Key(Qt::Key_End), Key(Qt::Key_Home), Click(Qt::LeftButton)}, 0},
        {"other keys do nothing", 5, 2, {Key(Qt::Key_Right), Key(Qt::Key_A)}, 2},
        {"wheel down a notch: next", 5, 2, {Wheel(-120)}, 3},
        {"wheel up a notch: previous", 5, 2, {Wheel(120)}, 1},
        {"small wheel steps add up", 5, 2, {Wheel(-40), Wheel(-40), Wheel(-39)}, 2},
        {"small wheel steps add up to a notch", 5, 2, {Wheel(-40), Wheel(-40), Wheel(-40)}, 3},
        {"a fast turn takes several steps", 9, 1, {Wheel(-360)}, 4},
        {"the rest of a turn is kept", 9, 1, {Wheel(-180), Wheel(-60)}, 3},
        {"left click on the slide: next", 5, 2, {Click(Qt::LeftButton)}, 3},
        {"left click on black: next", 5, 2, {Click(Qt::LeftButton, OnBlack)}, 3},
        {"middle and right buttons do nothing", 5, 2, {Click(Qt::MiddleButton), Click(Qt::RightButton)}, 2},
        {"a link jumps", 5, 0, {Click(Qt::LeftButton)}, 1, {{0, 2}}},
        {"a link beyond the end: the last page", 5, 0, {Click(Qt::LeftButton)}, 4, {{0, 99}}},
        {"a link to page 0: the first page", 5, 3, {Click(Qt::LeftButton)}, 0, {{3, 0}}},
        {"a link to the page shown stays", 5, 3, {Click(Qt::LeftButton)}, 3, {{3, 4}}},
        {"a link is followed only on the slide", 5, 0, {Click(Qt::LeftButton, OnBlack)}, 1, {{0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeSlides slides(c.Pages);
        // Link numbers count from 1: link 2 from index 0 lands on index 1, 99 clamps to the last
        // index 4, 0 goes to the first, and link 4 on index 3 stays.
        slides.Links = c.Links;
        FakeTimer timer;
        TSlideShow show(slides, timer, {}, c.Start, TSlidePrerender::OnGuiThread);
        // Clicks are judged against the slide laid out on this 200 x 100 screen.
        show.SetScreen(Screen);
        for (const Step& step : c.Steps) step(show);
        EXPECT_EQ(show.CurrentPage(), c.Expected);
    }
}

TEST(SlideShowNavigation, GoToPageAsksAndEscapeCloses) {
    FakeSlides slides(5);
    FakeTimer timer;
    // AskPage gets the shown page counted from 1 and the page count, and its answer also counts
    // from 1: on index 1 it gets (2, 5), and answer 5 lands on index 4.
    std::optional<int32_t> answer = 5;
    std::vector<std::pair<int32_t, int32_t>> asked;
    int closed = 0;
    TSlideShowEvents events;
    events.AskPage = [&](int32_t current, int32_t count) {
        asked.emplace_back(current, count);
        return answer;
    };
    events.Close = [&] { ++closed; };
    TSlideShow show(slides, timer, events, 1, TSlidePrerender::OnGuiThread);
    EXPECT_TRUE(show.KeyDown(Qt::Key_G, Qt::NoModifier));
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{2, 5}}));
    EXPECT_EQ(show.CurrentPage(), 4);
    // A cancelled prompt leaves the page as it was.
    answer.reset();  // Cancel
    show.KeyDown(Qt::Key_G, Qt::NoModifier);
    EXPECT_EQ(show.CurrentPage(), 4);
    EXPECT_EQ(closed, 0);
    // Escape calls Close once and stops the timer.
    EXPECT_TRUE(show.KeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(timer.Active);
}

TEST(SlideShowTimer, NavigationRestartsTheTimerWhichHidesThePointerAndRendersAhead) {
    for (TSlidePrerender mode : {TSlidePrerender::OnGuiThread, TSlidePrerender::OffGuiThread}) {
        SCOPED_TRACE(mode == TSlidePrerender::OnGuiThread ? "on the GUI thread" : "off the GUI thread");
        FakeSlides slides(3);
        FakeTimer timer;
        int hidden = 0;
        TSlideShowEvents events;
        events.HidePointer = [&] { ++hidden; };
        // Setting the screen shows page 0 and starts the timer.
        TSlideShow show(slides, timer, events, 0, mode);
        show.SetScreen(Screen);
        EXPECT_TRUE(timer.Active);
        ASSERT_NE(show.CurrentSlide(), nullptr);
        // Firing hides the pointer, stops the timer and starts rendering page 1 ahead;
        // FinishPrerender then completes it.
        show.TimerFired();
        EXPECT_FALSE(timer.Active);  // stays stopped until the next navigation
        EXPECT_EQ(hidden, 1);
        show.FinishPrerender();
        EXPECT_TRUE(show.HasSlide(1));
        const auto foreground = slides.ForegroundRenders.size();
        show.Next();  // instant: the slide was ready
        EXPECT_TRUE(timer.Active);
        ASSERT_NE(show.CurrentSlide(), nullptr);
        // No foreground render was needed for page 1.
        EXPECT_EQ(slides.ForegroundRenders.size(), foreground);
        // An opened popup stops the timer.
        show.PopupOpened();
        EXPECT_FALSE(timer.Active);
        show.Next();
        ASSERT_NE(show.CurrentSlide(), nullptr);
        show.TimerFired();  // at the last page nothing is left to render ahead
        show.FinishPrerender();
        // Each of the three pages is rendered exactly once in all.
        EXPECT_EQ(slides.ForegroundRenders.size() + slides.BackgroundRenders.size(), 3u);
        EXPECT_EQ(hidden, 2);
    }
}

TEST(SlideShowCache, HoldsAtMostThreeSlidesAroundThePageShown) {
    for (TSlidePrerender mode : {TSlidePrerender::OnGuiThread, TSlidePrerender::OffGuiThread}) {
        FakeSlides slides(8);
        FakeTimer timer;
        TSlideShow show(slides, timer, {}, 3, mode);
        show.SetScreen(Screen);
        // From page 3 of 8 the steps move both ways, to both ends and by wheel; after each, with
        // the timer fired and any prerender finished, the cache may hold no more than three
        // slides.
        const std::vector<Step> steps = {
            Key(Qt::Key_PageDown), Key(Qt::Key_PageDown), Key(Qt::Key_PageUp),  Key(Qt::Key_PageUp),
            Key(Qt::Key_PageUp),   Key(Qt::Key_End),      Key(Qt::Key_PageUp),  Key(Qt::Key_Home),
            Key(Qt::Key_PageDown), Wheel(-120),           Wheel(120),           Key(Qt::Key_PageDown),
        };
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(index++);
            ASSERT_NE(show.CurrentSlide(), nullptr);
            show.TimerFired();
            EXPECT_LE(show.CachedSlides(), 3);
            step(show);
            EXPECT_LE(show.CachedSlides(), 3);
            if (show.Awaiting()) show.FinishPrerender();
            ASSERT_NE(show.CurrentSlide(), nullptr);
            EXPECT_LE(show.CachedSlides(), 3);
        }
        show.FinishPrerender();
        // Only pages within one of the shown page may still be cached.
        for (int32_t page = 0; page < 8; ++page) {
            if (std::abs(page - show.CurrentPage()) > 1) {
                EXPECT_FALSE(show.HasSlide(page));
            }
        }
    }
}

TEST(SlideShowTimer, AStepForwardNeverWaitsForTheSlideRenderedAhead) {
    FakeSlides slides(4);
    std::promise<void> release;
    slides.Gate = release.get_future().share();
    FakeTimer timer;
    // Left at its default prerender mode, which must render away from this thread, or the gated
    // render would block TimerFired.
    TSlideShow show(slides, timer, {}, 0);
    show.SetScreen(Screen);
    const TFastBitmap* first = show.CurrentSlide();
    show.TimerFired();  // page 1 starts rendering and stays unfinished
    show.Next();        // returns at once
    EXPECT_EQ(show.CurrentPage(), 1);
    EXPECT_TRUE(show.Awaiting());
    // While page 1 is awaited no current slide is offered, and SlideLeft still holds page 0's
    // bitmap.
    EXPECT_EQ(show.CurrentSlide(), nullptr);
    EXPECT_EQ(show.SlideLeft(), first);
    show.TimerFired();  // starts nothing more meanwhile
    EXPECT_LE(show.CachedSlides(), 3);
    // Releasing the gate lets page 1 finish; the loop below spins until it lands.
    release.set_value();
    while (!show.PrerenderReady()) std::this_thread::yield();
    EXPECT_NE(show.CurrentSlide(), nullptr);
    EXPECT_FALSE(show.Awaiting());
    // Each page was rendered once: page 0 in the foreground, page 1 only in the background.
    EXPECT_EQ(slides.ForegroundRenders, std::vector<int32_t>{0});
    EXPECT_EQ(slides.BackgroundRenders, std::vector<int32_t>{1});
}

TEST(SlideShowCache, AFailedRenderIsThrownOnceAndTriedAgainAfterMoving) {
    FakeSlides slides(3);
    slides.FailingPage = 1;
    FakeTimer timer;
    TSlideShow show(slides, timer, {}, 0);
    show.SetScreen(Screen);
    show.TimerFired();  // the failing pre-render is dropped quietly
    show.Next();
    if (show.Awaiting()) show.FinishPrerender();
    // The foreground render's error is thrown once; the next call returns null instead of
    // rendering again.
    EXPECT_THROW(show.CurrentSlide(), Exception);
    EXPECT_EQ(show.CurrentSlide(), nullptr);
    slides.FailingPage = -1;
    show.Next();
    // Moving away and back tries page 1 again, which now succeeds.
    show.Previous();
    EXPECT_NE(show.CurrentSlide(), nullptr);
}

// A real document of five pages: the top layer of page 2 holds rectangles whose texts
// link; the layer beneath holds one more whose link is not followed.
class DocumentSlides : public ::testing::Test {
protected:
    static constexpr int32_t Unit = 25200;  // 1 cm

    // Five pages of 20 x 10 cm with two layers each; page 1 holds boxes on layer 1 in row 1,
    // columns 0 to 4, and one on layer 0 at row 0, column 5.
    void SetUp() override {
        document.New();
        for (int i = 1; i < 5; ++i) document.AddPage(std::make_unique<TDiagramPage>());
        for (int i = 0; i < 5; ++i) {
            TDiagramPage& page = document.Page(i);
            page.Width = 20 * Unit;
            page.Height = 10 * Unit;
            while (page.Count() < 2) page.AddLayer(std::make_unique<TDiagramLayer>());
        }
        // One text per column: a page link, a link past the end, a link to 0, a file, and an
        // escaped backslash.
        const char* const texts[] = {"\\A4", "\\A99", "\\A0", "\\Aother.qyd", "\\\\A3"};
        for (int i = 0; i < 5; ++i) AddBox(1, 1, i, texts[i]);
        AddBox(0, 0, 5, "\\A5");
    }

    // Each box is 2 cm square with its corner at (1 + 3·column, 1 + 4·row) cm, so boxes are 3 cm
    // apart across and 4 cm down.
    void AddBox(int32_t layer, int32_t row, int32_t column, const char* text) {
        auto box = TRectangleObject::CreateStyled(nullptr);
        box->Text = text;
        box->P1 = {(1 + 3 * column) * Unit, (1 + 4 * row) * Unit};
        box->P2 = {box->P1.X + 2 * Unit, box->P1.Y + 2 * Unit};
        document.Page(1).Layer(layer).Add(std::move(box));
    }

    // The screen point at the centre of a box, on a 400 x 300 screen (the slide is
    // 400 x 200 from y 50: 2 pixels per mm).
    static TPoint BoxCentre(int32_t row, int32_t column) {
        // Box centre at (2 + 3·column, 2 + 4·row) cm, times 20 pixels per cm, plus the 50-pixel
        // band above the slide: row 1, column 0 gives (40, 170).
        return {int32_t((2 + 3 * column) * 20), int32_t(50 + (2 + 4 * row) * 20)};
    }

    TDiagramContainer document;
};

TEST_F(DocumentSlides, ClicksFollowLinksOfTheTopLayerOnly) {
    struct Case {
        const char* Name;
        TPoint At;
        int32_t Expected;
    };
    // Expected indices count from 0: \A4 gives 3. A file link, an escaped code, a lower layer's
    // link, an empty point and the black band all advance from 1 to 2.
    const Case cases[] = {
        {"\\A4 jumps to page 4", BoxCentre(1, 0), 3},
        {"\\A99 jumps to the last page", BoxCentre(1, 1), 4},
        {"\\A0 jumps to the first page", BoxCentre(1, 2), 0},
        {"a file link advances", BoxCentre(1, 3), 2},
        {"an escaped backslash advances", BoxCentre(1, 4), 2},
        {"a link on a lower layer advances", BoxCentre(0, 5), 2},
        {"empty slide advances", {390, 240}, 2},
        {"black above the slide advances", {200, 20}, 2},
    };
    TDocumentSlides slides(document, nullptr, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeTimer timer;
        TSlideShow show(slides, timer, {}, 1, TSlidePrerender::OnGuiThread);
        show.SetScreen({400, 300});
        show.Click(Qt::LeftButton, c.At);
        EXPECT_EQ(show.CurrentPage(), c.Expected);
    }
}

TEST_F(DocumentSlides, SlidesFitTheScreenAndKeepTheirProportions) {
    // Page 2 becomes 10 x 10 cm, so the show started on it lays out a square slide.
    document.Page(2).Width = 10 * Unit;  // square
    TDocumentSlides slides(document, nullptr, true);
    // Fitting keeps proportions: 20 x 10 cm fills the 400-pixel width at 400 x 200; a square page
    // is limited by the 300-pixel height and centred with (400 - 300) / 2 = 50 on each side.
    EXPECT_EQ(TDocumentSlides::SlideSize({20 * Unit, 10 * Unit}, {400, 300}), (TSize{400, 200}));
    EXPECT_EQ(TDocumentSlides::SlideSize({10 * Unit, 10 * Unit}, {400, 300}), (TSize{300, 300}));
    FakeTimer timer;
    TSlideShow show(slides, timer, {}, 2);
    show.SetScreen({400, 300});
    const TRect at = show.SlideRect();
    EXPECT_EQ(at.Left, 50);
    EXPECT_EQ(at.Top, 0);
    EXPECT_EQ(at.Width(), 300);
    // The background copy draws the same pixels as the document.
    const auto foreground = slides.Render(0, {400, 300}, false);
    const auto background = slides.Render(0, {400, 300}, true);
    ASSERT_EQ(foreground->Height(), background->Height());
    for (int32_t r = 0; r < foreground->Height(); ++r)
        ASSERT_EQ(std::memcmp(foreground->Row(r), background->Row(r), size_t(foreground->RowStride())), 0) << r;
}

class FakeInhibitor : public TScreenSaverInhibitor {
public:
    explicit FakeInhibitor(std::vector<std::string>& log) : log_(log) {}
    // Logs each call; the token 42 returned here must come back through Release.
    std::optional<std::uint32_t> Inhibit(const QString&, const QString& reason) override {
        log_.push_back("inhibit " + reason.toStdString());
        return 42;
    }
    void Release(std::uint32_t token) override { log_.push_back("release " + std::to_string(token)); }

private:
    std::vector<std::string>& log_;
};

TEST_F(DocumentSlides, TheWindowInhibitsTheScreenSaverUntilItCloses) {
    std::vector<std::string> log;
    {
        TSlideShowForm form(document, 0, nullptr, true, std::make_unique<FakeInhibitor>(log));
        form.resize(400, 300);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(log, std::vector<std::string>{"inhibit Slide show"});
        EXPECT_TRUE(form.RenderTimer().isActive());
        QTest::keyClick(&form, Qt::Key_PageDown);
        EXPECT_EQ(form.CurrentPage(), 1);
        // Escape hides the form and releases the token; destroying the form afterwards releases
        // nothing more.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(log, (std::vector<std::string>{"inhibit Slide show", "release 42"}));
        EXPECT_EQ(form.CurrentPage(), 1);
    }
    EXPECT_EQ(log.size(), 2u);  // released once
    {
        // Destroyed while showing (an error unwinding the editor): released all the same.
        TSlideShowForm form(document, 0, nullptr, true, std::make_unique<FakeInhibitor>(log));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Destroyed while shown, the form still releases its token, bringing the log to four entries.
    EXPECT_EQ(log.back(), "release 42");
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(DocumentSlides, ThePopupOffersOnlyTheStepsThatMove) {
    std::vector<std::string> log;
    // Starting on index 4, the last of five pages, Next and Last cannot move and are disabled.
    TSlideShowForm form(document, 4, nullptr, false, std::make_unique<FakeInhibitor>(log));
    form.resize(400, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The right click opens the popup, which stops the render timer.
    QTest::mouseClick(&form, Qt::RightButton, {}, QPoint(200, 150));
    EXPECT_FALSE(form.RenderTimer().isActive());
    std::map<QString, bool> enabled;
    for (QAction* action : form.PopupMenu()->actions())
        if (!action->isSeparator()) enabled[action->text()] = action->isEnabled();
    EXPECT_EQ(enabled, (std::map<QString, bool>{{"Next", false},
                                                {"Previous", true},
                                                {"Last", false},
                                                {"First", true},
                                                {"Go to page", true},
                                                {"Close", true}}));
    // The menu's keys act while it is open, disabled ones not at all.
    QTest::keyClick(form.PopupMenu(), Qt::Key_PageDown);
    EXPECT_EQ(form.CurrentPage(), 4);
    QTest::keyClick(form.PopupMenu(), Qt::Key_PageUp);
    EXPECT_EQ(form.CurrentPage(), 3);
    // Acting on a menu key closes the menu and restarts the timer.
    EXPECT_FALSE(form.PopupMenu()->isVisible());
    EXPECT_TRUE(form.RenderTimer().isActive());
}

TEST_F(MainFormTest, TheSlideShowStartsOnThePageShownAndTheEditorShowsWhereItEnded) {
    TMainForm& form = Start({WriteDocument("five.qyd", 5)});
    form.EditorDocument().SetActivePage(2);
    ASSERT_TRUE(form.Action("SlideShowAction")->isEnabled());
    int32_t startedOn = -1;
    // The show opens full screen on the editor's active page; End then Escape leave it on index 4,
    // which the editor then shows as its active page.
    test::WhenModal<TSlideShowForm>([&](TSlideShowForm* show) {
        startedOn = show->CurrentPage();
        EXPECT_TRUE(show->isFullScreen());
        QTest::keyClick(show, Qt::Key_End);
        QTest::keyClick(show, Qt::Key_Escape);
    });
    form.Action("SlideShowAction")->trigger();
    EXPECT_EQ(startedOn, 2);
    EXPECT_EQ(form.EditorDocument().ActivePage(), 4);
}

}  // namespace
}  // namespace quillary
