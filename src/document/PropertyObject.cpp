/*
 * Stores up to 28 property values, with a mask bit for each one set; reads of unset properties
 * fall through to TBaseObject.
 */
#include "document/PropertyObject.h"

namespace quillary {

TPropertyValue TPropertyObject::GetProperty(int n) const {
    if (n >= 0 && n < Capacity && (Mask_ & PropertyBit(n))) return Values_[n];
    return TBaseObject::GetProperty(n);
}

void TPropertyObject::SetProperty(int n, const TPropertyValue& value) {
    if (n < 0 || n >= Capacity) return;
    Mask_ |= PropertyBit(n);
    Values_[n] = value;
}

void TPropertyObject::ClearProperties() {
    Mask_ = 0;
    // Resetting every slot also releases any shared bitmaps and metafiles the bag held.
    Values_.fill({});
}

std::unique_ptr<TBaseObject> TPropertyObject::Create() const {
    return std::make_unique<TPropertyObject>();
}

}  // namespace quillary
