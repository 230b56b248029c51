/*
 * Implements the "plot" symbolic function and its modal plot window. EvaluateCall refuses to run
 * when a plot window is already open or the evaluation was not confirmed. Otherwise it binds the
 * named variable, runs the form, and stores the edited range. It then always fails, so no number
 * results. In the form, DoPlot sizes the panel's buffer, measures the graph area and starts the
 * sampler. SampleSlice then runs time-limited slices, re-arming a zero-interval timer until the
 * samples are complete, and Draw paints them. plotRect_, xMin_, xMax_ and graph_ carry one plot's
 * state from DoPlot through Draw to HintAt and Copy.
 */
#include "calculator/PlotForm.h"

#include "expr/ValueEdit.h"
#include "output/ClipboardPicture.h"
#include "render/QImageCanvas.h"
#include "services/ErrorReport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <chrono>

namespace quillary {

namespace {

// Whether any plot window is open, whatever table its function belongs to: a second one
// would run a modal loop inside the sampling of the first.
bool anyPlotWindowOpen = false;

// Raises both the function's own flag and the program-wide flag for as long as it lives, and
// lowers both on destruction, including when an exception unwinds EvaluateCall. Copying is deleted
// so that no second object can lower the flags while the first still lives.
class TPlotWindowFlag {
public:
    explicit TPlotWindowFlag(bool& own) : own_(own) { own_ = anyPlotWindowOpen = true; }
    ~TPlotWindowFlag() { own_ = anyPlotWindowOpen = false; }
    TPlotWindowFlag(const TPlotWindowFlag&) = delete;
    TPlotWindowFlag& operator=(const TPlotWindowFlag&) = delete;

private:
    bool& own_;
};

TRect BufferRect(const QImage& buffer) { return {0, 0, buffer.width(), buffer.height()}; }

}  // namespace

long double TPlotFunction::EvaluateCall(TExpressionScanner& scanner, TSymbolTable& table) {
    // The own flag catches re-entry into this instance, and the global flag catches a plot
    // function of another table; either way the call fails before any window opens.
    if (PlotWindowOpen || anyPlotWindowOpen) throw EExpressionError("", 0);
    // Typing into a numeric field evaluates on every keystroke; no window may open there.
    if (!TConfirmedEvaluation::Active()) throw EExpressionError("Plot", 0);
    // Lives until the final throw, so the flags stay raised through the whole modal loop and its
    // sampling.
    TPlotWindowFlag open(PlotWindowOpen);

    // The first argument is the expression text. After stepping on and skipping whitespace, the
    // second argument must begin a name, or the scanner fails.
    const std::string expression(scanner.ReadListArgument());
    scanner.Advance();
    scanner.SkipWhitespace();
    if (!scanner.AtNameStart()) scanner.Fail("Name expected");
    const std::string variable(scanner.ReadName());
    // Binds the variable in the table, starting at 0, for the life of the window. The sampler
    // writes each column's x through binding.Value().
    TSymbolBinding binding(table, variable, 0);
    {
        // The window's own fields evaluate what is typed into them, unconfirmed.
        TConfirmedEvaluation fields(false);
        TExpressionPlotForm form(expression, table, binding.Value(), XMin, XMax);
        form.exec();
        // The edits are read back whatever their state, so the next plot opens with the last range
        // shown.
        XMin = form.MinEdit()->Value();
        XMax = form.MaxEdit()->Value();
    }
    // Reached after every closing of the window, so a plot never yields a value into the
    // surrounding expression.
    throw EExpressionError("Plot", 0);
}

void RegisterPlotFunction() { RegisterSymbolicFunction("plot", CreateSymbolicFunction<TPlotFunction>); }

TPlotPanel::TPlotPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    // Mouse tracking makes move events, and so the coordinate hint, arrive without a button held.
    setMouseTracking(true);
}

void TPlotPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The buffer is drawn inside the 2-pixel frame. HintAt assumes this offset of 2 when it maps
    // panel positions to buffer pixels.
    painter.drawImage(contentsRect().topLeft(), Buffer);
}

void TPlotPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Connected to DoPlot, so every resize discards the samples and starts sampling again at the
    // new width.
    emit Resized();
}

void TPlotPanel::mouseMoveEvent(QMouseEvent* event) {
    QFrame::mouseMoveEvent(event);
    emit PointerMoved(event->position().toPoint());
}

TExpressionPlotForm::TExpressionPlotForm(std::string expression, TSymbolTable& table, TSymbolValue& variable,
                                         long double xMin, long double xMax, QWidget* owner)
    : TStyleForm(owner), expression_(expression), sampler_(std::move(expression), table, variable) {
    setWindowTitle(QStringLiteral("Plot of ") + QString::fromLatin1(expression_));
    resize(541, 392);
    setMinimumSize(112, 126);

    auto* strip = new QWidget(this);
    strip->setFixedHeight(33);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(new QLabel(QStringLiteral("Range:"), strip));
    // Each edit accepts almost any extended value. Any change to it restarts the plot through
    // DoPlot.
    auto rangeEdit = [&](const QString& caption, long double value) {
        row->addWidget(new QLabel(caption, strip));
        auto* edit = new TFloatEdit(strip);
        edit->SetMin(-1.1e1000L);
        edit->SetMax(1.1e1000L);
        edit->SetFormatString(QStringLiteral("0.########"));
        edit->SetValue(value);
        edit->setFixedWidth(90);
        row->addWidget(edit);
        connect(edit, &TValueEdit::OnChangeValue, this, &TExpressionPlotForm::DoPlot);
        return edit;
    };
    minEdit_ = rangeEdit(QStringLiteral("Min="), xMin);
    maxEdit_ = rangeEdit(QStringLiteral("Max="), xMax);
    copyButton_ = new QPushButton(QStringLiteral("&Copy"), strip);
    // With autoDefault off, Enter in a range edit does not trigger Copy.
    copyButton_->setAutoDefault(false);
    row->addWidget(copyButton_);
    row->addStretch(1);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), strip);
    closeButton->setAutoDefault(false);
    row->addWidget(closeButton);

    panel_ = new TPlotPanel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip);
    layout->addWidget(panel_, 1);

    // A single-shot timer with zero interval runs the next slice after the event loop has handled
    // pending input and painting. Errors in a slice are reported rather than escaping the loop.
    sliceTimer_.setSingleShot(true);
    sliceTimer_.setInterval(0);
    connect(&sliceTimer_, &QTimer::timeout, this, [this] { RunReportingExceptions(*this, [&] { SampleSlice(); }); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { RunReportingExceptions(*this, [&] { CopyButtonClick(); }); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(panel_, &TPlotPanel::Resized, this, &TExpressionPlotForm::DoPlot);
    connect(panel_, &TPlotPanel::PointerMoved, this, &TExpressionPlotForm::PlotPanelMouseMove);
}

TExpressionPlotForm::~TExpressionPlotForm() = default;

void TExpressionPlotForm::DoPlot() {
    sliceTimer_.stop();
    // Clearing graph_ first makes HintAt and Copy see no graph until the new one is drawn.
    graph_ = {};
    const QSize size = panel_->contentsRect().size();
    // expandedTo keeps a negative contents size from a collapsed panel out of QImage. A zero size
    // gives a null image, which skips sampling below.
    panel_->Buffer = QImage(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    panel_->Buffer.fill(palette().color(QPalette::Button));
    panel_->unsetCursor();
    xMin_ = minEdit_->Value();
    xMax_ = maxEdit_->Value();
    // Sampling needs a non-empty buffer, two valid edits and min strictly below max; otherwise the
    // panel shows only the fill.
    if (!panel_->Buffer.isNull() && minEdit_->Valid() && maxEdit_->Valid() && xMin_ < xMax_) {
        {
            // This canvas only measures the labels in PlotFont to find the graph area, and is
            // destroyed before sampling starts.
            TQImageCanvas measure(panel_->Buffer);
            plotRect_ = PlotAreaOf(measure, BufferRect(panel_->Buffer));
        }
        const std::int32_t columns = PlotColumnCount(plotRect_);
        // Fewer than two columns (a tiny window, wide fonts) have nothing to show.
        if (columns >= 2) {
            sampler_.Start(xMin_, xMax_, columns);
            // The first slice runs at once, so a fast expression is drawn without waiting for the
            // timer.
            SampleSlice();
        }
    }
    panel_->update();
}

void TExpressionPlotForm::SampleSlice() {
    // Continue returns false when the deadline passed with samples still missing. The wait cursor
    // then shows while the timer schedules the next slice.
    if (!sampler_.Continue(std::chrono::steady_clock::now() + sliceTime_)) {
        panel_->setCursor(Qt::WaitCursor);
        sliceTimer_.start();
        return;
    }
    panel_->unsetCursor();
    Draw();
}

void TExpressionPlotForm::FinishSampling() {
    // An inactive timer means no slices are pending, either because sampling finished or never
    // started, so there is nothing to complete.
    if (!sliceTimer_.isActive()) return;
    sliceTimer_.stop();
    // A time_point::max deadline lets Continue evaluate every remaining sample in one call.
    sampler_.Continue(std::chrono::steady_clock::time_point::max());
    panel_->unsetCursor();
    Draw();
}

void TExpressionPlotForm::Draw() {
    TQImageCanvas canvas(panel_->Buffer);
    // Draws over the filled buffer. The returned graph records the area, y range and labels that
    // HintAt relies on.
    graph_ = DrawPlotGraph(canvas, plotRect_, xMin_, xMax_, sampler_.Samples());
    panel_->update();
}

void TExpressionPlotForm::CopyButtonClick() {
    // Copy needs the full set of samples, so any pending slices are finished first; graph_.Drawn
    // stays false when the range was invalid.
    FinishSampling();
    if (!graph_.Drawn) return;
    const TSize size{panel_->Buffer.width(), panel_->Buffer.height()};
    // The values are copied into locals, so the lambda, which captures by reference, draws the
    // same graph on each canvas that PictureMimeData hands it at 96 dpi.
    const std::vector<long double> samples = sampler_.Samples();
    const TRect plot = plotRect_;
    const long double xMin = xMin_;
    const long double xMax = xMax_;
    auto mime = PictureMimeData(size, 96, windowTitle(), [&](TCanvas& canvas) {
        DrawPlotGraph(canvas, plot, xMin, xMax, samples);
    });
    // The clipboard takes ownership of the mime data, hence release.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

QString TExpressionPlotForm::HintAt(QPoint position) const {
    if (!graph_.Drawn) return {};
    const TRect& p = graph_.Plot;
    // Position is relative to the panel, and the buffer starts 2 pixels in. Example: with Left 88,
    // Right 588 and range -10 to 10, position x 90 gives -10 and x 589 gives 10. The bottom row
    // (position y Bottom+1) maps to Y.Min and position y Top+2 maps to Y.Max.
    const QPoint inside = position - QPoint(2, 2);
    if (inside.x() < p.Left || inside.x() >= p.Right || inside.y() < p.Top || inside.y() >= p.Bottom) return {};
    const long double x = xMin_ + static_cast<long double>(position.x() - p.Left - 2) / (p.Right - p.Left - 1) * (xMax_ - xMin_);
    const long double y = graph_.Y.Min + static_cast<long double>(p.Bottom - position.y() + 1) / (p.Bottom - p.Top - 1) *
                                             (graph_.Y.Max - graph_.Y.Min);
    return QString::fromLatin1(FormatPlotNumber(x) + "; " + FormatPlotNumber(y));
}

void TExpressionPlotForm::PlotPanelMouseMove(QPoint position) {
    const QString hint = HintAt(position);
    panel_->setToolTip(hint);
    // An empty hint hides any tooltip still showing from a previous position inside the graph.
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(panel_->mapToGlobal(position), hint, panel_);
}

}  // namespace quillary
