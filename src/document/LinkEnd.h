#pragma once

#include <cstdint>

namespace quillary {

class TBaseObject;
class TBaseObjectList;
class TBaseStream;

// One end of a connector and what it is attached to. In files an end is the index of the
// object within the same list (int32, -1 when free) and, only when attached, the 16-bit
// index of the link point on that object.
struct TLinkEnd {
    TBaseObject* Object = nullptr;
    std::int32_t ObjectIndex = -1;
    std::int32_t LinkPoint = 0;

    bool Attached() const { return Object != nullptr; }

    void Save(TBaseStream& stream) const;
    // As Save, but the index counts only the selected objects of the list, and an end
    // whose object is not selected is written free.
    void SaveAmongSelected(TBaseStream& stream, const TBaseObjectList& list) const;
    void Load(TBaseStream& stream);

    // After reading into a list that already held `count` objects.
    void Offset(std::int32_t count);
    // Stored index := the object's current position in `list`.
    void UpdateIndex(const TBaseObjectList& list);
    // After reading: the stored index becomes a reference, and `connector` joins the
    // object's links. An index outside the list, a link point the object does not have or
    // the connector itself leave the end free (-1): damaged data never dangles.
    void Resolve(TBaseObject& connector, const TBaseObjectList* list);
    // Leaves the object's links and frees the end.
    void Detach(TBaseObject& connector);
};

}  // namespace quillary
