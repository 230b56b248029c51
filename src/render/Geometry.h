/*
 * Value types with member-wise equality, plus TColor, an int32_t holding red in the low byte,
 * green in the next and blue in the third. Named constants cover plain colours, system colours
 * built from a desktop index, and a no-colour marker; ColorRed, ColorGreen, ColorBlue and RGBColor
 * split and build the byte layout.
 */
#pragma once

// Plain geometry and colour types shared by the drawing surface and the document model.
// No Qt here: the document layer includes this header.

#include <cstdint>

namespace quillary {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;

    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;

    friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// Left/Top inclusive, Right/Bottom exclusive wherever a rectangle names pixels.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    // Plain differences: with exclusive Right and Bottom, {2, 3, 5, 7} is 3 wide and 4 high. A
    // reversed rectangle gives a negative width or height, which EllipseOutlinePixels treats as
    // empty.
    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr TPoint TopLeft() const { return {Left, Top}; }
    // The exclusive corner: one past the last pixel in each direction.
    constexpr TPoint BottomRight() const { return {Right, Bottom}; }

    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

struct TFloatPoint {
    double X = 0;
    double Y = 0;

    friend constexpr bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// 0x00BBGGRR; negative values name system colours (0xFF000000 | index).
using TColor = int32_t;

// Positive, so it is not a system colour, yet its top byte is nonzero, so it also differs from
// every plain 0x00BBGGRR value.
inline constexpr TColor clNoColor = 0x1FFFFFFF;

// Laid out as 0x00BBGGRR, so clRed has its 0xFF in the low byte and clNavy has blue 0x80 in the
// third byte.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colours: the low byte is the index of the desktop colour.
constexpr TColor SystemColor(uint8_t index) { return static_cast<TColor>(0xFF000000u | index); }

// Each is 0xFF000000 plus the index, negative as an int32_t: clWindow is 0xFF000005. Index 25 has
// no constant here.
inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clHotLight = SystemColor(26);

// These read raw bytes and know nothing of system colours: for clWindow they give red 5, green 0,
// blue 0.
constexpr uint8_t ColorRed(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t ColorGreen(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t ColorBlue(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
// RGBColor(0x12, 0x34, 0x56) is 0x563412.
constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

}  // namespace quillary
