#include "editor/TextSearch.h"

#include <algorithm>

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "objects/GroupObject.h"
#include "objects/TextMarkup.h"
#include "objects/TextObject.h"
#include "render/TextCodecQt.h"

namespace quillary {

bool ObjectHoldsText(const TBaseObject& object, const QString& text, bool matchCase) {
    if (const auto* group = dynamic_cast<const TGroupObject*>(&object)) {
        const TBaseObjectList& members = group->MemberList();
        for (std::int32_t i = 0; i < members.Count(); ++i)
            if (ObjectHoldsText(members.Object(i), text, matchCase)) return true;
        return false;
    }
    const auto* textObject = dynamic_cast<const TTextObject*>(&object);
    if (!textObject || textObject->Text.empty()) return false;
    return Cp1252ToQString(StripMarkup(textObject->Text))
        .contains(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

std::optional<TDiagramTextSearch::THit> TDiagramTextSearch::FindNext(const TDiagramContainer& document) {
    auto search = [&](const TDiagramLayer& layer) -> TBaseObject* {
        ObjectIndex = std::max(ObjectIndex, 0);
        while (ObjectIndex < layer.Count()) {
            TBaseObject& object = layer.Object(ObjectIndex++);
            if (ObjectHoldsText(object, text_, matchCase_)) return &object;
        }
        return nullptr;
    };
    if (LayerIndex < 0) {
        if (TBaseObject* hit = search(document.Stencil())) return THit{PageIndex, -1, hit};
        LayerIndex = 0;
        ObjectIndex = 0;
    }
    for (PageIndex = std::max(PageIndex, 0); PageIndex < document.Count(); ++PageIndex, LayerIndex = 0, ObjectIndex = 0) {
        const TDiagramPage& page = document.Page(PageIndex);
        for (; LayerIndex < page.Count(); ++LayerIndex, ObjectIndex = 0)
            if (TBaseObject* hit = search(page.Layer(LayerIndex))) return THit{PageIndex, LayerIndex, hit};
    }
    PageIndex = 0;
    LayerIndex = -1;
    ObjectIndex = 0;
    return std::nullopt;
}

void ShowFoundObject(TEditorDocument& doc, const TDiagramTextSearch::THit& hit) {
    if (hit.Layer >= 0) doc.SetActivePage(hit.Page);
    // Entering a layer starts its history afresh; staying on it must not throw steps away.
    if (doc.ActiveLayer() != hit.Layer) doc.SetActiveLayer(hit.Layer);
    doc.ClearSelection();
    doc.SetActiveObject(hit.Object);
}

}  // namespace quillary
