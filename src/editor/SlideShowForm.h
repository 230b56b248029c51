#pragma once

// The full-screen window of the slide show: black, the current slide centred in device
// pixels, keys, wheel, clicks and the pop-up handed to TSlideShow.

#include "editor/ScreenSaver.h"
#include "editor/SlideShow.h"
#include "services/StyleForm.h"

#include <QTimer>

#include <cstdint>
#include <memory>

class QMenu;

namespace quillary {

class TDiagramContainer;
class TEditorDocument;
struct TFont;

class TSlideShowForm : public TStyleForm {
    Q_OBJECT
public:
    static constexpr int RenderInterval = 2000;  // ms of idle before the pointer hides
    static constexpr int AwaitPollMs = 10;

    TSlideShowForm(TDiagramContainer& document, std::int32_t page, const TFont* defaultFont, bool antialias,
                   std::unique_ptr<TScreenSaverInhibitor> inhibitor, QWidget* owner = nullptr);
    ~TSlideShowForm() override;

    std::int32_t CurrentPage() const { return show_->CurrentPage(); }
    TSlideShow& Show() { return *show_; }
    QMenu* PopupMenu() const { return popupMenu_; }
    QTimer& RenderTimer() { return renderTimer_; }
    bool ScreenSaverInhibited() const { return screenSaver_.Active(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TTimer : public TSlideTimer {
    public:
        explicit TTimer(QTimer& timer) : timer_(timer) {}
        void Start() override { timer_.start(); }
        void Stop() override { timer_.stop(); }

    private:
        QTimer& timer_;
    };

    void CreatePopupMenu();
    void ShowPopup(QPoint globalPos);
    void UpdateScreen();
    TPoint DevicePoint(QPointF at) const;

    QTimer renderTimer_;
    TTimer timer_{renderTimer_};
    TDocumentSlides slides_;
    std::unique_ptr<TSlideShow> show_;
    TScreenSaverBlock screenSaver_;
    QMenu* popupMenu_ = nullptr;
};

// Shows the document from page on until the user ends the show; the page it ended on.
std::int32_t RunSlideShow(TDiagramContainer& document, std::int32_t page, const TFont* defaultFont, bool antialias,
                          QWidget* owner);

// The editor's Slide show command: from the active page, then the document shows the page
// the show ended on. False when there was nothing to show.
bool StartSlideShow(TEditorDocument& doc, QWidget* owner);

}  // namespace quillary
