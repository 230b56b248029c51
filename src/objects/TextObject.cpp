/*
 * Makes the text object (kind 1) and draws its marked-up text for every kind built on it. Draw and
 * DrawHighRes both go through the virtual DrawObject, which ends in DrawText: DrawText fills a
 * TMarkupFrame from the draw context and a TMarkupStyle from the object's fields, then calls
 * DrawMarkupText. The rectangle that call returns is kept in TextRect and painted onto the hit
 * canvas. The fields are saved and loaded in one fixed order, and the property interface reads and
 * writes those same fields.
 */
#include "objects/TextObject.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

#include <optional>
#include <utility>

namespace quillary {

namespace {

// Registers the factory under kind number 1, the number ObjectKind returns, so that a stored kind
// 1 builds a TTextObject.
const ObjectKindRegistrar textKind(1, [] {
    return std::unique_ptr<TBaseObject>(std::make_unique<TTextObject>());
});

// Gives the markup's page fields the container's pages, so DrawMarkupText needs nothing else of
// the document.
class TContainerPages final : public TMarkupDocument {
public:
    explicit TContainerPages(const TDiagramContainer& container) : m_container(container) {}
    int32_t PageCount() const override { return m_container.Count(); }
    std::string PageTitle(int32_t pageIndex) const override {
        // An index outside the container gives an empty title rather than reaching Page.
        if (pageIndex < 0 || pageIndex >= m_container.Count()) return {};
        return m_container.Page(pageIndex).GetTitle(pageIndex);
    }

private:
    const TDiagramContainer& m_container;
};

// The document's font when the context names none: its font name and size, or Arial at
// 10 points.
TFont DocumentFont(const TDiagramContainer* container) {
    // Used only when the draw context names no default font.
    TFont font;
    font.Name = "Arial";
    int32_t size = 10;
    if (container) {
        if (!container->FontName.empty()) font.Name = container->FontName;
        if (container->FontSize > 0) size = container->FontSize;
    }
    font.SetSize(size);
    return font;
}

}  // namespace

std::unique_ptr<TTextObject> TTextObject::CreateText(std::string text) {
    auto object = std::make_unique<TTextObject>();
    // The margin is set before SetText, so the new object starts with DefaultTextMargin (1778
    // units) like a file loaded before version 11.
    object->TextMargin = DefaultTextMargin;
    object->SetText(std::move(text));
    return object;
}

std::unique_ptr<TTextObject> TTextObject::CreateStyled(const TBaseObject* style) {
    auto object = CreateText("abc");
    // The "abc" object takes the style object's properties through Assign. IsNew is set last so
    // that Assign cannot clear it.
    if (style) object->Assign(*style);
    object->IsNew = true;
    return object;
}

std::string TTextObject::ShortName() const { return KindName(ClassName()); }

void TTextObject::SetText(std::string newText) {
    const std::string shortName = ShortName();
    // The name is tested against the old Text, so this must run before Text is replaced. Example:
    // Text "Hello" with Name "Hello" becomes Name "World" after SetText("World"). A typed Name
    // "Start" stays as it is.
    if (Name.empty() || Name == shortName || Name == NameFromText(Text, shortName)) {
        Name = NameFromText(newText, shortName);
    }
    Text = std::move(newText);
}

// Returns the flag once and clears it, so only the first caller sees true.
bool TTextObject::TakeIsNew() { return std::exchange(IsNew, false); }

std::uint32_t TTextObject::PropertyMask() const {
    return TBaseObject::PropertyMask() | PropertyBit(piPosition) | PropertyBit(piTextXAlign) |
           PropertyBit(piTextYAlign) | PropertyBit(piTextMargin) | PropertyBit(piText) |
           PropertyBit(piTextColor);
}

TPropertyValue TTextObject::GetProperty(int n) const {
    switch (n) {
    case piPosition: return GetPositionRect();
    case piTextXAlign: return std::int32_t(TextXAlign);
    case piTextYAlign: return std::int32_t(TextYAlign);
    // Answers for piBlockAlignOnly even though PropertyMask does not list it: text objects always
    // report 0.
    case piBlockAlignOnly: return std::int32_t(0);
    case piTextMargin: return TextMargin;
    case piText: return Text;
    case piTextColor: return std::int32_t(TextColor);
    default: return TBaseObject::GetProperty(n);
    }
}

void TTextObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piPosition:
        P1 = value.AsRect().TopLeft();
        P2 = value.AsRect().BottomRight();
        // P1 and P2 are both replaced before the links are told, so they see the final rectangle.
        NotifyLinksMoved();
        break;
    // Only the low byte is kept and read as signed, so 255 or -1 both give -1 (left).
    case piTextXAlign: TextXAlign = std::int8_t(value.AsInt() & 0xFF); break;
    case piTextYAlign: TextYAlign = std::int8_t(value.AsInt() & 0xFF); break;
    case piTextMargin: TextMargin = value.AsInt(); break;
    // Unlike SetText, this leaves Name as it is.
    case piText: Text = value.AsString(); break;
    case piTextColor: TextColor = value.AsInt(); break;
    default: TBaseObject::SetProperty(n, value);
    }
}

std::string TTextObject::GetLinkTarget() const { return MarkupLinkTarget(Text); }

std::unique_ptr<TBaseObject> TTextObject::Create() const { return std::make_unique<TTextObject>(); }

void TTextObject::SaveToStream(TBaseStream& stream) const {
    // The field order here must match LoadVersioned exactly: base fields, text, X and Y alignment,
    // colour, margin.
    TBaseObject::SaveToStream(stream);
    WriteString32(Text, stream);
    WriteField<std::int8_t>(stream, TextXAlign);
    WriteField<std::int8_t>(stream, TextYAlign);
    WriteField<std::int32_t>(stream, TextColor);
    WriteField<std::int32_t>(stream, TextMargin);
}

void TTextObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseObject::LoadVersioned(stream, version);
    Text = ReadString32(stream);
    // The rewrite runs right after reading, before the text is used, so older superscript codes
    // draw as \H and \h.
    if (version < 8) Text = RewriteOldSuperscript(Text);
    TextXAlign = ReadField<std::int8_t>(stream);
    TextYAlign = ReadField<std::int8_t>(stream);
    TextColor = ReadField<std::int32_t>(stream);
    // Files before version 11 hold no margin, so the default is used and nothing more is read.
    TextMargin = version >= 11 ? ReadField<std::int32_t>(stream) : DefaultTextMargin;
}

void TTextObject::Draw(TCanvas& canvas, const TDrawContext& context, int index) const {
    DrawObject(canvas, context, index, {});
}

void TTextObject::DrawHighRes(TCanvas& canvas, const TDrawContext& context) const {
    // Runs only if the base pass set NeedsHighResPass, and never draws the text.
    if (NeedsHighResPass) DrawObject(canvas, context, 0, {.WithText = false});
}

void TTextObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                             const TDrawOptions& options) const {
    DrawText(canvas, context, index, options);
}

void TTextObject::SeparatorPen(const TDrawContext&, TMarkupStyle&) const {}

void TTextObject::DrawText(TCanvas& canvas, const TDrawContext& context, int index,
                           const TDrawOptions& options) const {
    // Without text, or in a pass that leaves it out, one hit pixel at the object's centre still
    // lets the object be picked. Example: P1 (0,0) and P2 (1000,500) give the centre (500,250)
    // before mapping. The sum is taken in double, so large coordinates cannot overflow.
    TBaseObject::Draw(canvas, context, index);
    if (!options.WithText || Text.empty()) {
        if (context.HitCanvas) {
            const TPoint centre = context.MapFloatPoint((double(P1.X) + P2.X) / 2,
                                                        (double(P1.Y) + P2.Y) / 2);
            context.HitCanvas->SetPixel(centre.X, centre.Y, HitColor(index));
        }
        return;
    }

    // fallbackFont and pages live until the end of this method, so the pointers that frame keeps
    // stay valid through DrawMarkupText.
    const TFont fallbackFont = context.DefaultFont ? TFont{} : DocumentFont(context.Container);
    std::optional<TContainerPages> pages;
    if (context.Container) pages.emplace(*context.Container);

    TMarkupFrame frame;
    frame.Bounds = context.MapRect(GetPositionRect());
    frame.ScaleX = context.ScaleX;
    frame.ScaleY = context.ScaleY;
    frame.DefaultFont = context.DefaultFont ? context.DefaultFont : &fallbackFont;
    frame.NoFontSmoothing = context.NoFontSmoothing;
    frame.PageIndex = context.PageIndex;
    // With no container, Document is null, and the page fields then show "?" or nothing.
    frame.Document = pages ? &*pages : nullptr;

    TMarkupStyle style;
    style.XAlign = TextXAlign;
    style.YAlign = TextYAlign;
    style.Margin = TextMargin;
    style.TextColor = TextColor;
    // The base version leaves the separator width and colour unset, so the line follows the font.
    SeparatorPen(context, style);

    // The rectangle is kept for the hit area here and for later calls, which is why TextRect is
    // mutable.
    TextRect = DrawMarkupText(canvas, Text, frame, style);
    if (context.HitCanvas) {
        context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index)};
        context.HitCanvas->FillRect(TextRect);
    }
}

}  // namespace quillary
