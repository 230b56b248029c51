/*
 * Checks the plot function and its window. A TPlotFunction registered as "plot" opens a modal
 * TExpressionPlotForm only during a confirmed evaluation; every plot ends by throwing an
 * EExpressionError whose message is "Plot". While the window samples, the plotted variable is
 * bound, and its earlier value, or its absence, returns afterwards. The form samples in timed
 * slices that FinishSampling completes, draws into the panel's Buffer, turns panel points into
 * coordinate hints and copies the picture as metafile, SVG and PNG.
 */
#include "calculator/PlotForm.h"

#include "expr/ValueEdit.h"
#include "output/ClipboardPicture.h"
#include "render/Metafile.h"
#include "render/QImageCanvas.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace quillary {
namespace {

// Runs `action` on the modal window that opens next; records whether one was there.
void OnNextModal(std::function<void(QWidget&)> action, bool* opened = nullptr) {
    // Unlike an assertion, this records whether a modal window was present, so a test can check
    // that none opened.
    QTimer::singleShot(0, [action, opened] {
        QWidget* modal = QApplication::activeModalWidget();
        if (opened) *opened = modal != nullptr;
        if (modal) action(*modal);
    });
}

// Turns an expression error into its message and a normal return into "no error". Other exception
// types pass through.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EExpressionError& e) {
        return e.what();
    }
    return "no error";
}

// Counts strongly blue pixels, so faint edge pixels and black axes or labels do not count as
// curve.
int BluePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.blue() > 200 && c.red() < 100 && c.green() < 100;
        }
    return count;
}

class PlotFunctionTest : public testing::Test {
protected:
    // The table owns the plot function through a shared pointer; plot_ is a borrowed pointer used
    // only to read PlotWindowOpen.
    PlotFunctionTest() {
        table_.ErrorOnUndefined = true;
        table_.DefineSymbol("plot", std::make_shared<TPlotFunction>());
        plot_ = dynamic_cast<TPlotFunction*>(table_.FindSymbol("plot"));
    }
    long double Confirmed(const std::string& text) {
        // Only while this object is alive does plot open its window; a bare EvaluateExpression
        // gets the "Plot" error with no window.
        TConfirmedEvaluation confirmed;
        return EvaluateExpression(text, &table_);
    }

    TSymbolTable table_;
    TPlotFunction* plot_;
};

// x is 5 before the plot, is driven by the sampler while the window is open, and must read 5 again
// once the window closes.
TEST_F(PlotFunctionTest, WindowClosesWithPlotAndGivesTheVariableBack) {
    EvaluateExpression(":x=5; 1", &table_);
    OnNextModal([](QWidget& modal) {
        auto& form = dynamic_cast<TExpressionPlotForm&>(modal);
        EXPECT_EQ(form.windowTitle(), "Plot of sin(x)/x");
        EXPECT_EQ(form.MinEdit()->Value(), -10);
        EXPECT_EQ(form.MaxEdit()->Value(), 10);
        form.MaxEdit()->SetValue(20);
        form.reject();
    });
    // Closing the window still ends the evaluation with the "Plot" error, not a value.
    EXPECT_EQ(ErrorOf([&] { Confirmed("plot(sin(x)/x, x)"); }), "Plot");
    EXPECT_EQ(EvaluateExpression("x", &table_), 5);
    EXPECT_FALSE(plot_->PlotWindowOpen);
    // The next plot starts with the range used last.
    OnNextModal([](QWidget& modal) {
        auto& form = dynamic_cast<TExpressionPlotForm&>(modal);
        EXPECT_EQ(form.MaxEdit()->Value(), 20);
        form.reject();
    });
    // t did not exist before this plot, and no symbol t is left behind afterwards.
    EXPECT_EQ(ErrorOf([&] { Confirmed("plot(t, t)"); }), "Plot");
    EXPECT_EQ(table_.FindSymbol("t"), nullptr);
}

TEST_F(PlotFunctionTest, ArgumentErrors) {
    // A missing second argument and a non-name variable each fail before any window opens.
    EXPECT_EQ(ErrorOf([&] { Confirmed("plot(x)"); }), ", expected");
    EXPECT_EQ(ErrorOf([&] { Confirmed("plot(x, 3)"); }), "Name expected");
    EXPECT_FALSE(plot_->PlotWindowOpen);
}

TEST_F(PlotFunctionTest, KeystrokeEvaluationsOpenNoWindow) {
    // opened starts true, so only the timer actually running can clear it. processEvents runs the
    // timer after the evaluation has returned.
    bool opened = true;
    OnNextModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); }, &opened);
    EXPECT_EQ(ErrorOf([&] { EvaluateExpression("plot(x,x", &table_); }), "Plot");
    QApplication::processEvents();
    EXPECT_FALSE(opened);
}

// Covers both ways a plot can meet another plot while its window is open: a new confirmed call and
// a plot inside the plotted expression.
TEST_F(PlotFunctionTest, NoPlotInsideAPlot) {
    OnNextModal([this](QWidget& modal) {
        auto& form = dynamic_cast<TExpressionPlotForm&>(modal);
        // A confirmed evaluation while the window is open is refused with the empty error.
        EXPECT_EQ(ErrorOf([&] { Confirmed("plot(y, y)"); }), "");
        // ... and the plotted expression's own plot makes every sample undefined.
        form.resize(400, 300);
        // With every sample undefined, the automatic Y range falls back to -1 to 1 and the graph
        // is still marked drawn.
        form.FinishSampling();
        EXPECT_TRUE(form.Graph().Drawn);
        EXPECT_EQ(form.Graph().Y.Min, -1);
        EXPECT_EQ(form.Graph().Y.Max, 1);
        form.reject();
    });
    EXPECT_EQ(ErrorOf([&] { Confirmed("plot(plot(x,x)+x, x)"); }), "Plot");
    EXPECT_FALSE(plot_->PlotWindowOpen);
}

// The window on its own, as the plot function shows it.
class PlotFormTest : public testing::Test {
protected:
    // x_ binds "x" in the table to 0 for the life of the fixture, and its value slot is handed to
    // each form as the variable to set per sample.
    PlotFormTest() : x_(table_, "x", 0) {}

    // The window size is fixed so that pixel counts and plot area positions do not depend on the
    // default size. processEvents lets the show happen before FinishSampling completes any slices
    // still left.
    TExpressionPlotForm& Show(const std::string& expression, long double xMin = -10, long double xMax = 10) {
        form_ = std::make_unique<TExpressionPlotForm>(expression, table_, x_.Value(), xMin, xMax);
        form_->resize(541, 392);
        form_->show();
        QApplication::processEvents();
        form_->FinishSampling();
        return *form_;
    }
    static void Type(TValueEdit* edit, const QString& text) {
        // setText does not emit textEdited, so it is emitted by hand to trigger the form's
        // reaction as if a user had typed.
        edit->setText(text);
        emit edit->textEdited(text);
    }

    TSymbolTable table_;
    TSymbolBinding x_;
    std::unique_ptr<TExpressionPlotForm> form_;
};

TEST_F(PlotFormTest, DrawsAndRedrawsWithTheRange) {
    auto& form = Show("sin(x)");
    ASSERT_TRUE(form.Graph().Drawn);
    EXPECT_EQ(form.Graph().Y.Max, 1);
    EXPECT_GT(BluePixels(form.PlotPanel()->Buffer), 100);
    // A maximum below the minimum stops drawing and clears the buffer.
    Type(form.MaxEdit(), "-20");
    EXPECT_FALSE(form.Graph().Drawn);
    EXPECT_EQ(BluePixels(form.PlotPanel()->Buffer), 0);
    // The range edits accept expressions, so "2*pi" is a valid maximum.
    Type(form.MaxEdit(), "2*pi");
    form.FinishSampling();
    EXPECT_TRUE(form.Graph().Drawn);
    Type(form.MinEdit(), "1/0");  // infinite: out of the edit's range
    EXPECT_FALSE(form.Graph().Drawn);
}

TEST_F(PlotFormTest, CoordinatesHint) {
    auto& form = Show("x", -10, 10);
    const TRect p = form.Graph().Plot;
    // Panel positions are 2 pixels right and down of the buffer's, inside the border.
    EXPECT_EQ(form.HintAt(QPoint(p.Left + 2, p.Bottom + 1)), QString::fromStdString(FormatPlotNumber(-10) + "; " +
                                                                                     FormatPlotNumber(form.Graph().Y.Min)));
    // Panel point (Right + 1, Top + 2) is buffer point (Right - 1, Top), the last column and top
    // row. The expected y uses the same formula the form does, so that rounding matches exactly.
    EXPECT_EQ(form.HintAt(QPoint(p.Right + 1, p.Top + 2)),
              QString::fromStdString("10; " + FormatPlotNumber(form.Graph().Y.Min + (p.Bottom - p.Top - 1.0L) /
                                                                      (p.Bottom - p.Top - 1) *
                                                                      (form.Graph().Y.Max - form.Graph().Y.Min))));
    // Points outside the plot area give an empty hint.
    EXPECT_EQ(form.HintAt(QPoint(p.Left, p.Top)), "");
    EXPECT_EQ(form.HintAt(QPoint(1, 1)), "");
}

TEST_F(PlotFormTest, TinyWindowDrawsNothing) {
    auto& form = Show("x");
    // Narrower than the labels' margin, as wide substitute fonts can make any window.
    form.PlotPanel()->resize(70, 60);
    form.FinishSampling();
    EXPECT_FALSE(form.Graph().Drawn);
}

TEST_F(PlotFormTest, SlowExpressionIsSampledInSlices) {
    auto& form = Show("x");
    Type(form.MaxEdit(), "11");
    // For a plain expression, sampling is already over right after the range change.
    EXPECT_FALSE(form.Sampling());
    // A solver per sample, and slices of one sample whatever the machine's speed.
    form_ = std::make_unique<TExpressionPlotForm>("num.root(t^3-x-100, t)", table_, x_.Value(), 1, 2);
    // A zero slice time makes each slice take one sample, so sampling is still going after a
    // single pass of the event loop.
    form_->SetSliceTime(std::chrono::milliseconds(0));
    form_->resize(541, 392);
    form_->show();
    QApplication::processEvents();
    EXPECT_TRUE(form_->Sampling());
    EXPECT_FALSE(form_->Graph().Drawn);
    form_->FinishSampling();
    EXPECT_TRUE(form_->Graph().Drawn);
}

TEST_F(PlotFormTest, CopyPutsMetafileSvgAndPngOnTheClipboard) {
    auto& form = Show("sin(x)/x");
    form.CopyButtonClick();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // All three clipboard formats are checked against the size of the panel's buffer.
    const QSize size = form.PlotPanel()->Buffer.size();

    const QByteArray emf = data->data(EmfMimeType);
    ASSERT_FALSE(emf.isEmpty());
    // A byte view over the clipboard data, valid only while emf is alive.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(emf.data()), std::size_t(emf.size()));
    const TMetafileHeader header = ReadMetafileHeader(bytes);
    // At 96 DPI the metafile's pixel width matches the buffer width.
    EXPECT_EQ(MetafilePixelSize(header, 96).cx, size.width());
    QImage played(size, QImage::Format_RGB32);
    played.fill(Qt::white);
    {
        TQImageCanvas canvas(played);
        // Replaying the metafile must finish and paint the blue curve.
        EXPECT_TRUE(PlayMetafile(canvas, bytes, {0, 0, size.width(), size.height()}).Complete);
    }
    EXPECT_GT(BluePixels(played), 100);

    QSvgRenderer svg(data->data(SvgMimeType));
    ASSERT_TRUE(svg.isValid());
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        svg.render(&painter);
    }
    EXPECT_GT(BluePixels(drawn), 100);

    const QImage png = QImage::fromData(data->data(PngMimeType), "PNG");
    ASSERT_FALSE(png.isNull());
    // The PNG is a pixel copy of the buffer at the same size.
    EXPECT_EQ(png.size(), size);
    EXPECT_GT(BluePixels(png), 100);
}

}  // namespace
}  // namespace quillary
