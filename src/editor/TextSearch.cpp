/*
 * Finds objects whose text contains a search string and steps through a document from one such
 * object to the next. TTextMatcher compares the string with Windows-1252 text. ObjectHoldsText
 * applies it to text objects and, recursively, to group members. TDiagramTextSearch walks the
 * stencil, then each page's layers, and keeps its position in public indices between calls.
 * ShowFoundObject moves the editor to a hit.
 */
#include "editor/TextSearch.h"

#include <algorithm>

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "objects/GroupObject.h"
#include "objects/TextMarkup.h"
#include "objects/TextObject.h"
#include "render/TextCodecQt.h"

namespace quillary {

TTextMatcher::TTextMatcher(const QString& text, bool matchCase) : text_(text), matchCase_(matchCase) {
    // Bytewise comparison needs every character below 0x80; then the text's bytes are the same in
    // Windows-1252.
    for (const QChar c : text) ascii_ = ascii_ && c.unicode() < 0x80;
    if (ascii_) bytes_ = text.toStdString();
}

bool TTextMatcher::Matches(std::string_view cp1252) const {
    if (!ascii_)
        return Cp1252ToQString(cp1252).contains(text_, matchCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (matchCase_) return cp1252.find(bytes_) != std::string_view::npos;
    // Only A to Z are folded; bytes of 0x80 and above must match exactly.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    return std::search(cp1252.begin(), cp1252.end(), bytes_.begin(), bytes_.end(), [&](char a, char b) {
               return lower(static_cast<unsigned char>(a)) == lower(static_cast<unsigned char>(b));
           }) != cp1252.end();
}

bool ObjectHoldsText(const TBaseObject& object, const TTextMatcher& text) {
    if (const auto* group = dynamic_cast<const TGroupObject*>(&object)) {
        const TBaseObjectList& members = group->MemberList();
        for (std::int32_t i = 0; i < members.Count(); ++i)
            if (ObjectHoldsText(members.Object(i), text)) return true;
        return false;
    }
    const auto* textObject = dynamic_cast<const TTextObject*>(&object);
    // Empty texts never match. Markup codes are removed before comparing.
    return textObject && !textObject->Text.empty() && text.Matches(StripMarkup(textObject->Text));
}

bool ObjectHoldsText(const TBaseObject& object, const QString& text, bool matchCase) {
    return ObjectHoldsText(object, TTextMatcher(text, matchCase));
}

std::optional<TDiagramTextSearch::THit> TDiagramTextSearch::FindNext(const TDiagramContainer& document) {
    auto search = [&](const TDiagramLayer& layer) -> TBaseObject* {
        ObjectIndex = std::max(ObjectIndex, 0);
        while (ObjectIndex < layer.Count()) {
            // The index moves past the object before the test, so a hit at index 4 leaves
            // ObjectIndex at 5 and the next call goes on from there.
            TBaseObject& object = layer.Object(ObjectIndex++);
            if (ObjectHoldsText(object, matcher_)) return &object;
        }
        return nullptr;
    };
    if (LayerIndex < 0) {
        // A stencil hit reports layer -1 together with whatever PageIndex holds.
        if (TBaseObject* hit = search(document.Stencil())) return THit{PageIndex, -1, hit};
        LayerIndex = 0;
        ObjectIndex = 0;
    }
    for (PageIndex = std::max(PageIndex, 0); PageIndex < document.Count(); ++PageIndex, LayerIndex = 0, ObjectIndex = 0) {
        const TDiagramPage& page = document.Page(PageIndex);
        for (; LayerIndex < page.Count(); ++LayerIndex, ObjectIndex = 0)
            if (TBaseObject* hit = search(page.Layer(LayerIndex))) return THit{PageIndex, LayerIndex, hit};
    }
    // At the end of the document the position goes back to the stencil, so the next call starts a
    // new run.
    PageIndex = 0;
    LayerIndex = -1;
    ObjectIndex = 0;
    return std::nullopt;
}

void ShowFoundObject(TEditorDocument& doc, const TDiagramTextSearch::THit& hit) {
    // A stencil hit leaves the active page as it is.
    if (hit.Layer >= 0) doc.SetActivePage(hit.Page);
    // Entering a layer starts its history afresh; staying on it must not throw steps away.
    if (doc.ActiveLayer() != hit.Layer) doc.SetActiveLayer(hit.Layer);
    doc.ClearSelection();
    doc.SetActiveObject(hit.Object);
}

}  // namespace quillary
