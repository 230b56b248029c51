#pragma once

#include "render/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quillary {

class TLinearBitmap;

// Bytes of an enhanced metafile as stored in documents, shared between the objects and
// property bags that hold the same picture.
using TMetafileBytes = std::vector<std::uint8_t>;

using TLinkPointArray = std::vector<TFloatPoint>;

// The value of one numbered property. Every form owns or shares what it holds, so a value
// read from one object stays valid after that object is gone (property bags outlive the
// objects they were filled from).
class TPropertyValue {
public:
    TPropertyValue() = default;
    TPropertyValue(std::int32_t v) : Value_(v) {}
    TPropertyValue(float v) : Value_(v) {}
    TPropertyValue(std::string v) : Value_(std::move(v)) {}
    TPropertyValue(const char* v) : Value_(std::string(v)) {}
    TPropertyValue(const TRect& v) : Value_(v) {}
    TPropertyValue(TLinkPointArray v) : Value_(std::move(v)) {}
    TPropertyValue(std::shared_ptr<const TLinearBitmap> v) : Value_(std::move(v)) {}
    TPropertyValue(std::shared_ptr<const TMetafileBytes> v) : Value_(std::move(v)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(Value_); }

    // Each accessor fails with "Invalid property value" when the value has another form.
    std::int32_t AsInt() const { return Get<std::int32_t>(); }
    float AsFloat() const { return Get<float>(); }
    const std::string& AsString() const { return Get<std::string>(); }
    const TRect& AsRect() const { return Get<TRect>(); }
    const TLinkPointArray& AsLinkPoints() const { return Get<TLinkPointArray>(); }
    const std::shared_ptr<const TLinearBitmap>& AsBitmap() const {
        return Get<std::shared_ptr<const TLinearBitmap>>();
    }
    const std::shared_ptr<const TMetafileBytes>& AsMetafile() const {
        return Get<std::shared_ptr<const TMetafileBytes>>();
    }

    // Calls f with the held value (std::monostate when empty).
    template <class F>
    decltype(auto) Visit(F&& f) const {
        return std::visit(std::forward<F>(f), Value_);
    }

    bool operator==(const TPropertyValue& other) const = default;

private:
    template <class T>
    const T& Get() const {
        if (const T* p = std::get_if<T>(&Value_)) return *p;
        ThrowWrongForm();
    }
    [[noreturn]] static void ThrowWrongForm();

    std::variant<std::monostate, std::int32_t, float, std::string, TRect, TLinkPointArray,
                 std::shared_ptr<const TLinearBitmap>, std::shared_ptr<const TMetafileBytes>>
        Value_;
};

}  // namespace quillary
