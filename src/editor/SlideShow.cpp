/*
 * Reads page-link numbers out of text, renders document pages as bitmaps fitted to the screen, and
 * runs the slide show's state. TDocumentSlides draws either the live document or, for background
 * calls, a private copy rebuilt from its saved bytes. TSlideShow keeps previous, current and next
 * slides around current_. It renders the current one on demand and the next one when the idle
 * timer fires, either inline or with std::async. Steps of one page shift slides between the three
 * slots; jumps drop them all. pending_, pendingPage_ and pendingScreen_ describe the one
 * background render, whose slide is kept only when page and screen still match.
 */
#include "editor/SlideShow.h"

#include "document/DiagramContainer.h"
#include "document/DiagramLayer.h"
#include "document/DrawContext.h"
#include "foundation/MemStream.h"
#include "foundation/Rounding.h"
#include "objects/TextMarkup.h"
#include "objects/TextObject.h"
#include "output/PageRender.h"
#include "render/HitCanvas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace quillary {

std::optional<int32_t> PageLinkNumber(std::string_view text) {
    const std::optional<std::string> target = ActionLinkTarget(text);
    if (!target) return std::nullopt;
    std::string_view s = *target;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    // Nothing after the sign or '$', e.g. "-" or "$", is not a number.
    if (i == s.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * base + digit;
        // Capping at max + 1 lets "-2147483648" through and keeps the int64 from overflowing on
        // long digit runs.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // After the sign, only the positive 2147483648 is still out of range.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int32_t(value);
}

// ---- TDocumentSlides ----

TDocumentSlides::TDocumentSlides(TDiagramContainer& document, const TFont* defaultFont, bool antialias)
    : document_(document), defaultFont_(defaultFont), antialias_(antialias) {}

TDocumentSlides::~TDocumentSlides() = default;

int32_t TDocumentSlides::PageCount() const { return document_.Count(); }

double TDocumentSlides::FitScale(TSize page, TSize screen) {
    // A page without area gives scale 0, which SlideSize turns into a 1-pixel slide.
    if (page.cx <= 0 || page.cy <= 0) return 0;
    // The smaller ratio fits both sides: a 800x600 page on 1920x1080 gives min(2.4, 1.8) = 1.8, a
    // 1440x1080 slide.
    return std::min(double(screen.cx) / page.cx, double(screen.cy) / page.cy);
}

TSize TDocumentSlides::SlideSize(TSize page, TSize screen) {
    const double scale = FitScale(page, screen);
    // Rounding can reach 0 for tiny pages; each side is kept at least 1 pixel.
    return {std::max<int32_t>(1, Round(page.cx * scale)), std::max<int32_t>(1, Round(page.cy * scale))};
}

std::unique_ptr<TFastBitmap> TDocumentSlides::RenderOf(TDiagramContainer& document, int32_t page,
                                                       TSize screen) const {
    const TDiagramPage& p = document.Page(page);
    const TSize pageSize{p.Width, p.Height};
    const TSize size = SlideSize(pageSize, screen);
    auto slide = TFastBitmap::CreateFilled(size.cx, clWhite, 32, size.cy);
    TDrawContext context;
    // One scale for both axes keeps the page's proportions.
    context.ScaleX = context.ScaleY = FitScale(pageSize, screen);
    context.Mode = dmFinal;
    context.DefaultFont = defaultFont_;
    context.Container = &document;
    context.PageIndex = page;
    // Shown on this screen only: its subpixel stripes sharpen the smoothed edges.
    RenderPage(p, *slide, context, clWhite, antialias_, TSubpixelWeights::RgbStripes);
    return slide;
}

std::unique_ptr<TFastBitmap> TDocumentSlides::Render(int32_t page, TSize screen, bool background) {
    if (!background) return RenderOf(document_, page, screen);
    // The copy is made once and reused; edits to the document after that do not reach background
    // renders.
    if (!copy_) {
        // Saving reads only stored fields, none of the drawing caches the GUI thread writes.
        TMemStream bytes;
        document_.SaveBody(bytes);
        // Rewinds so LoadBody reads from the start of what SaveBody wrote.
        bytes.SetPosition(0);
        auto copy = std::make_unique<TDiagramContainer>();
        copy->LoadBody(bytes, FileVersion);
        copy_ = std::move(copy);
    }
    return RenderOf(*copy_, page, screen);
}

std::optional<int32_t> TDocumentSlides::LinkAt(int32_t page, TSize screen, TPoint at) {
    const TDiagramPage& p = document_.Page(page);
    // A page without layers cannot hold a link.
    if (p.Count() == 0) return std::nullopt;
    const TDiagramLayer& top = p.Layer(p.Count() - 1);
    const TSize pageSize{p.Width, p.Height};
    const TSize size = SlideSize(pageSize, screen);
    // Points outside the slide, as sized by SlideSize, never hit an object.
    if (at.X < 0 || at.Y < 0 || at.X >= size.cx || at.Y >= size.cy) return std::nullopt;
    auto picture = TFastBitmap::CreateFilled(size.cx, clWhite, 32, size.cy);
    THitBitmap hits(size.cx, size.cy);
    TDrawContext context;
    context.ScaleX = context.ScaleY = FitScale(pageSize, screen);
    // Edit mode with a hit canvas makes the drawing record which object covers each pixel.
    context.Mode = dmEdit;
    context.HitCanvas = &hits.Canvas();
    context.DefaultFont = defaultFont_;
    context.Container = &document_;
    context.PageIndex = page;
    // Only the top layer is drawn, so objects of lower layers never count as links.
    top.DrawAll(picture->Canvas(), context);
    const THit hit = hits.HitAt(at.X, at.Y);
    // The index must name an object of the top layer.
    if (hit.Empty() || hit.Index >= top.Count()) return std::nullopt;
    const auto* text = dynamic_cast<const TTextObject*>(top[hit.Index]);
    if (!text) return std::nullopt;
    return PageLinkNumber(text->Text);
}

// ---- TSlideShow ----

TSlideShow::TSlideShow(TSlideRenderer& renderer, TSlideTimer& timer, TSlideShowEvents events, int32_t firstPage,
                       TSlidePrerender prerender)
    : renderer_(renderer), timer_(timer), events_(std::move(events)), prerender_(prerender),
      current_(std::clamp(firstPage, 0, std::max(0, renderer.PageCount() - 1))) {
    // The idle timer runs from the start of the show.
    timer_.Start();
}

TSlideShow::~TSlideShow() {
    timer_.Stop();
    // The async task uses this and renderer_, so it must finish before the members go.
    if (pending_.valid()) pending_.wait();
}

void TSlideShow::SetScreen(TSize screen) {
    // The same size keeps every cached slide.
    if (screen == screen_) return;
    screen_ = screen;
    DropAll();
    // A new size gives a failed slide another try.
    currentFailed_ = false;
}

void TSlideShow::DropAll() {
    previous_.reset();
    currentSlide_.reset();
    next_.reset();
}

void TSlideShow::FinishPrerender() {
    if (!pending_.valid()) return;
    TSlideBitmap slide;
    try {
        // get ends the future, so pending_ is no longer valid afterwards.
        slide = pending_.get();
    } catch (...) {
        // Rendered again in the foreground when needed; its failure is reported then.
    }
    // The slide is kept only for an unchanged screen and an empty slot of the current or next
    // page, e.g. a render started for page 4 while on 3 fills currentSlide_ if the show has
    // stepped to 4; otherwise it is dropped.
    if (slide && pendingScreen_ == screen_) {
        if (pendingPage_ == current_ + 1 && !next_) next_ = std::move(slide);
        else if (pendingPage_ == current_ && !currentSlide_) currentSlide_ = std::move(slide);
    }
    // Clears pendingPage_, so Awaiting is false.
    pendingPage_ = -1;
}

bool TSlideShow::PrerenderReady() const {
    // Polls with a zero wait, so this never blocks.
    return pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// True when the current slot is empty and the one background render is for the current page.
bool TSlideShow::Awaiting() const { return !currentSlide_ && pendingPage_ == current_ && pending_.valid(); }

const TFastBitmap* TSlideShow::SlideLeft() const { return Awaiting() ? previous_.get() : nullptr; }

TRect TSlideShow::CentredRect(TSize screen, const TFastBitmap& slide) {
    // A 1440x1080 slide on 1920x1080 gives left 240, top 0.
    const int32_t left = (screen.cx - slide.Width()) / 2;
    const int32_t top = (screen.cy - slide.Height()) / 2;
    return {left, top, left + slide.Width(), top + slide.Height()};
}

const TFastBitmap* TSlideShow::CurrentSlide() {
    if (Awaiting()) {
        // Returns none at once instead of blocking; the window keeps showing SlideLeft meanwhile.
        if (!PrerenderReady()) return nullptr;
        FinishPrerender();
    }
    // A failed page is not tried again on every repaint; Moved and SetScreen clear currentFailed_.
    if (!currentSlide_ && !currentFailed_ && current_ < PageCount() && screen_.cx > 0 && screen_.cy > 0) {
        try {
            currentSlide_ = renderer_.Render(current_, screen_, false);
        } catch (...) {
            // Rethrown once so the caller sees the error; later calls just return none.
            currentFailed_ = true;
            throw;
        }
    }
    return currentSlide_.get();
}

TRect TSlideShow::SlideRect() {
    const TFastBitmap* slide = CurrentSlide();
    // With no slide the rect is empty.
    return slide ? CentredRect(screen_, *slide) : TRect{};
}

void TSlideShow::RestartTimer() {
    timer_.Stop();
    timer_.Start();
}

void TSlideShow::Moved() {
    // Navigation gives the new page a fresh chance to render, repaints, and restarts the idle
    // timer.
    currentFailed_ = false;
    if (events_.Repaint) events_.Repaint();
    RestartTimer();
}

void TSlideShow::Next() {
    if (!CanGoForward()) return;
    // A slide still being rendered ahead is not waited for: it shows when it is done.
    if (pendingPage_ == current_ + 1 && PrerenderReady()) FinishPrerender();
    // If next_ is empty, the current slot is empty too, and CurrentSlide either renders it or
    // waits for a background render of that page.
    previous_ = std::move(currentSlide_);
    currentSlide_ = std::move(next_);
    ++current_;
    Moved();
}

void TSlideShow::Previous() {
    if (!CanGoBack()) return;
    // The slide stepped away from becomes next_, and the old next_ is dropped.
    next_ = std::move(currentSlide_);
    currentSlide_ = std::move(previous_);
    --current_;
    Moved();
}

void TSlideShow::GoToPage(int32_t page) {
    if (page < 0 || page >= PageCount() || page == current_) return;
    // Steps of one reuse the cached neighbours instead of dropping them.
    if (page == current_ - 1) return Previous();
    if (page == current_ + 1) return Next();
    current_ = page;
    DropAll();
    Moved();
}

void TSlideShow::First() { GoToPage(0); }

void TSlideShow::Last() { GoToPage(PageCount() - 1); }

void TSlideShow::AskGoToPage() {
    if (!events_.AskPage) return;
    timer_.Stop();
    // The timer is stopped so the pointer does not hide or a render start while the question is
    // open; the answer is 1-based.
    const std::optional<int32_t> number = events_.AskPage(current_ + 1, PageCount());
    if (number) GoToPage(*number - 1);
    timer_.Start();
}

void TSlideShow::Close() {
    timer_.Stop();
    if (events_.Close) events_.Close();
}

bool TSlideShow::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down: Next(); return true;
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
    case Qt::Key_Up: Previous(); return true;
    case Qt::Key_Home: First(); return true;
    case Qt::Key_End: Last(); return true;
    case Qt::Key_G:
        // Ctrl+G is not the show's key and is passed on.
        if (ctrl) return false;
        AskGoToPage();
        return true;
    case Qt::Key_Escape: Close(); return true;
    default: return false;
    }
}

void TSlideShow::Wheel(int angleDeltaY) {
    wheelSum_ += angleDeltaY;
    // Each 120 units is one page, with the remainder kept: deltas 60 and 60 give one Previous.
    // Positive deltas go back.
    while (wheelSum_ >= WheelStep) {
        wheelSum_ -= WheelStep;
        Previous();
    }
    while (wheelSum_ <= -WheelStep) {
        wheelSum_ += WheelStep;
        Next();
    }
}

void TSlideShow::Click(Qt::MouseButton button, TPoint at) {
    if (button != Qt::LeftButton) return;
    const TRect slide = SlideRect();
    if (at.X >= slide.Left && at.X < slide.Right && at.Y >= slide.Top && at.Y < slide.Bottom) {
        if (const std::optional<int32_t> link =
                renderer_.LinkAt(current_, screen_, {at.X - slide.Left, at.Y - slide.Top})) {
            // The 1-based link becomes an index clamped to the pages, so 0 or less shows the first
            // and too large a number the last.
            const int32_t page = int32_t(std::clamp<int64_t>(int64_t(*link) - 1, 0, std::max(0, PageCount() - 1)));
            // A link to the page shown stays there.
            GoToPage(page);
            return;
        }
    }
    // Any other left click, on or off the slide, advances.
    Next();
}

// The timer starts again with the next navigation.
void TSlideShow::PopupOpened() { timer_.Stop(); }

void TSlideShow::TimerFired() {
    timer_.Stop();
    if (events_.HidePointer) events_.HidePointer();
    // While the current page is still rendering, no second render is started.
    if (Awaiting()) return;
    const int32_t page = current_ + 1;
    // Nothing to do when the next slide is held, there is none, it is already being rendered, or
    // the screen is unknown.
    if (next_ || page >= PageCount() || pendingPage_ == page || screen_.cx <= 0 || screen_.cy <= 0) return;
    if (prerender_ == TSlidePrerender::OnGuiThread) {
        try {
            // A failure leaves next_ empty, so the page is rendered again when shown.
            next_ = renderer_.Render(page, screen_, false);
        } catch (...) {
            // Rendered again when shown; its failure is reported then.
        }
        return;
    }
    // One background render at a time: a stale one still running is waited for on the
    // worker, and its slide dropped there.
    std::future<TSlideBitmap> stale = std::move(pending_);
    pendingPage_ = page;
    pendingScreen_ = screen_;
    // page and screen are captured by value, so later changes to screen_ do not affect this
    // render; the stale future is moved in so it is waited for on the worker.
    pending_ = std::async(std::launch::async, [this, page, screen = screen_, stale = std::move(stale)]() mutable {
        if (stale.valid()) {
            try {
                stale.get();
            } catch (...) {
            }
        }
        // background = true makes TDocumentSlides draw its private copy.
        return renderer_.Render(page, screen, true);
    });
}

int TSlideShow::CachedSlides() const {
    // A background render still in flight counts as one slide.
    return int(bool(previous_)) + int(bool(currentSlide_)) + int(bool(next_)) + int(pending_.valid());
}

bool TSlideShow::HasSlide(int32_t page) const {
    if (page == current_) return bool(currentSlide_);
    if (page == current_ - 1) return bool(previous_);
    if (page == current_ + 1) return bool(next_);
    // Only the three pages around the current one can be held.
    return false;
}

}  // namespace quillary
