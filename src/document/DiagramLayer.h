#pragma once

#include "document/BaseObjectList.h"

namespace quillary {

class THitBitmap;

// One layer of a page (or the document's stencil): a list of objects with a tag.
class TDiagramLayer : public TBaseObjectList {
public:
    // -1 for every layer the program creates; kept in files, read by nothing else.
    std::int32_t LayerTag = -1;

    std::unique_ptr<TBaseObjectList> CreateEmpty() const override;

    // The layer record: LayerTag, then the object list record.
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    // Undo: the layer's content replaced by a snapshot written with SaveToStream.
    void RestoreSnapshot(TBaseStream& snapshot);

    // A layer record of the selected objects only (clipboard data).
    void SaveSelection(TBaseStream& stream) const;
    // Appends the objects of a layer record, discarding its tag; the appended objects
    // arrive selected, the others keep their flags. A record that fails to read appends
    // nothing.
    void AppendSelection(TBaseStream& stream);

    // Rubber-band selection: selects the objects painted into the hit bitmap inside the
    // screen rectangle (right and bottom inclusive) and the connectors with an end inside
    // it. Returns the last object selected from the bitmap, or none.
    TBaseObject* SelectInRect(const TRect& rect, const THitBitmap& hitBitmap,
                              const TDrawContext& context);
};

}  // namespace quillary
