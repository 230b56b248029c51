// Setup shared by the benchmarks that paint diagram pages.
#pragma once

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "render/HitCanvas.h"
#include "render/QImageCanvas.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace quillary::bench {

constexpr double ScreenScale = 96.0 / 64008;  // 100 % on a 96 dpi screen

// A back buffer and a hit bitmap as the drawing area keeps them, with an edit-mode context.
struct TEditScreen {
    TEditScreen(int width, int height) : Image(width, height, QImage::Format_RGB32), Hit(width, height) {
        Context.ScaleX = Context.ScaleY = ScreenScale;
        Context.Mode = dmEdit;
        Context.HitCanvas = &Hit.Canvas();
    }
    // One repaint: both buffers cleared, then draw(canvas) on the back buffer.
    template <typename DrawFn>
    void Paint(DrawFn&& draw) {
        Image.fill(Qt::white);
        Hit.Clear();
        TQImageCanvas canvas(Image);
        draw(canvas);
        benchmark::ClobberMemory();
    }
    QImage Image;
    THitBitmap Hit;
    TDrawContext Context;
};

// A new document of one page of the given size, text in Arial 6.
inline std::unique_ptr<TDiagramContainer> MakeDocument(std::int32_t width, std::int32_t height) {
    auto document = std::make_unique<TDiagramContainer>();
    document->New();
    document->FontName = "Arial";
    document->FontSize = 6;
    document->Page(0).Width = width;
    document->Page(0).Height = height;
    return document;
}

// Repaints the first page at 100 % on every iteration, as the drawing area draws it.
inline void PaintFirstPage(benchmark::State& state, TDiagramContainer& document) {
    const TDiagramPage& page = document.Page(0);
    TFont font;
    font.Name = document.FontName;
    font.SetSize(document.FontSize);
    TEditScreen screen(int(page.Width * ScreenScale) + 1, int(page.Height * ScreenScale) + 1);
    screen.Context.DefaultFont = &font;
    screen.Context.Container = &document;
    for (auto _ : state) screen.Paint([&](TQImageCanvas& canvas) { page.DrawLayers(canvas, screen.Context); });
}

// The main of a benchmark that paints: an offscreen GUI application around the run.
inline int RunGuiBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quillary::bench
