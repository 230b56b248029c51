#include "calculator/PlotGraph.h"

#include "render/QImageCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillary {
namespace {

constexpr long double Infinity = std::numeric_limits<long double>::infinity();
constexpr QRgb Blue = 0xFF0000FF;

// Samples of expression over [xMin, xMax] for the graph area of a width x height picture,
// drawn on that picture.
class PlotGraphTest : public testing::Test {
protected:
    void Plot(const std::string& expression, long double xMin, long double xMax, int width = 400, int height = 300) {
        image_ = QImage(width, height, QImage::Format_RGB32);
        image_.fill(Qt::white);
        TQImageCanvas canvas(image_);
        plot_ = PlotAreaOf(canvas, {0, 0, width, height});
        TSymbolBinding x(table_, "x", 0);
        TPlotSampler sampler(expression, table_, x.Value());
        sampler.Start(xMin, xMax, PlotColumnCount(plot_));
        sampler.Continue(std::chrono::steady_clock::time_point::max());
        samples_ = sampler.Samples();
        graph_ = DrawPlotGraph(canvas, plot_, xMin, xMax, samples_);
    }

    std::vector<std::string> Labels() const {
        std::vector<std::string> texts;
        for (const TPlotLabel& label : graph_.Labels) texts.push_back(label.Text);
        return texts;
    }

    bool HasLabel(const std::string& text) const {
        const auto labels = Labels();
        return std::find(labels.begin(), labels.end(), text) != labels.end();
    }

    // The rows of the blue pixels in column x.
    std::vector<int> BlueRows(int x) const {
        std::vector<int> rows;
        for (int y = 0; y < image_.height(); ++y)
            if (image_.pixel(x, y) == Blue) rows.push_back(y);
        return rows;
    }

    TSymbolTable table_;
    QImage image_;
    TRect plot_;
    std::vector<long double> samples_;
    TPlotGraph graph_;
};

TEST(PlotNumberTest, FiveSignificantDigits) {
    EXPECT_EQ(FormatPlotNumber(-10), "-10");
    EXPECT_EQ(FormatPlotNumber(0.25L), "0.25");
    EXPECT_EQ(FormatPlotNumber(1.0L / 3), "0.33333");
    EXPECT_EQ(FormatPlotNumber(123456), "1.2346E5");
    EXPECT_EQ(FormatPlotNumber(0.00001234L), "1.234E-5");
    EXPECT_EQ(FormatPlotNumber(Infinity), "INF");
}

TEST(AutomaticYRangeTest, RoundsToTheRangesHundredthAndIgnoresWhatIsNotAValue) {
    const struct {
        std::vector<long double> samples;
        long double min, max;
    } cases[] = {
        {{0, 0, 0}, -1, 1},                               // all zero
        {{UndefinedSample, UndefinedSample}, -1, 1},      // nothing usable
        {{Infinity, -Infinity}, -1, 1},                   // only infinities
        {{5, 5}, 5, 5},                                   // a constant stays itself
        {{0.2L, 1}, 0.2L, 1},
        {{0.123L, 0.987L}, 0.12L, 0.99L},
        {{1, Infinity, 2, -Infinity, UndefinedSample}, 1, 2},
        {{0, 100}, 0, 100},
        {{-0.2172L, 0.9998L}, -0.3L, 1},
    };
    for (const auto& test : cases) {
        const TPlotRange range = AutomaticYRange(test.samples);
        EXPECT_EQ(range.Min, test.min);
        EXPECT_EQ(range.Max, test.max);
    }
}

TEST(AutomaticYRangeTest, AnOverflowingSpanKeepsTheRangeUnrounded) {
    const long double huge = std::numeric_limits<long double>::max() / 2 * 1.5L;
    const TPlotRange range = AutomaticYRange(std::vector<long double>{-huge, huge});
    EXPECT_EQ(range.Min, -huge);
    EXPECT_EQ(range.Max, huge);
}

TEST_F(PlotGraphTest, SquareHasAZeroColumnButNoZeroRow) {
    Plot("x^2", -10, 10);
    ASSERT_TRUE(graph_.Drawn);
    EXPECT_EQ(graph_.Y.Min, 0);
    EXPECT_EQ(graph_.Y.Max, 100);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"-10", "10", "0", "100", "0"}));
    // The only "0" under the axis is the x label: no zero row, so no second "0" at the left.
    EXPECT_GT(graph_.Labels[2].Rect.Top, plot_.Bottom);
}

TEST_F(PlotGraphTest, SineHasBothZeroLines) {
    Plot("sin(x)", -10, 10);
    EXPECT_EQ(graph_.Y.Min, -1);
    EXPECT_EQ(graph_.Y.Max, 1);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"-10", "10", "0", "1", "-1", "0"}));
}

TEST_F(PlotGraphTest, SincRangeAndLabels) {
    Plot("sin(x)/x", -10, 10);
    EXPECT_EQ(graph_.Y.Min, -0.3L);
    EXPECT_EQ(graph_.Y.Max, 1);
    EXPECT_TRUE(HasLabel("1"));
    EXPECT_TRUE(HasLabel("-0.3"));
    // x = 0 itself is 0/0, a break; every column that starts a segment has a curve pixel.
    const int n = PlotColumnCount(plot_);
    EXPECT_EQ(samples_[std::size_t((n - 1) / 2)] == UndefinedSample, (n - 1) % 2 == 0);
    for (int i = 0; i + 1 < n; ++i) {
        if (samples_[std::size_t(i)] == UndefinedSample || samples_[std::size_t(i + 1)] == UndefinedSample) continue;
        const auto rows = BlueRows(plot_.Left + i);
        ASSERT_FALSE(rows.empty()) << i;
        EXPECT_GE(rows.front(), plot_.Top);
        EXPECT_LT(rows.back(), plot_.Bottom);
    }
}

TEST_F(PlotGraphTest, ConstantIsDrawnOnOneRow) {
    Plot("2", -1, 1);
    EXPECT_EQ(graph_.Y.Min, 2);
    EXPECT_EQ(graph_.Y.Max, 2);
    EXPECT_EQ(BlueRows(plot_.Left + 10), std::vector<int>{plot_.Bottom - 1});
}

TEST_F(PlotGraphTest, ZeroLabelsOverlappingTheEndLabelsAreDropped) {
    // x = 0 lies a column or two from the right end, under the "0.5" label; y runs from -99
    // to 1, so the zero row is a few pixels under the top, beside the "1" label.
    Plot("x", -99, 0.5L);
    EXPECT_EQ(graph_.Y.Min, -99);
    EXPECT_EQ(graph_.Y.Max, 1);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"-99", "0.5", "1", "-99"}));
}

TEST_F(PlotGraphTest, UndefinedSamplesBreakTheCurve) {
    Plot("sqrt(x)", -10, 10);
    const int n = PlotColumnCount(plot_);
    const long double dx = 20.0L / (n - 1);
    for (int i = 0; i < n; ++i) {
        const long double x = -10 + i * dx;
        EXPECT_EQ(samples_[std::size_t(i)] == UndefinedSample, x < 0) << i;
        // The last point of the last segment is left out, as every line's is.
        if (x < -2 * dx) {
            EXPECT_TRUE(BlueRows(plot_.Left + i).empty()) << i;
        } else if (x > 0 && i + 1 < n) {
            EXPECT_FALSE(BlueRows(plot_.Left + i).empty()) << i;
        }
    }
}

TEST_F(PlotGraphTest, InfinitiesGoToTheEdgeRowsAndJoinFiniteNeighbours) {
    // Whole x from -m on, so that 1/x meets x = 0 exactly and gives +inf there.
    int n;
    {
        image_ = QImage(400, 300, QImage::Format_RGB32);
        TQImageCanvas measure(image_);
        n = PlotColumnCount(PlotAreaOf(measure, {0, 0, 400, 300}));
    }
    const int m = (n - 1) / 2;
    Plot("1/x", -m, n - 1 - m);
    ASSERT_EQ(samples_[std::size_t(m)], Infinity);
    EXPECT_EQ(graph_.Y.Min, -1);
    EXPECT_EQ(graph_.Y.Max, 1);
    // x = -1 sits on the bottom row and is joined to the infinity on the top row.
    const auto before = BlueRows(plot_.Left + m - 1);
    const auto at = BlueRows(plot_.Left + m);
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.front(), plot_.Top);
    EXPECT_GT(before.size() + at.size(), std::size_t(plot_.Bottom - plot_.Top) / 2);
}

TEST_F(PlotGraphTest, TwoEqualInfinitiesInARowAreNotJoined) {
    image_ = QImage(400, 300, QImage::Format_RGB32);
    image_.fill(Qt::white);
    TQImageCanvas canvas(image_);
    plot_ = PlotAreaOf(canvas, {0, 0, 400, 300});
    std::vector<long double> samples(std::size_t(PlotColumnCount(plot_)), 0.5L);
    samples[10] = samples[11] = Infinity;
    graph_ = DrawPlotGraph(canvas, plot_, 0, 1, samples);
    // The line up from column 9 ends before its last point; column 11 starts afresh, so
    // nothing runs along the top row from 10 to 11.
    EXPECT_NE(image_.pixel(plot_.Left + 10, plot_.Top), Blue);
    EXPECT_EQ(image_.pixel(plot_.Left + 11, plot_.Top), Blue);
}

TEST_F(PlotGraphTest, HugeValuesGoToTheEdgeRows) {
    // A span that overflows even the extended range leaves a scale of 1: the rows are
    // clamped to the area before conversion instead of overflowing.
    const long double huge = std::numeric_limits<long double>::max() / 2 * 1.5L;
    image_ = QImage(300, 200, QImage::Format_RGB32);
    image_.fill(Qt::white);
    {
        TQImageCanvas canvas(image_);
        plot_ = PlotAreaOf(canvas, {0, 0, 300, 200});
        samples_.assign(std::size_t(PlotColumnCount(plot_)), 0);
        for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i] = i % 2 ? huge : -huge;
        graph_ = DrawPlotGraph(canvas, plot_, 0, 1, samples_);
    }
    ASSERT_TRUE(graph_.Drawn);
    for (int i = 0; i + 1 < int(samples_.size()); ++i) {
        const auto rows = BlueRows(plot_.Left + i);
        ASSERT_FALSE(rows.empty()) << i;
        // Each steep segment is split between its two columns.
        if (i % 2) {
            EXPECT_EQ(rows.front(), plot_.Top) << i;
        } else {
            EXPECT_EQ(rows.back(), plot_.Bottom - 1) << i;
        }
        EXPECT_GE(rows.front(), plot_.Top) << i;
        EXPECT_LT(rows.back(), plot_.Bottom) << i;
    }
}

TEST_F(PlotGraphTest, FewerThanTwoColumnsDrawNothing) {
    int margin;
    {
        image_ = QImage(400, 100, QImage::Format_RGB32);
        TQImageCanvas measure(image_);
        margin = 400 - PlotColumnCount(PlotAreaOf(measure, {0, 0, 400, 100}));
    }
    // The labels' margin takes the whole width, or leaves one column.
    for (int width : {10, margin - 5, margin, margin + 1}) {
        image_ = QImage(width, 100, QImage::Format_RGB32);
        TQImageCanvas canvas(image_);
        const TRect plot = PlotAreaOf(canvas, {0, 0, width, 100});
        EXPECT_LT(PlotColumnCount(plot), 2);
        const std::vector<long double> samples(std::size_t(PlotColumnCount(plot)), 1);
        EXPECT_FALSE(DrawPlotGraph(canvas, plot, 0, 1, samples).Drawn) << width;
    }
}

// Samples a solver in 3,000 columns inside an evaluation, as the plot window does while
// the evaluation that opened it waits; 'sample()' gives the count of undefined samples.
class TSampleInside : public TSymbolicFunction {
public:
    long double EvaluateCall(TExpressionScanner&, TSymbolTable& table) override {
        TSymbolBinding x(table, "x", 0);
        TPlotSampler sampler("num.root(t^3-x-100+0*t*t*t*t*t*t*t*t*t*t*t, t)", table, x.Value());
        sampler.Start(1, 2, 3000);
        sampler.Continue(std::chrono::steady_clock::time_point::max());
        return static_cast<long double>(std::count(sampler.Samples().begin(), sampler.Samples().end(), UndefinedSample));
    }
    std::string GetSyntax() const override { return {}; }
    std::string GetDescription() const override { return {}; }
};

TEST_F(PlotGraphTest, EachSampleHasAStepBudgetOfItsOwn) {
    table_.DefineSymbol("sample", std::make_shared<TSampleInside>());
    EXPECT_EQ(EvaluateExpression("sample()", &table_), 0);
}

}  // namespace
}  // namespace quillary
