#pragma once

// The outline shared by shapes and line objects: colour and width on top of the text.

#include "objects/TextObject.h"

#include <initializer_list>

namespace quillary {

class TBaseLineObject : public TTextObject {
public:
    TColor LineColor = clBlack;  // clNoColor: no outline
    std::int32_t LineWidth = 0;  // document units

    TBaseLineObject();

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    // The bounds widened by half the outline.
    TRect GetBounds() const override;

    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

protected:
    // Kinds with other default link points set them here, so they are allocated once.
    explicit TBaseLineObject(std::initializer_list<TFloatPoint> linkPoints);

    // The outline in pixels for this context.
    std::int32_t PenWidth(const TDrawContext& context) const;
    void SeparatorPen(const TDrawContext& context, TMarkupStyle& style) const override;
    // GetBounds of the given rectangle.
    TRect InflateByLine(TRect r) const;
};

}  // namespace quillary
