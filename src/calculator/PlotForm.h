#pragma once

// The function plotter: the symbolic function "plot(expression, x)" and its modal window
// with an editable x range, the graph, coordinates under the pointer and Copy.

#include "calculator/PlotGraph.h"
#include "expr/ExpressionEval.h"
#include "services/StyleForm.h"

#include <QFrame>
#include <QImage>
#include <QTimer>

class QPushButton;

namespace quillary {

class TFloatEdit;

// "plot": reads 'expression, name', shows the graph in a modal window and, when that
// closes, fails with "Plot", so that no number comes out. The x range is remembered
// between plots. It runs only in an evaluation the user confirmed and never while a plot
// window is open; otherwise it fails at once, without a window.
class TPlotFunction : public TSymbolicFunction {
public:
    long double EvaluateCall(TExpressionScanner& scanner, TSymbolTable& table) override;
    std::string GetSyntax() const override { return "expression,x"; }
    std::string GetDescription() const override { return "Plot graph of expression in x"; }

    bool PlotWindowOpen = false;
    long double XMin = -10;
    long double XMax = 10;
};

// Adds "plot" to every symbol table, the program-wide one included.
void RegisterPlotFunction();

// The panel the graph is shown on: a sunken border of 2 pixels around a buffer.
class TPlotPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPlotPanel(QWidget* parent);
    QImage Buffer;

signals:
    void Resized();
    void PointerMoved(QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class TExpressionPlotForm : public TStyleForm {
    Q_OBJECT
public:
    // Plots expression against table, setting variable (bound by the caller) per sample.
    TExpressionPlotForm(std::string expression, TSymbolTable& table, TSymbolValue& variable, long double xMin,
                        long double xMax, QWidget* owner = nullptr);
    ~TExpressionPlotForm() override;

    TFloatEdit* MinEdit() const { return minEdit_; }
    TFloatEdit* MaxEdit() const { return maxEdit_; }
    QPushButton* CopyButton() const { return copyButton_; }
    TPlotPanel* PlotPanel() const { return panel_; }

    // Redraws the buffer: empty while the range is invalid, else the graph once its samples
    // are in (the first slice at once, the rest from the event loop).
    void DoPlot();
    // Evaluates what is left of the samples now and draws.
    void FinishSampling();
    bool Sampling() const { return sliceTimer_.isActive(); }
    // How long one slice of sampling may run before the window handles its events again.
    void SetSliceTime(std::chrono::milliseconds time) { sliceTime_ = time; }
    // The last drawing (Drawn false while there is none).
    const TPlotGraph& Graph() const { return graph_; }
    // The graph on the clipboard as EMF, SVG and PNG.
    void CopyButtonClick();
    // "x; y" at a panel position inside the graph area, else empty.
    QString HintAt(QPoint position) const;

private:
    void SampleSlice();
    void Draw();
    void PlotPanelMouseMove(QPoint position);

    std::string expression_;
    TPlotSampler sampler_;
    TFloatEdit* minEdit_;
    TFloatEdit* maxEdit_;
    QPushButton* copyButton_;
    TPlotPanel* panel_;
    QTimer sliceTimer_;
    std::chrono::milliseconds sliceTime_{20};
    TRect plotRect_;  // the graph area of the sampling in progress or done
    long double xMin_ = 0;
    long double xMax_ = 0;
    TPlotGraph graph_;
};

}  // namespace quillary
