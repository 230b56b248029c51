#pragma once

// A canvas that draws nothing but writes every call as metafile records, enhanced (EMF)
// or Windows (WMF with a placeable header), so anything the program draws can become a
// metafile. No Qt here: text is measured by an optional canvas the caller supplies.
//
// WMF knows no world transform, curves or blending: figures are mapped to device units
// here, Bezier curves and turned ellipses become polygons, blended images are flattened
// over white, and pictures wider or taller than 16-bit coordinates are scaled down.

#include "render/Canvas.h"
#include "render/Metafile.h"

#include <cstdint>
#include <vector>

namespace quillary {

class TMetafileRecorder : public TCanvas {
public:
    // A picture of width x height pixels at dpi. measure, when given, measures text (it
    // must outlive the recorder); otherwise text sizes are estimated from the font height.
    TMetafileRecorder(int32_t width, int32_t height, double dpi = 96, TCanvas* measure = nullptr,
                      TMetafileFormat format = TMetafileFormat::Enhanced);

    TRect Bounds() const override { return {0, 0, m_width, m_height}; }

    void Polyline(std::span<const TPoint> points) override;
    void PolyBezier(std::span<const TPoint> points) override;
    void Arc(const TRect& r, TPoint start, TPoint end) override;
    void Polygon(std::span<const TPoint> points) override;
    void PolyPolygon(std::span<const TPoint> points, std::span<const int32_t> counts,
                     TFillRule rule) override;
    void Rectangle(const TRect& r) override;
    void RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) override;
    void Ellipse(const TRect& r) override;
    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void SetPixel(int32_t x, int32_t y, TColor color) override;
    // A metafile cannot be read back: always clNoColor.
    TColor GetPixel(int32_t x, int32_t y) const override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    TSize TextExtent(std::string_view text) override;
    int32_t FontAscent() override;
    void StretchImage(const TImageView& image, const TRect& dest, bool halftone) override;
    void AlphaBlend(const TImageView& image, const TRect& dest, uint8_t constantAlpha,
                    bool perPixelAlpha) override;

    // The metafile: header, the records so far and the end record.
    std::vector<uint8_t> Finish() const;
    // Records the file holds, the header and the end record included.
    uint32_t RecordCount() const;

private:
    bool Wmf() const { return m_format == TMetafileFormat::Windows; }
    void Begin(uint32_t type);
    void End();
    void Put32(uint32_t v);
    void PutI32(int32_t v) { Put32(static_cast<uint32_t>(v)); }
    void Put16(uint16_t v);
    void PutRect(const TRect& r);
    void PutBoundsOf(std::span<const TPoint> points);
    // Points as 16-bit pairs where Small (the figure fits), else as 32-bit pairs.
    void PutPoints(std::span<const TPoint> points, bool small);
    void Write(uint32_t type, std::initializer_list<uint32_t> fields);
    void Write16(uint16_t function, std::initializer_list<int32_t> words);
    // Writes the transform, clip, pen and brush the next figure needs.
    void SyncDevice();
    void SyncPen();
    void SyncBrush(const TBrush& brush);
    void SyncFillRule(TFillRule rule);
    void SyncFont();
    void Track(std::span<const TPoint> points, int32_t margin);
    void TrackRect(const TRect& r, int32_t margin);
    void Poly(uint32_t type32, uint32_t type16, std::span<const TPoint> points);
    void Image(const TImageView& image, const TRect& dest, bool blend, uint8_t alpha,
               bool perPixel);
    void Box(uint32_t type, const TRect& r, std::initializer_list<uint32_t> extra);
    uint32_t ColorRef(TColor c) const;
    // The BITMAPINFOHEADER, palette and rows (bottom-up) of image at bpp bits; flatten
    // lays blended pixels over white.
    void PutDib(const TImageView& image, int32_t bpp, bool flatten, uint8_t alpha, bool perPixel);
    static uint64_t DibBits(const TImageView& image, int32_t bpp);
    std::vector<uint8_t> FinishWmf() const;

    // WMF: logical to device units, the scale of lengths, and the object slots.
    TFloatPoint Map(double x, double y) const;
    double LengthScale() const;
    bool AxisAligned() const;
    // The device box of a logical box (right and bottom exclusive).
    TRect MapBox(const TRect& r) const;
    void WmfPoints(uint16_t function, std::span<const TFloatPoint> logical);
    void WmfArcShape(const TRect& r, TPoint start, TPoint end);
    uint16_t WmfCreate(uint16_t function, const std::vector<int32_t>& words);
    void WmfReplace(int32_t& slot, uint16_t created);
    void WmfKeepPen();
    void WmfClip();
    void WmfBox(uint16_t function, const TRect& r, int32_t cornerWidth, int32_t cornerHeight);
    void WmfImage(const TImageView& image, const TRect& dest, bool blend, uint8_t alpha,
                  bool perPixel);
    void WmfText(int32_t x, int32_t y, std::string_view text);
    // A state value: EMF record type or WMF function; colours take two WMF words.
    void WriteState(uint32_t emfType, uint16_t wmfFunction, uint32_t value, bool colour);

    int32_t m_width;
    int32_t m_height;
    double m_dpi;
    TCanvas* m_measure;
    TMetafileFormat m_format;
    // WMF: device pixels per unit of the file (1 unless the picture exceeds 16 bits).
    int32_t m_divisor = 1;
    std::vector<bool> m_slots;
    int32_t m_penSlot = -1, m_brushSlot = -1, m_fontSlot = -1;
    uint32_t m_largestRecord = 0;
    bool m_dcSaved = false;
    double m_penScale = 1;
    std::vector<int32_t> m_fontWords;
    std::vector<uint8_t> m_body;
    size_t m_recordStart = 0;
    uint32_t m_records = 0;
    TRect m_bounds{0, 0, -1, -1};
    bool m_hasBounds = false;

    // What the records written so far have selected.
    TTransform m_transform;
    bool m_clipped = false;
    TRect m_clip;
    bool m_penWritten = false;
    TPen m_pen;
    bool m_brushWritten = false;
    TBrush m_brush;
    bool m_fontWritten = false;
    TFont m_font;
    TFillRule m_fillRule = TFillRule::OddEven;
    int32_t m_textAlign = -1;
    TColor m_textColor = -1;
    int32_t m_bkMode = -1;
    TColor m_bkColor = -1;
    int32_t m_stretchMode = -1;
};

}  // namespace quillary
