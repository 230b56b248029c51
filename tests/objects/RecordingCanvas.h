/*
 * A test canvas that keeps each draw call instead of rendering it. Texts are stored with their
 * position and the font current at the call, and figures with their kind, points, and the pen and
 * brush current at the call. Tests inspect Texts, Figures or FiguresOf after drawing. Arcs, frame
 * rectangles and image calls are dropped, GetPixel always answers clNoColor, the bounds are fixed,
 * and MeasureCalls counts text measurements.
 */
#pragma once

// A canvas that records what is drawn, with font metrics simple enough to compute by
// hand: every character is |Height| / 2 pixels wide (the symbol font |Height| pixels),
// the ascent is |Height| and the cell |Height| * 5 / 4 high.

#include "render/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillary::test {

class TRecordingCanvas : public TCanvas {
public:
    struct TText {
        int32_t X, Y;
        std::string Text;
        TFont Font;
    };
    struct TFigure {
        enum TKind { Line, Polygon, Rectangle, RoundRect, Ellipse, FillRect, Pixel } Kind;
        std::vector<TPoint> Points;  // lines and polygons; rectangles as two corners
        TPen Pen;
        TBrush Brush;
        // Set only for rounded rectangles; zero for every other figure.
        int32_t CornerW = 0, CornerH = 0;
    };

    std::vector<TText> Texts;
    std::vector<TFigure> Figures;
    int MeasureCalls = 0;

    // With Height -10, a character is 5 pixels wide, or 10 in the Symbol font.
    static int32_t CharWidth(const TFont& font) {
        const int32_t h = Ascent(font);
        return font.Name == "Symbol" ? h : h / 2;
    }
    static int32_t Ascent(const TFont& font) {
        // The absolute value is taken in 64 bits so that INT32_MIN does not overflow, then capped
        // at INT32_MAX.
        return int32_t(std::min<int64_t>(std::abs(int64_t(font.Height)), INT32_MAX));
    }
    // Multiplied in 64 bits so a capped ascent does not overflow. For example, an ascent of 10
    // gives a cell 12 high.
    static int32_t CellHeight(const TFont& font) { return int32_t(int64_t(Ascent(font)) * 5 / 4); }

    // Copies the figures of one kind, in draw order.
    std::vector<TFigure> FiguresOf(TFigure::TKind kind) const {
        std::vector<TFigure> out;
        for (const TFigure& f : Figures)
            if (f.Kind == kind) out.push_back(f);
        return out;
    }

    TRect Bounds() const override { return {0, 0, 10000, 10000}; }
    void Polyline(std::span<const TPoint> points) override { Add(TFigure::Line, points); }
    // Bézier curves are kept as Line figures holding their control points, not the curve.
    void PolyBezier(std::span<const TPoint> points) override { Add(TFigure::Line, points); }
    void Arc(const TRect&, TPoint, TPoint) override {}
    void Polygon(std::span<const TPoint> points) override { Add(TFigure::Polygon, points); }
    void Rectangle(const TRect& r) override { AddRect(TFigure::Rectangle, r); }
    void RoundRect(const TRect& r, int32_t cw, int32_t ch) override {
        AddRect(TFigure::RoundRect, r);
        // Set on the figure just pushed by AddRect.
        Figures.back().CornerW = cw;
        Figures.back().CornerH = ch;
    }
    void Ellipse(const TRect& r) override { AddRect(TFigure::Ellipse, r); }
    void FillRect(const TRect& r) override { AddRect(TFigure::FillRect, r); }
    void FrameRect(const TRect&) override {}
    void SetPixel(int32_t x, int32_t y, TColor color) override {
        const TPoint p{x, y};
        Add(TFigure::Pixel, std::span(&p, 1));
        // A pixel's colour is kept in the figure's pen colour.
        Figures.back().Pen.Color = color;
    }
    TColor GetPixel(int32_t, int32_t) const override { return clNoColor; }
    void TextOut(int32_t x, int32_t y, std::string_view text) override {
        Texts.push_back({x, y, std::string(text), Font});
    }
    TSize TextExtent(std::string_view text) override {
        ++MeasureCalls;
        // The width is computed in 64 bits and capped, so long texts or huge fonts do not
        // overflow.
        const int64_t width = int64_t(text.size()) * CharWidth(Font);
        return {int32_t(std::min<int64_t>(width, INT32_MAX)), CellHeight(Font)};
    }
    int32_t FontAscent() override { return Ascent(Font); }
    void StretchImage(const TImageView&, const TRect&, bool) override {}
    void AlphaBlend(const TImageView&, const TRect&, uint8_t, bool) override {}

private:
    void Add(TFigure::TKind kind, std::span<const TPoint> points) {
        // Copies Pen and Brush at the time of the call, so later changes to the canvas do not
        // alter recorded figures.
        Figures.push_back({kind, {points.begin(), points.end()}, Pen, Brush});
    }
    void AddRect(TFigure::TKind kind, const TRect& r) {
        // A rectangle-like figure is kept as its top-left and bottom-right corners.
        const TPoint corners[2] = {r.TopLeft(), r.BottomRight()};
        Add(kind, corners);
    }
};

}  // namespace quillary::test
