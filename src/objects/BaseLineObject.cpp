/*
 * Adds an outline colour and width to the text object. The two values join the property set, widen
 * the reported bounds, are stored after the text object's fields in records, and set the separator
 * pen for markup. The default constructor delegates to the link-point constructor with the points
 * (0,0) and (1,1).
 */
#include "objects/BaseLineObject.h"

#include "document/DrawContext.h"
#include "document/RecordIO.h"
#include "foundation/Rounding.h"

namespace quillary {

TBaseLineObject::TBaseLineObject() : TBaseLineObject({{0, 0}, {1, 1}}) {}

TBaseLineObject::TBaseLineObject(std::initializer_list<TFloatPoint> linkPoints) {
    LinkPoints = linkPoints;
}

std::uint32_t TBaseLineObject::PropertyMask() const {
    return TTextObject::PropertyMask() | PropertyBit(piLineWidth) | PropertyBit(piLineColor);
}

TPropertyValue TBaseLineObject::GetProperty(int n) const {
    switch (n) {
    case piLineWidth: return LineWidth;
    case piLineColor: return std::int32_t(LineColor);
    default: return TTextObject::GetProperty(n);
    }
}

void TBaseLineObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piLineWidth: LineWidth = value.AsInt(); break;
    case piLineColor: LineColor = value.AsInt(); break;
    default: TTextObject::SetProperty(n, value);
    }
}

TRect TBaseLineObject::InflateByLine(TRect r) const {
    if (LineColor == clNoColor) return r;
    // Half the width rounded up, in 64 bits so the sums cannot overflow before saturation: width 5
    // widens each side by 3, width 0 by nothing.
    const std::int64_t d = (std::int64_t(LineWidth) + 1) / 2;
    return {SaturateToInt32(r.Left - d), SaturateToInt32(r.Top - d),
            SaturateToInt32(r.Right + d), SaturateToInt32(r.Bottom + d)};
}

TRect TBaseLineObject::GetBounds() const { return InflateByLine(GetPositionRect()); }

void TBaseLineObject::SaveToStream(TBaseStream& stream) const {
    TTextObject::SaveToStream(stream);
    WriteField<std::int32_t>(stream, LineWidth);
    WriteField<std::int32_t>(stream, LineColor);
}

void TBaseLineObject::LoadVersioned(TBaseStream& stream, int version) {
    TTextObject::LoadVersioned(stream, version);
    // Read in the order SaveToStream writes them, width then colour.
    LineWidth = ReadField<std::int32_t>(stream);
    LineColor = ReadField<std::int32_t>(stream);
}

std::int32_t TBaseLineObject::PenWidth(const TDrawContext& context) const {
    return Round(LineWidth * context.ScaleX);
}

void TBaseLineObject::SeparatorPen(const TDrawContext& context, TMarkupStyle& style) const {
    // A subclass that drops either property from its mask leaves that part of the style untouched.
    const std::uint32_t mask = PropertyMask();
    if (mask & PropertyBit(piLineWidth)) style.SeparatorWidth = PenWidth(context);
    if (mask & PropertyBit(piLineColor)) style.SeparatorColor = LineColor;
}

}  // namespace quillary
