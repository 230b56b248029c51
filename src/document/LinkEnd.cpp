/*
 * Writes, reads and re-links the ends of connectors. Save writes an object index and, for an
 * attached end, a link point. Load restores only the index. Offset shifts that index when records
 * are appended to a list that already holds objects. Resolve then turns the index into a pointer
 * and adds the connector to the target's links, and Detach removes it again.
 */
#include "document/LinkEnd.h"

#include "document/BaseObjectList.h"
#include "document/RecordIO.h"

#include <algorithm>
#include <climits>

namespace quillary {

namespace {

void WriteEnd(TBaseStream& stream, std::int32_t index, std::int32_t linkPoint) {
    WriteField<std::int32_t>(stream, index);
    // The link point is written only when the index is not -1, and Load reads it under the same
    // test, so the two must change together.
    if (index != -1) WriteField<std::uint16_t>(stream, std::uint16_t(linkPoint));
}

}  // namespace

void TLinkEnd::Save(TBaseStream& stream) const { WriteEnd(stream, ObjectIndex, LinkPoint); }

void TLinkEnd::SaveAmongSelected(TBaseStream& stream, const TBaseObjectList& list) const {
    const std::int32_t index = Object ? list.SelectedIndexOf(Object) : -1;
    WriteEnd(stream, index, LinkPoint);
}

void TLinkEnd::Load(TBaseStream& stream) {
    Object = nullptr;
    ObjectIndex = ReadField<std::int32_t>(stream);
    LinkPoint = ObjectIndex != -1 ? ReadField<std::uint16_t>(stream) : 0;
}

void TLinkEnd::Offset(std::int32_t count) {
    // Only non-negative indices move, and the sum saturates at INT32_MAX: index 3 read into a list
    // already holding 10 objects becomes 13.
    if (ObjectIndex >= 0) ObjectIndex = std::int32_t(std::min<std::int64_t>(
                              std::int64_t(ObjectIndex) + count, INT32_MAX));
}

void TLinkEnd::UpdateIndex(const TBaseObjectList& list) {
    if (Object) ObjectIndex = list.IndexOf(Object);
}

void TLinkEnd::Resolve(TBaseObject& connector, const TBaseObjectList* list) {
    if (ObjectIndex < 0) {
        ObjectIndex = -1;
        return;
    }
    // A reference from before the read is replaced, and must not stay among the old
    // object's links, or that object would later call a freed connector.
    if (Object) Object->RemoveLink(connector);
    // The end is cleared before any check below can fail, so each failing path leaves the end free
    // with no pointer kept.
    Object = nullptr;
    if (!list || ObjectIndex >= list->Count()) {
        ObjectIndex = -1;
        return;
    }
    TBaseObject& target = list->Object(ObjectIndex);
    if (&target == &connector || LinkPoint < 0 ||
        std::size_t(LinkPoint) >= target.LinkPoints.size()) {
        ObjectIndex = -1;
        return;
    }
    Object = &target;
    target.AddLink(connector);
}

void TLinkEnd::Detach(TBaseObject& connector) {
    if (Object) Object->RemoveLink(connector);
    Object = nullptr;
    ObjectIndex = -1;
}

}  // namespace quillary
