#pragma once

// The canvas backend on QPainter over a QImage or a vector device, keeping the pixel
// conventions of render/Canvas.h instead of Qt's own: no antialiasing of shapes, thin
// lines without their last point, wide pens centred with round ends, right and bottom
// edges left out.

#include "render/Canvas.h"
#include "render/QtConvert.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <string>

namespace quillary {

enum class TCanvasColors : uint8_t {
    Normal,  // text smoothing as the font asks, halftone and blending as asked
    Exact,   // every colour written exactly: no text smoothing, no averaging, opacity 1
};

// A vector device (an SVG generator, a PDF writer) that a canvas draws on.
struct TVectorDevice {
    QPaintDevice& Device;
};

class TQImageCanvas : public TCanvas {
public:
    // Paints on image, which must outlive the canvas and must not be copied or resized
    // while the canvas exists. Any format QPainter paints on.
    explicit TQImageCanvas(QImage& image, TCanvasColors colors = TCanvasColors::Normal);
    // Draws the same pictures on a vector device: thin lines and single pixels go out as
    // lines and one-pixel squares; GetPixel finds no pixels there.
    explicit TQImageCanvas(TVectorDevice target);
    ~TQImageCanvas() override;

    TRect Bounds() const override;

    void Polyline(std::span<const TPoint> points) override;
    void PolyBezier(std::span<const TPoint> points) override;
    void Arc(const TRect& r, TPoint start, TPoint end) override;
    void Polygon(std::span<const TPoint> points) override;
    void PolyPolygon(std::span<const TPoint> points, std::span<const int32_t> counts,
                     TFillRule rule) override;
    void Rectangle(const TRect& r) override;
    void RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) override;
    void Ellipse(const TRect& r) override;
    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void SetPixel(int32_t x, int32_t y, TColor color) override;
    TColor GetPixel(int32_t x, int32_t y) const override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    TSize TextExtent(std::string_view text) override;
    int32_t FontAscent() override;
    void StretchImage(const TImageView& image, const TRect& dest, bool halftone) override;
    void AlphaBlend(const TImageView& image, const TRect& dest, uint8_t constantAlpha,
                    bool perPixelAlpha) override;

private:
    enum class TStroke { None, Thin, Wide };

    // Brings the painter's transform and clip up to date; false when nothing can be drawn.
    bool Prepare();
    TStroke StrokeKind() const;
    QPen ThinPen(const QBrush& brush) const;
    QPen WidePen() const;
    // The figure's rectangle: pulled in from far away, normalised, one pixel larger under
    // a world transform.
    TRect FigureRect(const TRect& r) const;
    // True when a figure's rectangle (from FigureRect), grown by the pen, misses every
    // pixel that may be drawn, so that tracing its outline can be skipped.
    bool OutsideClip(const TRect& f) const;
    // The rounded rectangle's pixels, outline included, in the brush.
    void FillRoundRect(const TRect& f, int32_t cornerWidth, int32_t cornerHeight, const QBrush& brush);
    // The path a wide pen follows around a figure's rectangle.
    QRectF WideStrokeRect(const TRect& f) const;
    // Readies the painter to fill a polygon in the brush so that the fill meets the outline
    // Stroke draws over it; true when the transform was changed for that and must be reset.
    bool StartFill(TStroke stroke);
    // Draws a path with the wide pen, centred on the pixel centres.
    void StrokeWide(const QPainterPath& path);
    // The wide pen's outline of a rectangle: the pixels Qt's stroker gives, traced once per
    // size and pen and copied from then on. False when it cannot be done that way.
    bool StrokeWideRectangle(const TRect& f);
    // One-pixel lines through points given in logical coordinates; the last point is left
    // out. Rasterised here: Qt's own thin lines leave out the right or bottom end instead.
    void DrawThin(std::span<const TPoint> points);
    void DrawThin(std::span<const TFloatPoint> points);
    void PlotThin(std::span<const TPoint> devicePoints);
    void PlotPixels(std::span<const TPoint> devicePixels);
    void PutPixel(int32_t x, int32_t y, QRgb rgb);
    TPoint ToDevice(double x, double y) const;
    // The device pixel that the logical pixel (x, y) lands on.
    QPoint DevicePixelOf(int32_t x, int32_t y) const;
    // Device pixels per logical pixel, for how finely curves are cut into lines.
    double TransformScale() const;
    // The Qt font of the current font, made again only when its shape changes (not its colour).
    const TQtFont& CurrentFont();
    // The advance of `text` in the current font, unscaled; measured once per font and text
    // (long texts piece by piece).
    int32_t TextAdvance(std::string_view text);
    // A text longer than LongTextBytes, drawn piece by piece from x on the baseline: only
    // the pieces that reach into the clip are shaped and drawn.
    void DrawLongText(int32_t x, int32_t baseline, std::string_view text);
    // A metric of the current font at its drawn scale.
    int32_t FontScaled(double value) const;
    QTransform WorldQTransform() const;
    // Fills r (device pixels) with the brush straight into the image, as QPainter would;
    // false where that cannot be done exactly (no image, a world transform, a see-through
    // colour), and nothing is drawn then.
    bool FillPixels(const TRect& r);

    QImage* m_image;  // null on a vector device
    QPaintDevice& m_device;
    TCanvasColors m_colors;
    QPainter m_painter;
    TDeviceState m_applied;
    bool m_appliedValid = false;
    TFont m_fontFor;
    TQtFont m_font;
    bool m_fontValid = false;
    int32_t m_ascent = 0;   // of m_font, unscaled
    int32_t m_descent = 0;
    std::string m_fontKey;  // names m_font in the cache of shaped texts
    TBrush m_tileFor;       // the brush FillPixels last wrote, and its 2 x 2 pixels
    QRgb m_tile[4] = {};
    bool m_tileValid = false;
};

}  // namespace quillary
