#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace quillary {

class TBaseObject;
class TDiagramContainer;
class TEditorDocument;

// The search text compared with texts of the document (Windows-1252). A text of ASCII
// characters is compared bytewise, as no other character of that code page folds to an
// ASCII one; others through QString's case folding.
class TTextMatcher {
public:
    TTextMatcher(const QString& text, bool matchCase);
    bool Matches(std::string_view cp1252) const;

private:
    QString text_;
    bool matchCase_;
    bool ascii_ = true;
    std::string bytes_;
};

// Whether an object holds the text: a text object (any object with text) by its text without
// markup, a group by any member at any depth; other objects never.
bool ObjectHoldsText(const TBaseObject& object, const TTextMatcher& text);
bool ObjectHoldsText(const TBaseObject& object, const QString& text, bool matchCase);

// One run of Find text through a document: the stencil first, then page by page and layer
// by layer. The position stays after a hit, so the next call goes on after it.
class TDiagramTextSearch {
public:
    struct THit {
        std::int32_t Page;
        std::int32_t Layer;  // -1: the stencil
        TBaseObject* Object;  // the top-level object that holds the text
    };

    TDiagramTextSearch(QString text, bool matchCase)
        : text_(std::move(text)), matchCase_(matchCase), matcher_(text_, matchCase) {}

    const QString& Text() const { return text_; }
    bool MatchCase() const { return matchCase_; }

    // The next hit, or none at the end of the document (the position is then back at the
    // start). Every index is checked against the document as it now is, so pages, layers
    // or objects removed since the last call end the run early instead of reaching past.
    std::optional<THit> FindNext(const TDiagramContainer& document);

    std::int32_t PageIndex = 0;
    std::int32_t LayerIndex = -1;  // -1: the stencil, searched first
    std::int32_t ObjectIndex = 0;

private:
    QString text_;
    bool matchCase_;
    TTextMatcher matcher_;
};

// Shows a hit for editing: its page and layer, the object selected. A hit on the layer
// already edited keeps that layer's undo history.
void ShowFoundObject(TEditorDocument& doc, const TDiagramTextSearch::THit& hit);

}  // namespace quillary
