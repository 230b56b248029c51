// The slide show on A4 pages of 5,000 mixed objects each, fitted to a 1920 x 1080
// screen: the first frame, the pre-render of the next slide (off the GUI thread) and the
// time that pre-render holds the GUI thread, beside a plain render of the same page at the
// same size as the anchor. `slideshow_bench --first-frame FILE` loads FILE and renders its
// first slide, for timing whole processes; `--write-doc FILE` writes the sample document.
#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "editor/SlideShow.h"
#include "foundation/MemStream.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "output/PageRender.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace quillary {
namespace {

constexpr std::int32_t Mm = 2520;
constexpr TSize Screen{1920, 1080};

std::unique_ptr<TBaseObject> MakeObject(int i) {
    std::unique_ptr<TTextObject> object;
    switch (i % 5) {
    case 0: object = TRectangleObject::CreateStyled(nullptr); break;
    case 1: object = TEllipseObject::CreateStyled(nullptr); break;
    case 2: object = TFlowchartObject::CreateFlowchart(i % 2 ? flRounded2 : flSlantRight); break;
    case 3: object = TTextObject::CreateStyled(nullptr); break;
    default: {
        auto polygon = TPolygonObject::CreateStyled(nullptr);
        polygon->LinkPoints = {{0.5, 0}, {1, 0.4}, {0.8, 1}, {0.2, 1}, {0, 0.4}};
        object = std::move(polygon);
    }
    }
    // 50 x 100 cells of 4 x 2.8 mm on the page.
    const std::int32_t x = 5 * Mm + (i % 50) * 4 * Mm, y = 8 * Mm + (i / 50) * 28 * Mm / 10;
    object->P1 = {x, y};
    object->P2 = {x + 3 * Mm, y + 2 * Mm};
    object->Text = "Step " + std::to_string(i);
    return object;
}

// Three pages; the first one's first object links to the third.
std::unique_ptr<TDiagramContainer> MakeDocument() {
    auto document = std::make_unique<TDiagramContainer>();
    document->New();
    document->ObjectShadows = true;
    for (int p = 0; p < 3; ++p) {
        if (p > 0) document->AddPage(std::make_unique<TDiagramPage>());
        TDiagramPage& page = document->Page(p);
        if (page.Count() == 0) page.AddLayer(std::make_unique<TDiagramLayer>());
        auto link = TRectangleObject::CreateStyled(nullptr);
        link->P1 = {5 * Mm, 1 * Mm};
        link->P2 = {60 * Mm, 7 * Mm};
        link->Text = "Page " + std::to_string(p + 1) + (p == 0 ? ": on to page 3\\A3" : "");
        page.Layer(0).Add(std::move(link));
        for (int i = 1; i < 5000; ++i) page.Layer(0).Add(MakeObject(i + p));
    }
    return document;
}

TDiagramContainer& Sample() {
    static const auto document = MakeDocument();
    return *document;
}

class NoTimer : public TSlideTimer {
public:
    void Start() override {}
    void Stop() override {}
};

// The anchor: the same page, same size, drawn once without smooth edges.
void BM_PlainRenderAnchor(benchmark::State& state) {
    TDiagramContainer& document = Sample();
    const TDiagramPage& page = document.Page(0);
    const TSize size = TDocumentSlides::SlideSize({page.Width, page.Height}, Screen);
    TDrawContext context;
    context.ScaleX = context.ScaleY = TDocumentSlides::FitScale({page.Width, page.Height}, Screen);
    context.Container = &document;
    for (auto _ : state) {
        auto slide = TFastBitmap::CreateFilled(size.cx, clWhite, 32, size.cy);
        RenderPage(page, *slide, context, clWhite, false);
        benchmark::DoNotOptimize(slide->FirstRow());
    }
    state.counters["pixels"] = double(size.cx) * size.cy;
}

void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        TDocumentSlides slides(Sample(), nullptr, true);
        NoTimer timer;
        TSlideShow show(slides, timer, {}, 0);
        show.SetScreen(Screen);
        benchmark::DoNotOptimize(show.CurrentSlide());
    }
}

// From the timer's tick to the next slide in its slot; the renderer's private copy of the
// document already made (the first tick also makes it: BM_PrerenderCopy).
void BM_PrerenderNext(benchmark::State& state) {
    TDocumentSlides slides(Sample(), nullptr, true);
    slides.Render(1, {16, 16}, true);
    for (auto _ : state) {
        NoTimer timer;
        TSlideShow show(slides, timer, {}, 0);
        show.SetScreen(Screen);
        state.PauseTiming();
        show.CurrentSlide();
        state.ResumeTiming();
        show.TimerFired();
        show.FinishPrerender();
        if (!show.HasSlide(1)) state.SkipWithError("no slide rendered ahead");
    }
}

// The private copy the first background render makes.
void BM_PrerenderCopy(benchmark::State& state) {
    for (auto _ : state) {
        TMemStream bytes;
        Sample().SaveBody(bytes);
        bytes.SetPosition(0);
        TDiagramContainer copy;
        copy.LoadBody(bytes, FileVersion);
        benchmark::DoNotOptimize(copy.Count());
    }
}

// What the GUI thread spends in the timer's tick while the next slide renders elsewhere:
// the time input waits at most when it arrives then.
void BM_PrerenderHoldsGuiThread(benchmark::State& state) {
    TDocumentSlides slides(Sample(), nullptr, true);
    slides.Render(1, {16, 16}, true);
    for (auto _ : state) {
        NoTimer timer;
        TSlideShow show(slides, timer, {}, 0);
        show.SetScreen(Screen);
        show.CurrentSlide();
        const auto start = std::chrono::steady_clock::now();
        show.TimerFired();
        const auto held = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(held).count());
        show.FinishPrerender();
    }
}

BENCHMARK(BM_PlainRenderAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrerenderNext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PrerenderCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrerenderHoldsGuiThread)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            wall[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> wall, cpu;
};

// CPU time where the work stays on the calling thread (steadier on a shared machine),
// wall time where it does not.
void PrintRatio(const std::map<std::string, double>& times, const char* kind, const char* work,
                const char* anchor) {
    const auto a = times.find(work), b = times.find(anchor);
    if (a == times.end() || b == times.end()) return;
    std::printf("%-28s %9.2f ms  vs %-22s %9.2f ms  ratio %.2f (%s)\n", work, a->second, anchor, b->second,
                a->second / b->second, kind);
}

// Whole-process figure: load, then the first slide.
int FirstFrame(const char* path) {
    TDiagramContainer document;
    document.LoadFromFile(path);
    TDocumentSlides slides(document, nullptr, true);
    NoTimer timer;
    TSlideShow show(slides, timer, {}, 0);
    show.SetScreen(Screen);
    return show.CurrentSlide() ? 0 : 1;
}

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) {
    using namespace quillary;
    QGuiApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-doc") == 0) {
        Sample().SaveToFile(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--first-frame") == 0) return FirstFrame(argv[2]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nwork beside its anchor in this run:\n");
    PrintRatio(reporter.cpu, "CPU time", "BM_FirstFrame", "BM_PlainRenderAnchor");
    PrintRatio(reporter.wall, "wall time", "BM_FirstFrame", "BM_PlainRenderAnchor");
    PrintRatio(reporter.wall, "wall time", "BM_PrerenderNext/iterations:5/real_time", "BM_PlainRenderAnchor");
    benchmark::Shutdown();
    return 0;
}
