// The editor's drawing area and undo at scale: a page of 50,000 rectangles with text, seen
// at 100 % through a 1920 x 1080 area that shows about 2,000 of them. Each figure has an
// anchor doing the same drawing work on just the objects in view.
#include "document/DiagramContainer.h"
#include "editor/DrawingArea.h"
#include "editor/MainForm.h"
#include "editor/ObjectTree.h"
#include "editor/TextSearch.h"
#include "foundation/MemStream.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "render/HitCanvas.h"
#include "render/QImageCanvas.h"
#include "services/Application.h"

#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace quillary {
namespace {

constexpr std::int32_t Mm = 2520;
constexpr int Columns = 250, Rows = 200;  // 50,000 objects
constexpr std::int32_t CellW = 10 * Mm, CellH = 7 * Mm;
constexpr int AreaWidth = 1920, AreaHeight = 1080;

std::unique_ptr<TRectangleObject> Box(int i) {
    auto rect = TRectangleObject::CreateStyled(nullptr);
    const std::int32_t x = (i % Columns) * CellW, y = (i / Columns) * CellH;
    rect->P1 = {x + Mm, y + Mm};
    rect->P2 = {x + CellW - Mm, y + CellH - Mm};
    rect->SetText("Box " + std::to_string(i));
    return rect;
}

// The page, or only the boxes a 1920 x 1080 area shows at its top left (the anchor).
}  // namespace

void FillPage(TDiagramContainer& document, bool visibleOnly) {
    document.New();
    TDiagramPage& page = document.Page(0);
    page.Width = Columns * CellW;
    page.Height = Rows * CellH;
    const double scale = 96.0 / 64008;
    for (int i = 0; i < Columns * Rows; ++i) {
        const bool inView = (i % Columns) * CellW * scale < AreaWidth && (i / Columns) * CellH * scale < AreaHeight;
        if (!visibleOnly || inView) page.Layer(0).Add(Box(i));
    }
}

namespace {

// The real window with the area sized to 1920 x 1080 device pixels.
struct TEditorFixture {
    std::unique_ptr<TMainForm> Form;
    explicit TEditorFixture(bool visibleOnly) {
        Form = std::make_unique<TMainForm>();
        Form->show();
        QApplication::processEvents();
        FillPage(Form->EditorDocument().Document(), visibleOnly);
        // Shown afresh, as after opening the document.
        Form->EditorDocument().ResetState();
        Form->ResetView();
        for (int i = 0; i < 2; ++i) {
            Form->resize(Form->size() + QSize(AreaWidth, AreaHeight) - Form->View().DrawingArea()->size());
            QApplication::processEvents();
        }
        Form->View().HorzScrollBar()->setValue(0);
        Form->View().VertScrollBar()->setValue(0);
        Form->View().Flush();
    }
    ~TEditorFixture() { Form->EditorDocument().SetModifiedCount(0); }
};

void FullRepaint(benchmark::State& state) {
    TEditorFixture fixture(state.range(0) != 0);
    for (auto _ : state) {
        fixture.Form->View().Invalidate();
        fixture.Form->View().Flush();
    }
    const QSize size = fixture.Form->View().AreaDeviceSize();
    state.SetLabel(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                   (state.range(0) ? " anchor: only the objects in view" : " 50,000 objects"));
}
BENCHMARK(FullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ScrollStep(benchmark::State& state) {
    TEditorFixture fixture(state.range(0) != 0);
    QScrollBar* bar = fixture.Form->View().VertScrollBar();
    int step = 16;
    for (auto _ : state) {
        if (bar->value() + step > 600 || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        fixture.Form->View().Flush();
    }
    state.SetLabel(state.range(0) ? "anchor: only the objects in view" : "50,000 objects");
}
BENCHMARK(ScrollStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void UndoSnapshotAndStep(benchmark::State& state) {
    TEditorFixture fixture(false);
    TMainForm& form = *fixture.Form;
    const bool undo = state.range(0) != 0;
    for (auto _ : state) {
        if (undo) {
            state.PauseTiming();
            form.EditorDocument().RecordChange("move");
            state.ResumeTiming();
            form.EditorDocument().Undo();
        } else {
            form.EditorDocument().PushUndoSnapshot();
            state.PauseTiming();
            form.EditorDocument().ClearUndo();
            state.ResumeTiming();
        }
    }
    state.SetLabel(undo ? "undo: restore 50,000 objects" : "snapshot of 50,000 objects");
}
BENCHMARK(UndoSnapshotAndStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Dragging box 0 with 50 connectors attached to it: one mouse move and the repainted frame.
// Anchor: the same drag and repaint on the page of only the objects in view.
void DragWithConnectors(benchmark::State& state) {
    TEditorFixture fixture(state.range(0) != 0);
    TMainForm& form = *fixture.Form;
    TDiagramLayer& layer = form.EditorDocument().GetActiveLayer();
    TBaseObject& target = layer.Object(0);
    for (int k = 1; k <= 50; ++k) {
        auto line = TConnectorObject::CreateStyled(nullptr);
        TConnectorObject& connector = *line;
        layer.Add(std::move(line));
        connector.AttachEnd(1, layer.Object(k), 0);
        connector.AttachEnd(2, target, 0);
    }
    form.View().Invalidate();
    form.View().Flush();
    const TPoint centre = form.View().Context().MapPoint(target.LinkPointPosition(0));
    const QPoint start(centre.X, centre.Y);
    form.Tools().MousePressed(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, start);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 8;
        form.Tools().MouseMoved(Qt::LeftButton, Qt::AltModifier, start + QPoint(step * 5, step * 3));
        form.View().Flush();
    }
    form.Tools().MouseReleased(Qt::LeftButton, Qt::NoButton, Qt::NoModifier, start);
    state.SetLabel(state.range(0) ? "anchor: only the objects in view" : "50,000 objects, 50 connectors follow");
}
BENCHMARK(DragWithConnectors)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A rubber band over 100 x 50 boxes at 50 %: press, move, release, repaint; again over the
// same selection (0) or over none (2, the selection cleared and repainted untimed). Anchor
// (1): a full repaint alone.
void BandSelect(benchmark::State& state) {
    TEditorFixture fixture(false);
    TMainForm& form = *fixture.Form;
    form.ZoomBox()->setEditText("50");
    form.ApplyZoomBox();
    form.View().HorzScrollBar()->setValue(0);
    form.View().VertScrollBar()->setValue(0);
    form.View().Flush();
    const TPoint corner = form.View().Context().MapPoint({100 * CellW - Mm / 2, 50 * CellH - Mm / 2});
    const bool band = state.range(0) != 1, fresh = state.range(0) == 2;
    std::int32_t selected = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            form.EditorDocument().GetActiveLayer().ClearSelection();
            form.EditorDocument().SetActiveObject(nullptr);
            form.View().Invalidate();
            form.View().Flush();
            state.ResumeTiming();
        }
        if (band) {
            form.Tools().MousePressed(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, {1, 1});
            form.Tools().MouseMoved(Qt::LeftButton, Qt::NoModifier, {corner.X, corner.Y});
            form.Tools().MouseReleased(Qt::LeftButton, Qt::NoButton, Qt::NoModifier, {corner.X, corner.Y});
        } else {
            form.View().Invalidate();
        }
        form.View().Flush();
    }
    selected = form.EditorDocument().GetActiveLayer().SelectedCount();
    state.SetLabel(!band ? "anchor: repaint alone"
                         : std::to_string(selected) + " objects selected" + (fresh ? " from none" : " again"));
}
BENCHMARK(BandSelect)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The object tree of the 50,000 boxes rebuilt (as after every change that refreshes it).
// Anchor (1): a plain tree widget filled with 50,000 nodes of the same captions.
void ObjectTreeRebuild(benchmark::State& state) {
    TEditorDocument doc(TEditorOptions{});
    doc.New();
    FillPage(doc.Document(), false);
    doc.ResetState();
    const bool anchor = state.range(0) != 0;
    TObjectTree tree(doc, nullptr);
    QTreeWidget plain;
    tree.resize(130, 600);
    plain.resize(130, 600);
    tree.SetShown(!anchor);
    for (auto _ : state) {
        if (anchor) {
            plain.clear();
            QList<QTreeWidgetItem*> nodes;
            const TDiagramLayer& layer = doc.GetActiveLayer();
            for (std::int32_t i = layer.Count(); i-- > 0;)
                nodes << new QTreeWidgetItem(QStringList(QString::fromStdString(layer.Object(i).Name)));
            plain.addTopLevelItems(nodes);
        } else {
            tree.RefreshTree();
        }
    }
    state.SetLabel(anchor ? "anchor: plain tree widget, 50,000 nodes" : "object tree of 50,000 objects");
}
BENCHMARK(ObjectTreeRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Find next over 100 pages of 1,000 texts each, the only hit on the last page's last text:
// the whole document is searched for one press. Anchor (1): std::string::find of the word
// in the raw texts of the same objects.
void FindNextAcrossDocument(benchmark::State& state) {
    TDiagramContainer document;
    document.New();
    for (int p = 0; p < 100; ++p) {
        if (p > 0) {
            auto page = std::make_unique<TDiagramPage>();
            page->Reset(&document.Page(0));
            document.AddPage(std::move(page));
        }
        TDiagramLayer& layer = document.Page(p).Layer(0);
        for (int i = 0; i < 1000; ++i) {
            const bool last = p == 99 && i == 999;
            layer.Add(TTextObject::CreateText("\\bItem\\b " + std::to_string(p * 1000 + i) +
                                              (last ? " Needle" : " of the diagram")));
        }
    }
    const bool anchor = state.range(0) != 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        if (anchor) {
            for (std::int32_t p = 0; p < document.Count(); ++p) {
                const TDiagramLayer& layer = document.Page(p).Layer(0);
                for (std::int32_t i = 0; i < layer.Count(); ++i)
                    hits += static_cast<const TTextObject&>(layer.Object(i)).Text.find("needle") != std::string::npos;
            }
        } else {
            TDiagramTextSearch search("needle", false);
            hits += search.FindNext(document).has_value();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetLabel(anchor ? "anchor: raw find in 100,000 texts" : "100 pages, 100,000 texts, any case");
}
BENCHMARK(FindNextAcrossDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The status bar's page pop-up opened after the pages changed (items made again) on a
// document of 10,000 pages; anchor (1): the same on 10 pages.
void PageMenuOfManyPages(benchmark::State& state) {
    TMainForm form;
    form.show();
    QApplication::processEvents();
    TEditorDocument& doc = form.EditorDocument();
    const int pages = state.range(0) ? 10 : 10000;
    while (doc.Document().Count() < pages) {
        auto page = std::make_unique<TDiagramPage>();
        page->Reset(&doc.Document().Page(0));
        doc.Document().AddPage(std::move(page));
    }
    doc.ResetState();
    QMenu* menu = form.PageMenu();
    for (auto _ : state) {
        state.PauseTiming();
        doc.MovePage(1, 1);  // counts as a change of the pages
        state.ResumeTiming();
        menu->popup({0, 0});
        menu->close();
    }
    state.SetLabel(std::to_string(menu->actions().size()) + " items" + (state.range(0) ? " (anchor)" : ""));
}
BENCHMARK(PageMenuOfManyPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Anchor of the snapshot: copying a buffer of the snapshot's size.
void CopySnapshotBytes(benchmark::State& state) {
    TDiagramContainer document;
    FillPage(document, false);
    TMemStream snapshot;
    document.Page(0).Layer(0).SaveToStream(snapshot);
    std::vector<char> bytes(size_t(snapshot.Size())), copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(CopySnapshotBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) {
    // The document of the start-up benchmark: 10,000 of the boxes.
    if (argc == 3 && std::string(argv[1]) == "--write-startup-document") {
        quillary::TDiagramContainer document;
        quillary::FillPage(document, false);
        quillary::TDiagramLayer& layer = document.Page(0).Layer(0);
        while (layer.Count() > 10000) layer.Delete(layer.Count() - 1);
        document.SaveToFile(argv[2]);
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_STATE_HOME", "/tmp/quillary-bench-state");
    qputenv("XDG_RUNTIME_DIR", "/tmp/quillary-bench-run");
    quillary::TQuillaryApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
