// Find text without a window: what matches, the order of the run, its end and restart, and
// what showing a hit does to the undo history.
#include <gtest/gtest.h>

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "editor/TextSearch.h"
#include "objects/GroupObject.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"

namespace quillary {
namespace {

std::unique_ptr<TBaseObject> Text(const std::string& text) { return TTextObject::CreateText(text); }

// Moves each member into a new group and recalculates its bounds once all are added.
std::unique_ptr<TGroupObject> Group(std::vector<std::unique_ptr<TBaseObject>> members) {
    auto group = std::make_unique<TGroupObject>();
    for (auto& member : members) group->AddMember(std::move(member));
    group->RecalcBounds();
    return group;
}

TEST(TextSearchTest, ObjectsMatchByTheirTextWithoutMarkupAndGroupsByAnyMember) {
    std::vector<std::unique_ptr<TBaseObject>> inner;
    inner.push_back(Text("Hello"));
    std::vector<std::unique_ptr<TBaseObject>> outer;
    outer.push_back(Group(std::move(inner)));
    const auto nested = Group(std::move(outer));
    auto shape = TRectangleObject::CreateStyled(nullptr);
    shape->SetText("Shape text");
    struct Case {
        const char* Name;
        const TBaseObject& Object;
        const char* Find;
        bool MatchCase;
        bool Found;
    };
    const auto hello = Text("HELLO");
    const auto bold = Text("\\bbold\\b");
    const auto plain = TRectangleObject::CreateStyled(nullptr);
    const auto accented = Text("Caf\xe9 \xc9T\xc9");  // Windows-1252
    // The nested group matches through its text two levels down. Markup is removed before
    // matching, so the word in \bbold\b matches but the code \b does not. The accented object
    // holds Windows-1252 bytes while the search text is UTF-8, so matching works on decoded
    // characters. Case folding reaches accented capitals, and an accented letter never equals its
    // plain one.
    const Case cases[] = {
        {"member at depth two", *nested, "ell", false, true},
        {"any case", *hello, "hello", false, true},
        {"case kept", *hello, "hello", true, false},
        {"case kept and equal", *hello, "HELL", true, true},
        {"the word inside codes", *bold, "bold", true, true},
        {"not the code itself", *bold, "\\b", false, false},
        {"a shape's text", *shape, "shape", false, true},
        {"a shape without text", *plain, "a", false, false},
        {"accented letters in any case", *accented, "\u00e9t\u00e9", false, true},
        {"accented letters, case kept", *accented, "\u00e9t\u00e9", true, false},
        {"an accent is no plain letter", *accented, "cafe", false, false},
        {"plain letters beside accented ones", *accented, "CAF", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ObjectHoldsText(c.Object, QString::fromUtf8(c.Find), c.MatchCase), c.Found);
    }
}

// Gives each test an editor document with pages 0, 1 and 2, plus helpers to put objects on any
// page and layer.
class TextSearchRun : public testing::Test {
protected:
    void SetUp() override {
        options_.UndoLevels = 10;
        doc_.New();
        // Pages 1 and 2 are added after page 0, each Reset from page 0.
        for (int i = 1; i < 3; ++i) {
            auto page = std::make_unique<TDiagramPage>();
            page->Reset(&doc_.Document().Page(0));
            doc_.Document().AddPage(std::move(page));
        }
    }
    // Adds empty layers until the index exists: Layer(2, 1) creates layers 0 and 1 on page 2 if
    // absent.
    TDiagramLayer& Layer(int page, int layer = 0) {
        TDiagramPage& p = doc_.Document().Page(page);
        while (p.Count() <= layer) p.AddLayer(std::make_unique<TDiagramLayer>());
        return p.Layer(layer);
    }
    // The reference is taken before ownership moves into the layer, so hits can be compared by
    // address.
    TBaseObject& Add(TDiagramLayer& layer, std::unique_ptr<TBaseObject> object) {
        TBaseObject& added = *object;
        layer.Add(std::move(object));
        return added;
    }

    TEditorOptions options_;
    // options_ is declared first, so it is constructed before doc_ is initialised with it.
    TEditorDocument doc_{options_};
};

TEST_F(TextSearchRun, TheStencilComesFirstThenPagesAndLayersInOrderThenNotFoundAndAFreshStart) {
    TBaseObject& onPage3 = Add(Layer(2, 1), Text("needle three"));
    Add(Layer(0), Text("hay"));
    TBaseObject& onPage1 = Add(Layer(0), Text("a needle"));
    std::vector<std::unique_ptr<TBaseObject>> members;
    members.push_back(Text("grouped needle"));
    TBaseObject& group = Add(Layer(1), Group(std::move(members)));
    // Added last, yet found first: the stencil is searched before any page and reported with layer
    // -1. With case ignored, Needle matches.
    TBaseObject& inStencil = Add(doc_.Document().Stencil(), Text("Needle"));

    // The second argument is the match-case flag.
    TDiagramTextSearch search("needle", false);
    // Expected order: stencil, page 0 layer 0 (hay skipped), page 1 layer 0 with the group itself
    // as the hit, then page 2 layer 1.
    const std::vector<std::tuple<int, int, TBaseObject*>> expected = {
        {0, -1, &inStencil}, {0, 0, &onPage1}, {1, 0, &group}, {2, 1, &onPage3}};
    // The second round shows that after the not-found result, the same search object starts again
    // from the stencil.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [page, layer, object] : expected) {
            const auto hit = search.FindNext(doc_.Document());
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->Page, page);
            EXPECT_EQ(hit->Layer, layer);
            EXPECT_EQ(hit->Object, object);
        }
        EXPECT_FALSE(search.FindNext(doc_.Document()));
        // The end puts the position back at the start: the next press starts over.
        EXPECT_EQ(search.PageIndex, 0);
        EXPECT_EQ(search.LayerIndex, -1);
    }
}

TEST_F(TextSearchRun, APositionBeyondWhatIsLeftEndsTheRunInsteadOfReadingPastIt) {
    Add(Layer(0), Text("needle"));
    Add(Layer(1), Text("needle"));
    TDiagramTextSearch search("needle", true);
    ASSERT_TRUE(search.FindNext(doc_.Document()));
    // The objects and pages after the position go away between two presses.
    search.ObjectIndex = 5;
    search.LayerIndex = 3;
    search.PageIndex = 1;
    while (doc_.Document().Count() > 1) doc_.Document().Delete(doc_.Document().Count() - 1);
    EXPECT_FALSE(search.FindNext(doc_.Document()));
    // A page index past the page count must also end the run.
    search.PageIndex = 7;
    search.LayerIndex = 0;
    EXPECT_FALSE(search.FindNext(doc_.Document()));
}

TEST_F(TextSearchRun, AHitOnTheEditedLayerKeepsItsUndoStepsAndAnotherLayerStartsAfresh) {
    TBaseObject& first = Add(Layer(0), Text("needle 1"));
    doc_.RecordChange("add");
    TBaseObject& second = Add(Layer(0), Text("needle 2"));
    doc_.RecordChange("add");
    // Two recorded changes give two undo steps.
    ASSERT_EQ(doc_.UndoList().UndoCount(), 2);

    TDiagramTextSearch search("needle", false);
    for (TBaseObject* expected : {&first, &second}) {
        const auto hit = search.FindNext(doc_.Document());
        ASSERT_TRUE(hit);
        // Showing a hit on the layer already being edited activates and selects the object, keeps
        // both undo steps, and deselects the previous hit, as checked after the loop.
        ShowFoundObject(doc_, *hit);
        EXPECT_EQ(doc_.ActiveObject(), expected);
        EXPECT_TRUE(expected->Selected);
        EXPECT_EQ(doc_.UndoList().UndoCount(), 2);
    }
    EXPECT_FALSE(first.Selected);

    // Layer(1, 1) creates layers 0 and 1 on page 1. The search has passed page 0, so this object
    // is the next hit.
    TBaseObject& elsewhere = Add(Layer(1, 1), Text("needle 3"));
    const auto hit = search.FindNext(doc_.Document());
    ASSERT_TRUE(hit);
    ShowFoundObject(doc_, *hit);
    EXPECT_EQ(doc_.ActivePage(), 1);
    EXPECT_EQ(doc_.ActiveLayer(), 1);
    EXPECT_EQ(doc_.ActiveObject(), &elsewhere);
    // Moving to another page and layer empties the undo history.
    EXPECT_EQ(doc_.UndoList().UndoCount(), 0);
}

}  // namespace
}  // namespace quillary
