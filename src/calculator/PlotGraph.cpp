/*
 * Draws function graphs on any TCanvas and samples the function for them. PlotAreaOf measures the
 * area left after label margins, and PlotColumnCount gives one sample per pixel column.
 * TPlotSampler::Start and Continue fill the samples in time-limited slices. DrawPlotGraph then
 * chooses a rounded y range with AutomaticYRange, writes end labels and zero axes, frames the area
 * and draws the curve as polylines. Its returned TPlotGraph lets callers map pixels back to
 * values.
 */
#include "calculator/PlotGraph.h"

#include "expr/NumberText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillary {

namespace {

constexpr TColor GraphGrey = 0x808080;

bool Overlaps(const TRect& a, const TRect& b) {
    // Rectangles are half-open, so labels that only touch edges do not count as overlapping.
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TRect TextRect(std::int32_t left, std::int32_t top, TSize size) {
    return {left, top, left + size.cx, top + size.cy};
}

// Rounds a pixel offset that may be huge, infinite or NaN into a range where the
// conversion to int cannot overflow.
std::int32_t ClampedRound(long double v, std::int32_t low, std::int32_t high) {
    // NaN has no place in the range and goes to low. Clamping before lround keeps 1e30 or infinity
    // from overflowing the int conversion.
    if (std::isnan(v)) return low;
    return std::int32_t(std::lround(std::clamp(v, static_cast<long double>(low), static_cast<long double>(high))));
}

// ceil(v / 10^k) * 10^k (or floor), with the power applied exactly where the extended
// format holds it, so that 5 stays 5 at k = -1.
long double RoundToPower(long double v, int k, bool up) {
    auto whole = [up](long double x) { return up ? std::ceil(x) : std::floor(x); };
    // For k from -1 to -27, 10^-k is a whole number the extended format holds exactly, so
    // multiplying is exact. Example: v 5, k -1 gives 5*10 = 50 and ceil 50, back to 5, where
    // dividing by an inexact 0.1 could give just over 50 and round up to 5.1.
    if (k < 0 && k >= -27) {
        const long double p = std::pow(10.0L, -k);
        return whole(v * p) / p;
    }
    const long double p = std::pow(10.0L, k);
    return whole(v / p) * p;
}

}  // namespace

std::string FormatPlotNumber(long double x) {
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    std::string text = FormatGeneral(x, 5);
    // An exponent is rewritten with its sign, leading zeros and '+' removed: "e+05" becomes "E5"
    // and "e-07" becomes "E-7".
    const auto e = text.find('e');
    if (e != std::string::npos) {
        std::string exponent = text.substr(e + 1);
        const bool negative = exponent[0] == '-';
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }
    // The decimal comma follows the locale, as in the value edits.
    if (QLocale().decimalPoint() == QStringLiteral(",")) std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

TFont PlotFont() {
    TFont font;
    font.Name = "Arial";
    font.Height = -12;
    font.Color = clBlack;
    return font;
}

TRect PlotAreaOf(TCanvas& canvas, const TRect& clip) {
    // Sets the canvas font as a side effect, so later measurements on that canvas use PlotFont.
    canvas.Font = PlotFont();
    TRect p = clip;
    p.Right -= 1;
    p.Top += 1;
    // The bottom margin is 1.5 text heights for the x labels (integer division: height 15 gives
    // 22), and the left margin is eleven 'A' widths for the y labels.
    p.Bottom -= (3 * canvas.TextHeight("A")) / 2;
    p.Left += canvas.TextWidth("AAAAAAAAAAA");
    return p;
}

// Inverted areas count as zero columns rather than negative.
std::int32_t PlotColumnCount(const TRect& plot) { return std::max(0, plot.Right - plot.Left); }

TPlotRange AutomaticYRange(std::span<const long double> samples) {
    constexpr long double infinity = std::numeric_limits<long double>::infinity();
    long double yMin = infinity;
    long double yMax = -infinity;
    // Failed samples are skipped, and infinities never widen the range. NaN fails both comparisons
    // and is ignored as well.
    for (const long double v : samples) {
        if (v == UndefinedSample) continue;
        if (v < yMin && v != -infinity) yMin = v;
        if (v > yMax && v != infinity) yMax = v;
    }
    // No finite sample, or only zeros, gives the default -1 to 1.
    if ((yMin == 0 && yMax == 0) || yMax < yMin) return {};
    // Equal extremes use their magnitude as span, so a constant 5 gives span 5, k -1, and a range
    // of 5 to 5.
    const long double span = yMax == yMin ? std::fabs(yMax) : yMax - yMin;
    // Rounds to two digits below the span's order. Example: 0.37 to 83.2 has span 82.83, log10
    // about 1.92, ceil 2, k 0, giving 0 to 84.
    const long double k = std::ceil(std::log10(span)) - 2;
    // A span that overflowed to infinity, or a zero span from a zero extreme, leaves the raw
    // extremes.
    if (!std::isfinite(k)) return {yMin, yMax};
    const long double roundedMax = RoundToPower(yMax, int(k), true);
    const long double roundedMin = RoundToPower(yMin, int(k), false);
    if (!std::isfinite(roundedMax) || !std::isfinite(roundedMin) || roundedMax < roundedMin) return {yMin, yMax};
    return {roundedMin, roundedMax};
}

TPlotGraph DrawPlotGraph(TCanvas& canvas, const TRect& plot, long double xMin, long double xMax,
                         std::span<const long double> samples) {
    TPlotGraph graph;
    const TRect p = plot;
    canvas.Font = PlotFont();
    const std::int32_t n = PlotColumnCount(p);
    const std::int32_t height = p.Bottom - p.Top;
    // A partial sample set (mid-sampling) or an area too small for a line returns Drawn false and
    // draws nothing.
    if (n < 2 || height < 2 || samples.size() != std::size_t(n)) return graph;
    graph.Drawn = true;
    graph.Plot = p;
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.TextAlign = TTextAlign::Top;

    // Draws a label and records its extent. The returned rectangle lets the zero labels avoid
    // colliding with end labels.
    auto label = [&](const std::string& text, std::int32_t left, std::int32_t top) {
        canvas.TextOut(left, top, text);
        graph.Labels.push_back({text, TextRect(left, top, canvas.TextExtent(text))});
        return graph.Labels.back().Rect;
    };

    // x labels under both ends.
    const std::string minText = FormatPlotNumber(xMin);
    const TSize minSize = canvas.TextExtent(minText);
    const TRect minRect = label(minText, p.Left, p.Bottom + minSize.cy / 4);
    const std::string maxText = FormatPlotNumber(xMax);
    const TSize maxSize = canvas.TextExtent(maxText);
    const TRect maxRect = label(maxText, p.Right - maxSize.cx + 1, p.Bottom + maxSize.cy / 4);

    // Column i stands for xMin + i*dx, the same x the sampler evaluated there.
    const long double dx = (xMax - xMin) / (n - 1);
    canvas.Pen = TPen{TPenStyle::Solid, 1, GraphGrey};
    if (xMin < 0 && 0 < xMax && dx != 0) {
        // Example: -10 to 10 over 501 columns gives dx 0.04, so the y axis sits 250 columns in.
        const std::int32_t x0 = p.Left + ClampedRound(-xMin / dx, 0, n - 1);
        canvas.MoveTo(x0, p.Top);
        canvas.LineTo(x0, p.Bottom);
        const TSize zero = canvas.TextExtent("0");
        const TRect zeroRect = TextRect(x0 - zero.cx / 2, p.Bottom + zero.cy / 4, zero);
        if (!Overlaps(zeroRect, minRect) && !Overlaps(zeroRect, maxRect)) label("0", zeroRect.Left, zeroRect.Top);
    }

    const TPlotRange y = AutomaticYRange(samples);
    // Stored so that HintAt maps rows with the same range the curve used.
    graph.Y = y;
    const std::string yMaxText = FormatPlotNumber(y.Max);
    const TRect yMaxRect = label(yMaxText, p.Left - canvas.TextWidth(yMaxText) - 4, p.Top - 1);
    const std::string yMinText = FormatPlotNumber(y.Min);
    const TSize yMinSize = canvas.TextExtent(yMinText);
    const TRect yMinRect = label(yMinText, p.Left - yMinSize.cx - 4, p.Bottom - yMinSize.cy);

    long double sy = 1;
    if (y.Max != y.Min) {
        // Pixels per unit across height-1 rows. An overflowing or non-positive scale falls back to
        // 1, with rows clamped anyway.
        sy = (height - 1) / (y.Max - y.Min);
        if (!std::isfinite(sy) || sy <= 0) sy = 1;
    }
    // Rows stay in the area whatever the value, so no conversion overflows and no line
    // runs for miles outside the picture.
    auto rowOf = [&](long double offset) { return p.Bottom - 1 - ClampedRound(offset, 0, height - 1); };

    if (y.Min < 0 && 0 < y.Max) {
        const std::int32_t y0 = rowOf(-y.Min * sy);
        canvas.MoveTo(p.Left, y0);
        canvas.LineTo(p.Right, y0);
        const TSize zero = canvas.TextExtent("0");
        const TRect zeroRect = TextRect(p.Left - zero.cx - 4, y0 - zero.cy / 2, zero);
        if (!Overlaps(zeroRect, yMaxRect) && !Overlaps(zeroRect, yMinRect)) label("0", zeroRect.Left, zeroRect.Top);
    }

    // The frame, its extra pixels making ticks at the labelled ends.
    canvas.Pen.Color = clBlack;
    // The top and bottom lines start 3 pixels left of the area, and the verticals run 4 pixels
    // below it, forming ticks at the labelled ends.
    canvas.MoveTo(p.Left - 3, p.Top);
    canvas.LineTo(p.Right, p.Top);
    canvas.LineTo(p.Right, p.Bottom + 4);
    canvas.MoveTo(p.Left, p.Top);
    canvas.LineTo(p.Left, p.Bottom + 4);
    canvas.MoveTo(p.Left - 3, p.Bottom);
    canvas.LineTo(p.Right, p.Bottom);

    canvas.Pen.Color = clBlue;
    // Joined points go out as one polyline each: one path in a metafile or an SVG drawing
    // instead of a line per column.
    std::vector<TPoint> run;
    auto flush = [&] {
        if (run.size() >= 2) canvas.Polyline(run);
        run.clear();
    };
    bool penDown = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const long double v = samples[std::size_t(i)];
        // A failed or NaN sample lifts the pen, so the curve breaks there.
        if (v == UndefinedSample || std::isnan(v)) {
            penDown = false;
            continue;
        }
        std::int32_t row;
        if (std::isinf(v)) {
            // An infinite sample sits on the top or bottom row. It joins the previous sample only
            // when that one differs and is not UndefinedSample, so a run of equal infinities is
            // not traced along the edge.
            row = rowOf(v < 0 ? 0 : height - 1);
            const long double previous = i > 0 ? samples[std::size_t(i - 1)] : v;
            penDown = i > 0 && previous != v && previous != UndefinedSample;
        } else {
            row = rowOf((v - y.Min) * sy);
        }
        // A lifted pen ends the current polyline; runs of one point are dropped by flush.
        if (!penDown) flush();
        run.push_back({p.Left + i, row});
        penDown = true;
    }
    flush();
    return graph;
}

void TPlotSampler::Start(long double xMin, long double xMax, std::int32_t columns) {
    xMin_ = xMin;
    // Negative counts become 0. With one column dx is 0, so the only sample is at xMin.
    columns_ = std::max(0, columns);
    dx_ = columns_ > 1 ? (xMax - xMin) / (columns_ - 1) : 0;
    samples_.clear();
    samples_.reserve(std::size_t(columns_));
}

bool TPlotSampler::Continue(std::chrono::steady_clock::time_point deadline) {
    while (!Done()) {
        // Writes x into the variable the expression reads through the table before each
        // evaluation.
        variable_.Value = xMin_ + static_cast<long double>(samples_.size()) * dx_;
        long double v;
        try {
            TSeparateStepBudget budget;
            // Every sample gets its own step budget, so one slow x cannot use up the budget of the
            // next.
            v = EvaluateExpression(expression_, &table_);
        } catch (const Exception&) {
            // Only Exception is turned into a gap; any other exception leaves Continue.
            v = UndefinedSample;
        }
        samples_.push_back(v);
        // The deadline is checked after each sample, so every call makes progress even when
        // already late.
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return Done();
}

}  // namespace quillary
