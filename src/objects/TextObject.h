#pragma once

// The text object (kind 1) and the text part of every kind derived from it: the text
// with markup, its alignment, colour and margin, and drawing it over the object.

#include "document/BaseObject.h"
#include "objects/TextMarkup.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillary {

// How one Draw call differs from a plain one: DrawHighRes leaves out the text; the shadow
// pass draws the figure as a dark fill without outline and text.
struct TDrawOptions {
    bool WithText = true;
    bool Shadow = false;
};

class TTextObject : public TBaseObject {
public:
    // Set by Draw in the antialiasing base pass when parts were left for the
    // double-resolution pass; never stored.
    mutable bool NeedsHighResPass = false;
    std::string Text;
    std::int8_t TextXAlign = 0;  // -1 left, 0 block left, 1 right, 2 centre, 3 block right
    std::int8_t TextYAlign = 0;  // -1 top, 0 centre, 1 bottom
    TColor TextColor = clBlack;
    std::int32_t TextMargin = 0;  // document units, kept from the edge for non-centred text
    bool IsNew = false;
    // Device pixels covered by the text at the last Draw.
    mutable TRect TextRect{};

    static constexpr std::int32_t DefaultTextMargin = 1778;

    static std::unique_ptr<TTextObject> CreateText(std::string text);
    // A new text object as the drawing tool makes it: "abc" in the style's properties.
    static std::unique_ptr<TTextObject> CreateStyled(const TBaseObject* style);

    // Sets Text; an automatic name (empty, the kind's name or made from the old text)
    // follows the new text, a name the user typed stays.
    void SetText(std::string newText);
    bool TakeIsNew();
    // The class name without "T" and "Object".
    std::string ShortName() const;

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::string GetLinkTarget() const override;

    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 1; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    void Draw(TCanvas& canvas, const TDrawContext& context, int index) const override;
    void DrawHighRes(TCanvas& canvas, const TDrawContext& context) const override;
    bool LeftPartsForHighRes() const override { return NeedsHighResPass; }

protected:
    // Draws the object. Kinds with a figure draw it, paint their hit area and then call
    // DrawText.
    virtual void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                            const TDrawOptions& options) const;
    // The link-point crosses of mode 1 and the text with its hit area.
    void DrawText(TCanvas& canvas, const TDrawContext& context, int index,
                  const TDrawOptions& options) const;
    // The pen of the separator line \_ as this kind draws it.
    virtual void SeparatorPen(const TDrawContext& context, TMarkupStyle& style) const;
};

}  // namespace quillary
