/*
 * Keeps each layer's record as its tag followed by the object list record, and reads undo
 * snapshots and pasted selections in that format at FileVersion. Rubber-band selection works in
 * two passes. The first reads object indices from the hit bitmap in screen pixels. The second maps
 * the rectangle back to document units to catch connectors by their end points.
 */
#include "document/DiagramLayer.h"

#include "document/DrawContext.h"
#include "document/RecordIO.h"
#include "render/HitCanvas.h"

#include <algorithm>

namespace quillary {

std::unique_ptr<TBaseObjectList> TDiagramLayer::CreateEmpty() const {
    return std::make_unique<TDiagramLayer>();
}

void TDiagramLayer::SaveToStream(TBaseStream& stream) const {
    WriteField<std::int32_t>(stream, LayerTag);
    TBaseObjectList::SaveToStream(stream);
}

void TDiagramLayer::LoadVersioned(TBaseStream& stream, int version) {
    LayerTag = ReadField<std::int32_t>(stream);
    ReadObjects(stream, version);
}

void TDiagramLayer::RestoreSnapshot(TBaseStream& snapshot) {
    // Clearing first makes the snapshot replace the objects rather than add to them.
    Clear();
    LoadVersioned(snapshot, FileVersion);
}

void TDiagramLayer::SaveSelection(TBaseStream& stream) const {
    WriteField<std::int32_t>(stream, LayerTag);
    SaveSelectedObjects(stream);
}

void TDiagramLayer::AppendSelection(TBaseStream& stream) {
    TDiagramLayer pasted;
    // Reading into a separate layer means a failure partway leaves this layer untouched. The count
    // check refuses a combined list the format could not store.
    pasted.LoadVersioned(stream, FileVersion);
    CheckStoredCount(std::int64_t(Count()) + pasted.Count(), "objects in one list");
    TakeObjects(pasted, true);
}

TBaseObject* TDiagramLayer::SelectInRect(const TRect& rect, const THitBitmap& hitBitmap,
                                         const TDrawContext& context) {
    TBaseObject* result = nullptr;
    // Clipping to the bitmap keeps Row and row[x] in range. A rectangle wholly outside gives top >
    // bottom or left > right, so no pixel is read.
    const std::int32_t top = std::max(0, rect.Top);
    const std::int32_t bottom = std::min(hitBitmap.Height() - 1, rect.Bottom);
    const std::int32_t left = std::max(0, rect.Left);
    const std::int32_t right = std::min(hitBitmap.Width() - 1, rect.Right);
    bool firstPixel = true;
    std::uint32_t previous = 0;
    for (std::int32_t y = top; y <= bottom; ++y) {
        const std::uint32_t* row = hitBitmap.Row(y);
        for (std::int32_t x = left; x <= right; ++x) {
            // Runs of one colour name the same object; only changes are looked at.
            const std::uint32_t pixel = row[x] & 0xFFFFFF;
            if (!firstPixel && pixel == previous) continue;
            firstPixel = false;
            previous = pixel;
            const THit hit = DecodeHitPixel(pixel);
            // Indices past the current count are skipped, as are empty pixels.
            if (hit.Empty() || hit.Index >= Count()) continue;
            result = &Object(hit.Index);
            result->Selected = true;
        }
    }
    const TRect r = context.UnmapRect(rect);
    auto inside = [&](TPoint p) {
        // This test is half-open in document units, whereas the screen rectangle was inclusive.
        return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
    };
    for (std::int32_t i = 0; i < Count(); ++i) {
        TBaseObject& object = Object(i);
        if (object.IsConnector() && (inside(object.P1) || inside(object.P2)))
            object.Selected = true;
    }
    return result;
}

}  // namespace quillary
