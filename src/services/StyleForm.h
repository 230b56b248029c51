#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>

class QPainter;

namespace quillary {

// The 256 × 256 texture of the themed background, made once from the application's
// palette: a 3 × 3 tile of button face with a light top-left and a shaded bottom-right
// pixel, enlarged smoothly.
const QImage& ThemedBackgroundTexture();

// Mixes two colours channel by channel: percentA % of a and the rest of b, rounded.
QColor BlendColors(const QColor& a, const QColor& b, int percentA);

// Paints the themed background of a client area of the given size: the texture stretched
// over it and a staircase of shaded triangles in the bottom-right corner.
void PaintThemedBackground(QPainter& painter, QSize size, const QPalette& palette);

// The base of the program's windows: owned by the main window when that is active, else
// by the active modal window; with ThemedBackground the client area shows the themed
// background, painted through a cache that every resize drops.
class TStyleForm : public QDialog {
    Q_OBJECT
public:
    // Without an owner, one is chosen as above.
    explicit TStyleForm(QWidget* owner = nullptr);

    QWidget* OwnerWindow() const { return parentWidget(); }
    bool ThemedBackground() const { return themedBackground_; }
    void SetThemedBackground(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool themedBackground_;
    QPixmap backgroundCache_;
};

// The program's main window, which owns file dialogs and is preferred as owner.
QWidget* MainForm();
void SetMainForm(QWidget* form);

// The owner a new window gets when none is given.
QWidget* DefaultOwnerWindow();

}  // namespace quillary
