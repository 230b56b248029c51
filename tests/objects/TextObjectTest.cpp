/*
 * Exercises the text object: its stream record in current and old versions, automatic naming from
 * its text, creation from a style object, its property table, and drawing with a hit bitmap.
 * Record tests build bytes by hand with WriteTextRecord so each version's layout is spelled out,
 * then check that LoadVersioned consumes exactly those bytes. Drawing tests share one fixture that
 * places a 100 by 50 pixel object at the origin, at one pixel per 889 units. They read back the
 * recorded runs, the object's TextRect and the hit bitmap.
 */
#include "objects/TextObject.h"

#include "ObjectTestSupport.h"
#include "RecordingCanvas.h"

#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/PropertyObject.h"
#include "foundation/Exception.h"
#include "render/HitCanvas.h"

#include <gtest/gtest.h>

namespace quillary {
namespace {

using test::TRecordingCanvas;

// After the base record come the text with a 32-bit length, then horizontal and vertical alignment
// as signed bytes, then the colour. Only from version 11 on does the margin follow; older records
// end after the colour.
void WriteTextRecord(TBaseStream& stream, int version, const std::string& text) {
    test::WriteBaseRecord(stream, version);
    WriteString32(text, stream);
    WriteField<std::int8_t>(stream, -1);
    WriteField<std::int8_t>(stream, 1);
    WriteField<std::int32_t>(stream, 0x123456);
    if (version >= 11) WriteField<std::int32_t>(stream, 500);
}

// Every saved field survives, and the link code in the text still leaves LinkPoints empty after
// loading.
TEST(TextObjectTest, RecordRoundTrip) {
    auto text = TTextObject::CreateText("\\BHello\\b \\Aworld");
    text->P1 = {-5, 7};
    text->P2 = {1000, 2000};
    text->Anchors = akLeft | akBottom;
    text->TextXAlign = 3;
    text->TextYAlign = -1;
    text->TextColor = 0x00AABBCC;
    text->TextMargin = 321;
    const auto copy = test::RoundTrip(*text);
    EXPECT_EQ(copy->Name, text->Name);
    EXPECT_EQ(copy->P1, text->P1);
    EXPECT_EQ(copy->P2, text->P2);
    EXPECT_EQ(copy->Anchors, text->Anchors);
    EXPECT_EQ(copy->Text, text->Text);
    EXPECT_EQ(copy->TextXAlign, 3);
    EXPECT_EQ(copy->TextYAlign, -1);
    EXPECT_EQ(copy->TextColor, 0x00AABBCC);
    EXPECT_EQ(copy->TextMargin, 321);
    EXPECT_TRUE(copy->LinkPoints.empty());
}

// Only version 7 rewrites the old superscript codes. Records before version 11 carry no margin and
// load 1778. Position equal to Size shows the loader reads no field the version lacks.
TEST(TextObjectTest, OldVersionsReadTheirFields) {
    struct TCase {
        int Version;
        const char* Text;
        const char* Expected;
        std::int32_t Margin;
    };
    const TCase cases[] = {
        {7, "\\Ux\\u \\\\U", "\\Hx\\h \\\\U", 1778},
        {8, "\\Ux\\u", "\\Ux\\u", 1778},
        {10, "a", "a", 1778},
        {11, "a", "a", 500},
        {19, "\\Ux", "\\Ux", 500},
    };
    for (const TCase& c : cases) {
        TMemStream stream;
        WriteTextRecord(stream, c.Version, c.Text);
        stream.SetPosition(0);
        TTextObject text;
        text.LoadVersioned(stream, c.Version);
        EXPECT_EQ(stream.Position(), stream.Size()) << c.Version;
        EXPECT_EQ(text.Text, c.Expected) << c.Version;
        EXPECT_EQ(text.TextMargin, c.Margin) << c.Version;
        EXPECT_EQ(text.TextXAlign, -1);
        EXPECT_EQ(text.TextColor, 0x123456);
    }
}

// A negative length, one far beyond the stream, or 100 with only three bytes left must each throw
// EInOutError.
TEST(TextObjectTest, ImpossibleTextLengthsAreReadErrors) {
    for (const std::int32_t length : {-1, 0x7FFFFFFF, 100}) {
        TMemStream stream;
        test::WriteBaseRecord(stream, 19);
        WriteField<std::int32_t>(stream, length);
        stream.Write("abc", 3);
        stream.SetPosition(0);
        TTextObject text;
        EXPECT_THROW(text.LoadVersioned(stream, 19), EInOutError) << length;
    }
}

// The name follows the text while it is still the name derived from the text before. The first set
// cuts to 16 characters, empty text gives "Text", and a hand-set name such as "Mine" is kept.
TEST(TextObjectTest, SetTextRenamesOnlyAutomaticNames) {
    TTextObject text;
    text.SetText("\\BFirst line\\b of text");
    EXPECT_EQ(text.Name, "First line of te");
    text.SetText("Second");
    EXPECT_EQ(text.Name, "Second");
    text.SetText("");
    EXPECT_EQ(text.Name, "Text");
    text.SetText("Third");
    EXPECT_EQ(text.Name, "Third");
    text.Name = "Mine";
    text.SetText("Fourth");
    EXPECT_EQ(text.Name, "Mine");
    EXPECT_EQ(text.Text, "Fourth");
    // Property 15 assigns the text alone.
    text.Name = "Fourth";
    text.SetProperty(piText, std::string("Fifth"));
    EXPECT_EQ(text.Name, "Fourth");
}

// The style supplies colour and horizontal alignment, while text, name and margin take fixed
// values. TakeIsNew reports true once and then clears the flag.
TEST(TextObjectTest, CreateStyledTakesStyleAndIsNewOnce) {
    TPropertyObject style;
    style.SetProperty(piTextColor, std::int32_t(clRed));
    style.SetProperty(piTextXAlign, std::int32_t(2));
    auto text = TTextObject::CreateStyled(&style);
    EXPECT_EQ(text->Text, "abc");
    EXPECT_EQ(text->Name, "abc");
    EXPECT_EQ(text->TextColor, clRed);
    EXPECT_EQ(text->TextXAlign, 2);
    EXPECT_EQ(text->TextMargin, 1778);
    EXPECT_TRUE(text->TakeIsNew());
    EXPECT_FALSE(text->TakeIsNew());
}

// Alignment keeps only the low byte, so 0x1FF stores 0xFF, read back as -1. A position rectangle
// sets P2 from its right and bottom. A property outside the mask throws with the class name and
// property number. Kind 1 creates a text object.
TEST(TextObjectTest, PropertiesAndMask) {
    TTextObject text;
    EXPECT_EQ(text.PropertyMask(), PropertyBit(0) | PropertyBit(1) | PropertyBit(2) | PropertyBit(11) |
                                       PropertyBit(12) | PropertyBit(14) | PropertyBit(15) |
                                       PropertyBit(16));
    text.SetProperty(piTextXAlign, std::int32_t(0x1FF));  // the low byte, sign-extended
    EXPECT_EQ(text.GetProperty(piTextXAlign).AsInt(), -1);
    text.SetProperty(piPosition, TRect{1, 2, 3, 4});
    EXPECT_EQ(text.P2, (TPoint{3, 4}));
    EXPECT_EQ(text.GetProperty(piBlockAlignOnly).AsInt(), 0);
    try {
        text.GetProperty(piLineWidth);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid property for TTextObject: 4");
    }
    EXPECT_EQ(CreateObjectOfKind(1)->ClassName(), "TTextObject");
}

// The object's link target is what follows the first link code in its text.
TEST(TextObjectTest, LinkTargetComesFromTheText) {
    auto text = TTextObject::CreateText("Go\\A3");
    EXPECT_EQ(text->GetLinkTarget(), "3");
}

class TextDrawTest : public testing::Test {
protected:
    // A 200 by 100 hit bitmap with the markup tests' font and scale; the object spans 100 by 50
    // pixels from the origin.
    TextDrawTest() : Hit(200, 100) {
        Font.Name = "Arial";
        Font.PixelsPerInch = 72;
        Font.Height = -10;
        Context.ScaleX = Context.ScaleY = 1.0 / 889;
        Context.DefaultFont = &Font;
        Context.HitCanvas = &Hit.Canvas();
        Text.P1 = {0, 0};
        Text.P2 = {100 * 889, 50 * 889};
    }
    TFont Font;
    TDrawContext Context;
    THitBitmap Hit;
    TRecordingCanvas Canvas;
    TTextObject Text;
};

// An object with no text is hit only at its centre pixel, (50, 25), with the id passed to Draw and
// part 0, and it draws no run.
TEST_F(TextDrawTest, EmptyTextIsHitOnlyAtItsCentre) {
    Text.Draw(Canvas, Context, 7);
    EXPECT_EQ(Hit.HitAt(50, 25), (THit{7, 0}));
    EXPECT_TRUE(Hit.HitAt(49, 25).Empty());
    EXPECT_TRUE(Hit.HitAt(50, 24).Empty());
    EXPECT_TRUE(Canvas.Texts.empty());
}

// The text rectangle starts at ((100 − 20) / 2, (50 − 12) / 2) = (40, 19) and reaches one pixel
// past the text. Hits cover 40..60 by 19..31, so its right and bottom edges lie outside.
TEST_F(TextDrawTest, TextIsHitOnItsRectangle) {
    Text.Text = "abcd";
    Text.TextXAlign = 2;
    Text.Draw(Canvas, Context, 3);
    // 20 x 12 pixels of text centred in 100 x 50.
    EXPECT_EQ(Text.TextRect, (TRect{40, 19, 61, 32}));
    EXPECT_EQ(Hit.HitAt(40, 19), (THit{3, 0}));
    EXPECT_EQ(Hit.HitAt(60, 31), (THit{3, 0}));
    EXPECT_TRUE(Hit.HitAt(39, 25).Empty());
    EXPECT_TRUE(Hit.HitAt(61, 25).Empty());
}

// Reference mode still draws the text and asks for no high-resolution pass.
TEST_F(TextDrawTest, LinkPointModeAndBaseAreUnaffected) {
    Text.Text = "x";
    Context.Mode = dmReference;
    Text.Draw(Canvas, Context, 0);
    EXPECT_FALSE(Text.NeedsHighResPass);
    ASSERT_EQ(Canvas.Texts.size(), 1u);
}

// With no context font the run still gets Arial at -10, and a null hit canvas is accepted.
TEST_F(TextDrawTest, DocumentFontWhenContextHasNone) {
    Context.DefaultFont = nullptr;
    Context.HitCanvas = nullptr;
    Text.Text = "x";
    Text.Draw(Canvas, Context, 0);
    ASSERT_EQ(Canvas.Texts.size(), 1u);
    EXPECT_EQ(Canvas.Texts[0].Font.Name, "Arial");
    EXPECT_EQ(Canvas.Texts[0].Font.Height, -10);
}

}  // namespace
}  // namespace quillary
