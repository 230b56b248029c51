#pragma once

// The graph of the function plotter, apart from its window: the plot area, the samples,
// the automatic y range and the drawing on any canvas (the window's buffer, a metafile,
// an SVG drawing, a bitmap).

#include "expr/ExpressionEval.h"
#include "render/Canvas.h"

#include <chrono>
#include <span>
#include <string>
#include <vector>

namespace quillary {

// The sample of an x whose evaluation failed; ordinary results never take this value,
// which only the extended range holds.
inline constexpr long double UndefinedSample = 6.465465465E3230L;

// Labels and hints: 5 significant digits, an exponent only when needed ("1.2346E5").
std::string FormatPlotNumber(long double x);

// The labels' font: Arial, 12 pixels.
TFont PlotFont();

// The graph area inside clip, leaving room for the labels measured in PlotFont (which the
// canvas takes).
TRect PlotAreaOf(TCanvas& canvas, const TRect& clip);

// Samples the graph takes in that area: one per pixel column; fewer than two draw nothing.
std::int32_t PlotColumnCount(const TRect& plot);

// The y range the samples get: from the smallest to the largest finite-or-infinite value
// (infinities ignored), widened to round numbers; -1 to 1 when nothing usable is there.
struct TPlotRange {
    long double Min = -1;
    long double Max = 1;
};
TPlotRange AutomaticYRange(std::span<const long double> samples);

struct TPlotLabel {
    std::string Text;
    TRect Rect;
};

// What a drawing showed: the graph area, the y range and the labels drawn.
struct TPlotGraph {
    bool Drawn = false;
    TRect Plot;
    TPlotRange Y;
    std::vector<TPlotLabel> Labels;
};

// Draws the graph of samples (one per column of the graph area `plot`, which PlotAreaOf
// gave) for x from xMin to xMax. Nothing is drawn when the area has fewer than two columns
// or rows or the samples do not fill it.
TPlotGraph DrawPlotGraph(TCanvas& canvas, const TRect& plot, long double xMin, long double xMax,
                         std::span<const long double> samples);

// Evaluates an expression in one variable at the columns of a plot, a slice at a time so
// that a slow expression leaves the window responsive. Each sample counts its evaluation
// steps on its own; a failing sample is UndefinedSample.
class TPlotSampler {
public:
    TPlotSampler(std::string expression, TSymbolTable& table, TSymbolValue& variable)
        : expression_(std::move(expression)), table_(table), variable_(variable) {}

    // Starts over for `columns` samples from xMin to xMax.
    void Start(long double xMin, long double xMax, std::int32_t columns);
    // Evaluates further samples until all are done or the deadline passes; true when done.
    bool Continue(std::chrono::steady_clock::time_point deadline);
    bool Done() const { return samples_.size() == std::size_t(columns_); }
    const std::vector<long double>& Samples() const { return samples_; }

private:
    std::string expression_;
    TSymbolTable& table_;
    TSymbolValue& variable_;
    long double xMin_ = 0;
    long double dx_ = 0;
    std::int32_t columns_ = 0;
    std::vector<long double> samples_;
};

}  // namespace quillary
