#pragma once

// The slide show without its window: which page is shown, the three cached slides around
// it, navigation by keys, wheel and clicks, page links, and the idle timer that hides the
// pointer and renders the next slide ahead. The window (SlideShowForm) feeds it events and
// paints what it holds; tests drive it with a fake timer.

#include "render/FastBitmap.h"
#include "render/Geometry.h"

#include <Qt>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>

namespace quillary {

class TDiagramContainer;
struct TFont;

// The link number of a text: after its first "\A" code (backslashes read in pairs, a note
// code "\N" first ends the search), the rest read as a whole 32-bit integer: leading
// blanks, a sign, decimal digits or hexadecimal after '$'. None for anything else.
std::optional<int32_t> PageLinkNumber(std::string_view text);

// The single-shot idle timer; fires TSlideShow::TimerFired.
class TSlideTimer {
public:
    virtual ~TSlideTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// Draws the pages of one document fitted to a screen.
class TSlideRenderer {
public:
    virtual ~TSlideRenderer() = default;
    virtual int32_t PageCount() const = 0;
    // The page fitted to Screen (device pixels). Background calls run on another thread,
    // one at a time, while foreground calls go on.
    virtual std::unique_ptr<TFastBitmap> Render(int32_t page, TSize screen, bool background) = 0;
    // The link number of the text object of the page's top layer at At (pixels of the
    // slide as Render drew it); none when no such object lies there.
    virtual std::optional<int32_t> LinkAt(int32_t page, TSize screen, TPoint at) = 0;
};

// A document's pages rendered like a raster export.
class TDocumentSlides : public TSlideRenderer {
public:
    TDocumentSlides(TDiagramContainer& document, const TFont* defaultFont, bool antialias);
    ~TDocumentSlides() override;

    int32_t PageCount() const override;
    std::unique_ptr<TFastBitmap> Render(int32_t page, TSize screen, bool background) override;
    std::optional<int32_t> LinkAt(int32_t page, TSize screen, TPoint at) override;

    // Pixels per document unit that fit the page into Screen; the slide's size.
    static double FitScale(TSize page, TSize screen);
    static TSize SlideSize(TSize page, TSize screen);

private:
    std::unique_ptr<TFastBitmap> RenderOf(TDiagramContainer& document, int32_t page, TSize screen) const;

    TDiagramContainer& document_;
    const TFont* defaultFont_;
    bool antialias_;
    // Background renders draw a private copy, so they never touch objects that the GUI
    // thread draws (objects keep drawing caches). Made by the first background render.
    std::unique_ptr<TDiagramContainer> copy_;
};

// What the show asks of its window.
struct TSlideShowEvents {
    std::function<void()> Repaint;
    std::function<void()> HidePointer;
    std::function<void()> Close;
    // "Go to page": the page number chosen (1-based), none on Cancel.
    std::function<std::optional<int32_t>(int32_t current, int32_t count)> AskPage;
};

enum class TSlidePrerender { OnGuiThread, OffGuiThread };

class TSlideShow {
public:
    static constexpr int WheelStep = 120;

    TSlideShow(TSlideRenderer& renderer, TSlideTimer& timer, TSlideShowEvents events, int32_t firstPage,
               TSlidePrerender prerender = TSlidePrerender::OffGuiThread);
    // Waits for a pre-render still running.
    ~TSlideShow();
    TSlideShow(const TSlideShow&) = delete;
    TSlideShow& operator=(const TSlideShow&) = delete;

    int32_t CurrentPage() const { return current_; }
    int32_t PageCount() const { return renderer_.PageCount(); }
    // The screen in device pixels; a new size drops every slide.
    void SetScreen(TSize screen);
    TSize Screen() const { return screen_; }

    // The current page's slide, rendered now when not cached; none while it is still
    // being rendered ahead (Awaiting), and after its rendering failed (the failure was
    // thrown once) until the next navigation.
    const TFastBitmap* CurrentSlide();
    bool Awaiting() const;
    // While awaiting after a step forward: the slide of the page left, to keep showing.
    const TFastBitmap* SlideLeft() const;
    static TRect CentredRect(TSize screen, const TFastBitmap& slide);
    // Where the current slide lies, centred on the screen.
    TRect SlideRect();

    void Next();
    void Previous();
    void First();
    void Last();
    void GoToPage(int32_t page);
    void AskGoToPage();
    void Close();

    // Window events; positions in device pixels of the screen. False: not the show's key.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Wheel(int angleDeltaY);
    void Click(Qt::MouseButton button, TPoint at);
    // The pop-up opens: the timer stops; what it may offer.
    void PopupOpened();
    bool CanGoForward() const { return current_ < PageCount() - 1; }
    bool CanGoBack() const { return current_ > 0; }

    // The idle timer fired: the pointer hides and the next slide is rendered ahead.
    void TimerFired();

    // Slides held, counting one being rendered ahead.
    int CachedSlides() const;
    bool HasSlide(int32_t page) const;
    // Waits for a pre-render still running and keeps its slide when it still fits.
    void FinishPrerender();
    bool PrerenderReady() const;

private:
    using TSlideBitmap = std::unique_ptr<TFastBitmap>;

    void Moved();
    void RestartTimer();
    void DropAll();

    TSlideRenderer& renderer_;
    TSlideTimer& timer_;
    TSlideShowEvents events_;
    TSlidePrerender prerender_;
    TSize screen_{0, 0};
    int32_t current_ = 0;
    TSlideBitmap previous_, currentSlide_, next_;
    bool currentFailed_ = false;
    int wheelSum_ = 0;
    std::future<TSlideBitmap> pending_;
    int32_t pendingPage_ = -1;
    TSize pendingScreen_{0, 0};
};

}  // namespace quillary
