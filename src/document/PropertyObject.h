#pragma once

#include "document/BaseObject.h"

#include <array>

namespace quillary {

// A bag of property values with the interface of an object: the editor's drawing defaults
// and the common properties of several selected objects being edited at once.
class TPropertyObject : public TBaseObject {
public:
    static constexpr int Capacity = 28;  // properties 0 to 27

    // The stored value when the property is in the bag, else the base behaviour.
    TPropertyValue GetProperty(int n) const override;
    // Stores the value and adds n to the mask; numbers outside 0..27 are ignored.
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override { return Mask_; }
    void ClearProperties();

    std::unique_ptr<TBaseObject> Create() const override;
    std::unique_ptr<TBaseObject> Clone() const override { return nullptr; }
    int ObjectKind() const override { return -1; }

private:
    std::uint32_t Mask_ = 0;
    std::array<TPropertyValue, Capacity> Values_{};
};

}  // namespace quillary
