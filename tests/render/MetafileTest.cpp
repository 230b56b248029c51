/*
 * Tests reading, playing and recording Windows and enhanced metafiles. Fixture files from drawing
 * programs and hand-built EMF records are played onto a white QImage through TQImageCanvas, and
 * probes check the colours at chosen pixels. Damaged input either throws EInvalidMetafile or stops
 * playing with TPlayResult::Complete false, keeping what was already drawn. TMetafileRecorder,
 * itself a canvas, records the same calls a direct canvas draws, and the played result is compared
 * with the direct one pixel by pixel within a tolerance. The metafile codec is checked for single
 * registration, encode and decode round trips, and a bound on decoded size.
 */
#include "render/Metafile.h"
#include "render/MetafileCodec.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"

#include "PixelPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace quillary {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a whole fixture from the test data directory; a missing file gives an empty vector, which
// the first test asserts against.
Bytes ReadFixture(const std::string& name) {
    std::ifstream file(std::string(QUILLARY_TEST_DATA) + "/metafile/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Plays the bytes over the whole of a fresh white image; the play result is copied out only when a
// pointer is given.
QImage Play(const Bytes& bytes, int width, int height, TPlayResult* result = nullptr) {
    QImage image = test::WhiteImage(width, height);
    TQImageCanvas canvas(image);
    const TPlayResult r = PlayMetafile(canvas, bytes, {0, 0, width, height});
    if (result) *result = r;
    return image;
}

// Drops the alpha byte so probes compare plain 0xRRGGBB values.
unsigned Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// True when every one of the three colour bytes differs by at most the tolerance; for example,
// 0xFF8080 and 0xFD8282 are near at 2.
bool Near(unsigned a, unsigned b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

// Records built by hand for the damaged-input cases.
class TEmfBuilder {
public:
    TEmfBuilder() {
        // Header: bounds, a 100 x 100 pixel frame on a 96 dpi reference device, 4 handles.
        Record(1, {0, 0, 99, 99, 0, 0, 2646, 2646, 0x464D4520, 0x10000, 0, 0, 4, 0, 0, 0, 96, 96,
                   25, 25, 0, 0, 0, 25400, 25400});
    }
    // Each record is its type, its byte size (8 for type and size plus 4 per field) and each field
    // cut to 32 bits, little-endian, so -1 is written as 0xFFFFFFFF.
    TEmfBuilder& Record(uint32_t type, std::initializer_list<int64_t> fields) {
        Put(type);
        Put(8 + 4 * uint32_t(fields.size()));
        for (const int64_t f : fields) Put(uint32_t(f));
        return *this;
    }
    // A record whose size field says `size` whatever follows.
    TEmfBuilder& Raw(uint32_t type, uint32_t size, std::initializer_list<int64_t> fields) {
        Put(type);
        Put(size);
        for (const int64_t f : fields) Put(uint32_t(f));
        return *this;
    }
    // Appends the closing record of three fields (20 bytes) and returns a copy of everything
    // written.
    Bytes Finish() {
        Record(14, {0, 16, 20});
        return m_bytes;
    }

private:
    void Put(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    Bytes m_bytes;
};

// Copies a float's bits unchanged so transform records can carry float fields through Record.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(MetafileTest, ThirdPartyFilesPlayWithTheirShapesInPlace) {
    struct Probe {
        int X, Y;
        unsigned Rgb;
    };
    struct Case {
        const char* File;
        int Width, Height;  // the frame at 96 dpi
        std::vector<Probe> Probes;
    };
    // Red rectangle with black outline, blue ellipse, green triangle, a magenta and cyan
    // checkered bitmap, white page; LibreOffice crops the page to the drawing.
    const Probe shapes[] = {{40, 30, 0xFF0000}, {130, 30, 0x0000FF}, {40, 100, 0x00FF00},
                            {176, 8, 0xFF00FF}, {188, 8, 0x00FFFF}, {100, 60, 0xFFFFFF},
                            {11, 30, 0x000000}};
    std::vector<Probe> cropped;
    // LibreOffice's crop moves every shape 9 pixels left and 1 up, and the outline probe is
    // dropped from its cases.
    for (const Probe& p : shapes) cropped.push_back({p.X - 9, p.Y - 1, p.Rgb});
    cropped.pop_back();
    const Case cases[] = {
        {"shapes-inkscape.emf", 200, 121, {std::begin(shapes), std::end(shapes)}},
        {"shapes-inkscape.wmf", 200, 120, {std::begin(shapes), std::end(shapes)}},
        {"shapes-libreoffice.emf", 188, 108, cropped},
        {"shapes-libreoffice.wmf", 188, 108, cropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const Bytes bytes = ReadFixture(c.File);
        ASSERT_FALSE(bytes.empty());
        // The pixel size is derived from the header's frame at 96 dpi and must match the size
        // listed for each file.
        const TSize size = MetafilePixelSize(ReadMetafileHeader(bytes), 96);
        EXPECT_EQ(size, (TSize{c.Width, c.Height}));
        TPlayResult result;
        const QImage image = Play(bytes, size.cx, size.cy, &result);
        EXPECT_TRUE(result.Complete);
        for (const Probe& p : c.Probes) {
            SCOPED_TRACE(testing::Message() << "at " << p.X << "," << p.Y);
            EXPECT_EQ(Rgb(image, p.X, p.Y), p.Rgb);
        }
    }
    // LibreOffice writes the gradient as bands: yellow on the left, blue on the right.
    const QImage gradient = Play(ReadFixture("shapes-libreoffice.emf"), 188, 108);
    // The bands are checked within 48 per channel rather than exactly.
    EXPECT_TRUE(Near(Rgb(gradient, 125, 90), 0xF0F010, 48));
    EXPECT_TRUE(Near(Rgb(gradient, 176, 90), 0x1010F0, 48));
}

TEST(MetafileTest, ReadsTheFrameForSizing) {
    const TMetafileHeader emf = ReadMetafileHeader(ReadFixture("shapes-inkscape.emf"));
    EXPECT_EQ(emf.Format, TMetafileFormat::Enhanced);
    // The frame is in hundredths of a millimetre, ends included: 5300 of them are 53 mm, which at
    // 192 dpi is 400.6 pixels, giving 401. Height 3200 gives 241.9, so 242; at 96 dpi the same
    // frame is 200 by 121.
    EXPECT_EQ(emf.Frame, (TRect{0, 0, 5299, 3199}));
    EXPECT_EQ(MetafilePixelSize(emf, 192), (TSize{401, 242}));
    const TMetafileHeader wmf = ReadMetafileHeader(ReadFixture("shapes-inkscape.wmf"));
    EXPECT_EQ(wmf.Format, TMetafileFormat::Windows);
    EXPECT_EQ(MetafilePixelSize(wmf, 96), (TSize{200, 120}));

    // Empty, short, zeroed and all-0xFF input must be refused both when reading the header and
    // when playing.
    for (const Bytes& junk : {Bytes{}, Bytes{1, 0, 0}, Bytes(100, 0), Bytes(200, 0xFF)}) {
        EXPECT_THROW(ReadMetafileHeader(junk), EInvalidMetafile);
        QImage image = test::WhiteImage(4, 4);
        TQImageCanvas canvas(image);
        EXPECT_THROW(PlayMetafile(canvas, junk, {0, 0, 4, 4}), EInvalidMetafile);
    }
}

TEST(MetafileTest, DamagedRecordsStopPlayingWithoutHarm) {
    // Every case selects a brush of colour 0x0000FF, which keeps red in its low byte and plays as
    // 0xFF0000, so the rectangle drawn after it shows red at (50, 50).
    const auto withBrush = [] {
        TEmfBuilder b;
        b.Record(39, {1, 0, 0x0000FF, 0}).Record(37, {1});
        return b;
    };
    struct Case {
        const char* Name;
        Bytes Data;
        bool Complete;
        bool RedAt50;  // the rectangle drawn before the damage shows
    };
    const Bytes good = withBrush().Record(43, {10, 10, 90, 90}).Finish();
    Bytes truncated = good;
    // Cutting 10 bytes leaves the rectangle whole but breaks the 20-byte closing record, so play
    // stops incomplete.
    truncated.resize(truncated.size() - 10);
    // Damaged sizes and counts end play with Complete false. Bad object indices, deep save stacks
    // and non-finite transforms are passed over and the file still completes. In every case the
    // rectangle drawn earlier stays red.
    const Case cases[] = {
        {"sound", good, true, true},
        {"truncated", truncated, false, true},
        {"record size beyond the end",
         withBrush().Record(43, {10, 10, 90, 90}).Raw(3, 0x7FFFFFF0, {0, 0, 0, 0, 2}).Finish(),
         false, true},
        {"record size below its head", withBrush().Record(43, {10, 10, 90, 90}).Raw(3, 4, {}).Finish(),
         false, true},
        {"polygon count larger than the record",
         withBrush().Record(43, {10, 10, 90, 90}).Record(3, {0, 0, 0, 0, 0x40000000, 1, 1}).Finish(),
         false, true},
        {"poly-polygon counts that do not add up",
         withBrush().Record(43, {10, 10, 90, 90}).Record(8, {0, 0, 0, 0, 2, 3, 2, 2, 0, 0, 5, 5, 9, 0}).Finish(),
         false, true},
        {"objects out of range",
         withBrush().Record(37, {999}).Record(40, {70000}).Record(39, {4000000000, 0, 0, 0})
             .Record(43, {10, 10, 90, 90}).Finish(),
         true, true},
        {"deep saves and wild restores",
         [&] {
             TEmfBuilder b = withBrush();
             // Five thousand saves followed by restores far below the stack, then a positive one,
             // must neither stop play nor lose the selected red brush.
             for (int i = 0; i < 5000; ++i) b.Record(33, {});
             b.Record(34, {-100000}).Record(34, {std::numeric_limits<int32_t>::min()});
             b.Record(34, {3});
             return b.Record(43, {10, 10, 90, 90}).Finish();
         }(),
         true, true},
        {"transform of not-a-number",
         withBrush()
             .Record(35, {FloatBits(std::nanf("")), 0, 0, FloatBits(1), 0, 0})
             .Record(36, {FloatBits(1e38f), 0, 0, FloatBits(1e38f), FloatBits(INFINITY), 0, 4})
             .Record(43, {10, 10, 90, 90})
             .Finish(),
         true, true},
        {"bitmap sizes that lie",
         withBrush().Record(43, {10, 10, 90, 90})
             .Record(81, {0, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 80, 40, 120, 0x7FFFFFFF, 0,
                          0xCC0020, 10, 10, 40, 0x7FFFFFFF, 0x7FFFFFFF, 0x00180001, 0, 0, 0, 0, 0, 0})
             .Finish(),
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlayResult result;
        const QImage image = Play(c.Data, 100, 100, &result);
        EXPECT_EQ(result.Complete, c.Complete);
        EXPECT_EQ(Rgb(image, 50, 50) == 0xFF0000, c.RedAt50);
    }
}

TEST(MetafileTest, MapModesAndWorldTransformsPlaceFigures) {
    // 100 x 100 pixels on a 96 dpi reference device; every case should fill the same
    // square (20, 20)-(60, 60) in red.
    struct Case {
        const char* Name;
        std::vector<std::vector<int64_t>> Records;
    };
    // Each case reaches the same square by its own route. A window twice the viewport halves
    // 40..120 to 20..60, a window origin of 10 shifts 30..70 back to 20..60, and a world scale of
    // 2 doubles 10..30. In the saved-state case the origin of 1000 is undone by the restore before
    // the rectangle is drawn. The path case fills a square outlined by lines.
    const Case cases[] = {
        {"text mode", {{43, 20, 20, 60, 60}}},
        {"anisotropic, window twice the viewport",
         {{17, 8}, {9, 200, 200}, {11, 100, 100}, {43, 40, 40, 120, 120}}},
        {"window origin", {{10, 10, 10}, {43, 30, 30, 70, 70}}},
        {"world transform scaling by 2",
         {{35, FloatBits(2), 0, 0, FloatBits(2), 0, 0}, {43, 10, 10, 30, 30}}},
        {"saved and restored state",
         {{33}, {10, 1000, 1000}, {34, -1}, {43, 20, 20, 60, 60}}},
        {"path of lines", {{59}, {27, 20, 20}, {54, 60, 20}, {54, 60, 60}, {54, 20, 60}, {61}, {60}, {62, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes bytes;
        {
            TEmfBuilder full;
            // Every case first creates and selects the same red brush used by the damaged-record
            // test.
            full.Record(39, {1, 0, 0x0000FF, 0}).Record(37, {1}).Record(37, {0x80000008});
            for (const auto& r : c.Records) {
                // Record takes an initializer list, so each vector is spread by its length; only
                // these lengths occur in the cases.
                switch (r.size()) {
                    case 1: full.Record(uint32_t(r[0]), {}); break;
                    case 2: full.Record(uint32_t(r[0]), {r[1]}); break;
                    case 3: full.Record(uint32_t(r[0]), {r[1], r[2]}); break;
                    case 5: full.Record(uint32_t(r[0]), {r[1], r[2], r[3], r[4]}); break;
                    case 7: full.Record(uint32_t(r[0]), {r[1], r[2], r[3], r[4], r[5], r[6]}); break;
                    default: FAIL() << "record of " << r.size() << " fields";
                }
            }
            bytes = full.Finish();
        }
        const QImage image = Play(bytes, 100, 100);
        // Probes sit just inside two opposite corners of the square and just outside its left and
        // right edges.
        EXPECT_EQ(Rgb(image, 21, 21), 0xFF0000u);
        EXPECT_EQ(Rgb(image, 58, 58), 0xFF0000u);
        EXPECT_EQ(Rgb(image, 18, 40), 0xFFFFFFu);
        EXPECT_EQ(Rgb(image, 62, 40), 0xFFFFFFu);
    }
}

// Draws the same picture on any canvas.
void DrawSample(TCanvas& c) {
    // The sample mixes an outlined rectangle, a thick-pen ellipse, a pen-less polygon, a line,
    // text, a stretched 24-bit image and an image with per-pixel alpha.
    c.Pen = {TPenStyle::Solid, 1, clBlack};
    c.Brush = {TBrushStyle::Solid, 0x00C0FF};
    c.Rectangle({10, 10, 90, 60});
    c.Pen = {TPenStyle::Solid, 5, clNavy};
    c.Brush = {TBrushStyle::Solid, clLime};
    c.Ellipse({100, 10, 190, 70});
    const TPoint triangle[] = {{20, 140}, {80, 140}, {50, 80}};
    c.Pen = {TPenStyle::Clear, 0, clBlack};
    c.Brush = {TBrushStyle::Solid, clRed};
    c.Polygon(triangle);
    c.Pen = {TPenStyle::Solid, 1, clPurple};
    c.MoveTo(100, 90);
    c.LineTo(190, 140);
    c.Brush.Style = TBrushStyle::Clear;
    c.Font.Name = "Arial";
    c.Font.Height = -14;
    c.Font.Color = clBlack;
    c.TextOut(100, 100, "Quill");
    // The image is 4 by 2 pixels of 3 bytes, rows of 12 bytes, stretched to 40 by 20.
    uint8_t pixels[4 * 3 * 2];
    for (int i = 0; i < 8; ++i) {
        pixels[3 * i] = uint8_t(i * 30);
        pixels[3 * i + 1] = 0x80;
        pixels[3 * i + 2] = uint8_t(255 - i * 30);
    }
    c.StretchImage({4, 2, 24, 12, pixels, nullptr}, {120, 150, 160, 170}, false);
    // Each pixel is opaque red in blue, green, red, alpha order; blended at 128 over white, it
    // plays near 0xFF8080.
    uint8_t blended[4 * 2 * 2];
    for (int i = 0; i < 4; ++i) {
        blended[4 * i] = 0;
        blended[4 * i + 1] = 0;
        blended[4 * i + 2] = 255;
        blended[4 * i + 3] = 255;
    }
    c.AlphaBlend({2, 2, 32, 8, blended, nullptr}, {20, 150, 60, 170}, 128, true);
}

TEST(MetafileTest, RecordedPicturePlaysBackLikeTheDirectDrawing) {
    QImage direct = test::WhiteImage(200, 180);
    {
        TQImageCanvas canvas(direct);
        DrawSample(canvas);
    }
    for (const TMetafileFormat format : {TMetafileFormat::Enhanced, TMetafileFormat::Windows}) {
        const bool wmf = format == TMetafileFormat::Windows;
        SCOPED_TRACE(wmf ? "WMF" : "EMF");
        QImage measureImage(1, 1, QImage::Format_RGB32);
        TQImageCanvas measure(measureImage);
        TMetafileRecorder recorder(200, 180, 96, &measure, format);
        DrawSample(recorder);
        const Bytes bytes = recorder.Finish();
        // Writes the recording into the test temp directory; nothing in the test reads it back.
        std::ofstream(testing::TempDir() + (wmf ? "/recorded-sample.wmf" : "/recorded-sample.emf"),
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        const TMetafileHeader header = ReadMetafileHeader(bytes);
        EXPECT_EQ(header.Format, format);
        EXPECT_EQ(MetafilePixelSize(header, 96), (TSize{200, 180}));
        if (!wmf) {
            // The record count and bounds are checked from EMF headers only.
            EXPECT_EQ(header.Records, recorder.RecordCount());
            EXPECT_EQ(header.Bounds.Left, 9);  // the rectangle with its pen
        }
        TPlayResult result;
        const QImage played = Play(bytes, 200, 180, &result);
        EXPECT_TRUE(result.Complete);
        // Playing must walk exactly as many records as the recorder wrote.
        EXPECT_EQ(result.Records, recorder.RecordCount());
        int differing = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 200; ++x) differing += !Near(Rgb(direct, x, y), Rgb(played, x, y), 40);
        // Text drawn under the player's transform may move its glyph edges by a pixel.
        EXPECT_LT(differing, 200 * 180 / 100);
        // The fill 0x00C0FF, with red in its low byte, plays as 0xFFC000. (50, 130) lies inside
        // the red triangle, and (10, 10) is on the black outline.
        EXPECT_EQ(Rgb(played, 50, 30), 0xFFC000u);
        EXPECT_EQ(Rgb(played, 50, 130), 0xFF0000u);
        EXPECT_EQ(Rgb(played, 10, 10), 0x000000u);
        EXPECT_TRUE(Near(Rgb(played, 40, 160), 0xFF8080, 2));  // blended (WMF: over white)
    }
}

// WMF has no world transform, clip reset or curves: the recorder maps them itself.
TEST(MetafileTest, WindowsMetafileMapsTransformsClipsAndCurves) {
    const auto draw = [](TCanvas& c) {
        c.Pen = {TPenStyle::Clear, 0, clBlack};
        c.Brush = {TBrushStyle::Solid, clBlue};
        c.SetWorldTransform({2, 0, 0, 2, 10, 10});
        c.Rectangle({0, 0, 20, 10});  // (10, 10) to (50, 30)
        c.SetWorldTransform(TTransform::Rotation(std::numbers::pi / 2, 150, 20));
        c.Brush.Color = clRed;
        c.Ellipse({0, 0, 40, 20});  // turned upright: x 130..150, y 20..60
        c.ResetWorldTransform();
        c.SetClipRect({10, 100, 40, 140});
        c.Brush.Color = clLime;
        c.Rectangle({0, 90, 100, 150});
        c.ResetClip();
        c.Brush.Color = clBlack;
        c.Rectangle({60, 100, 70, 110});  // after the clip is gone
        c.Pen = {TPenStyle::Solid, 3, clPurple};
        const TPoint curve[] = {{100, 160}, {120, 100}, {160, 100}, {180, 160}};
        c.PolyBezier(curve);
    };
    QImage direct = test::WhiteImage(200, 180);
    {
        TQImageCanvas canvas(direct);
        draw(canvas);
    }
    TMetafileRecorder recorder(200, 180, 96, nullptr, TMetafileFormat::Windows);
    draw(recorder);
    const Bytes wmf = recorder.Finish();
    TPlayResult result;
    const QImage played = Play(wmf, 200, 180, &result);
    EXPECT_TRUE(result.Complete);
    struct Case {
        int X, Y;
        unsigned Rgb;
    };
    // Each probe must hold in both the direct and the played picture. (20, 95) is just above the
    // clip and (50, 120) just right of it, so the WMF clip and its reset match the canvas.
    for (const Case& c : {Case{30, 20, 0x0000FFu}, Case{55, 20, 0xFFFFFFu}, Case{140, 40, 0xFF0000u},
                          Case{170, 30, 0xFFFFFFu}, Case{20, 120, 0x00FF00u}, Case{50, 120, 0xFFFFFFu},
                          Case{20, 95, 0xFFFFFFu}, Case{65, 105, 0x000000u}}) {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        EXPECT_EQ(Rgb(played, c.X, c.Y), c.Rgb);
        EXPECT_EQ(Rgb(direct, c.X, c.Y), c.Rgb);
    }
    int differing = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 200; ++x) differing += !Near(Rgb(direct, x, y), Rgb(played, x, y), 40);
    EXPECT_LT(differing, 200 * 180 / 100);
}

// One WMF record: its function number and its parameter words.
struct TWmfRecord {
    uint16_t Function;
    std::vector<uint16_t> Words;
};

// The records after the placeable and standard headers.
std::vector<TWmfRecord> WmfRecords(const Bytes& wmf) {
    std::vector<TWmfRecord> out;
    const auto word = [&](size_t at) { return uint16_t(wmf[at] | wmf[at + 1] << 8); };
    // Starts after the 22-byte placeable header and the 18-byte standard header. A record's size
    // counts 16-bit words and is stored as 32 bits, low word first. The function is word 2 and the
    // parameters follow from word 3, so a 4-word record has one parameter. A size below 3, or one
    // reaching past the end, stops reading.
    for (size_t at = 22 + 18; at + 6 <= wmf.size();) {
        const size_t words = word(at) | size_t(word(at + 2)) << 16;
        if (words < 3 || at + 2 * words > wmf.size()) break;
        TWmfRecord r{word(at + 4), {}};
        for (size_t i = 3; i < words; ++i) r.Words.push_back(word(at + 2 * i));
        out.push_back(std::move(r));
        at += 2 * words;
    }
    return out;
}

// A figure filled in its outline's colour must leave its pen selected by a record of its
// own: some readers stop stroking after such a figure until a pen is selected again.
TEST(MetafileTest, WindowsMetafileSelectsThePenAgainAfterAFillInItsColour) {
    constexpr uint16_t SelectObject = 0x012D, CreatePen = 0x02FA, Polyline = 0x0325;
    struct Case {
        const char* Name;
        void (*Fill)(TCanvas&);
        TColor Brush;
        bool Reselect;
    };
    const Case cases[] = {
        {"polygon", [](TCanvas& c) { const TPoint p[] = {{10, 10}, {30, 10}, {20, 30}}; c.Polygon(p); }, clBlack, true},
        {"rectangle", [](TCanvas& c) { c.Rectangle({10, 10, 30, 30}); }, clBlack, true},
        {"ellipse", [](TCanvas& c) { c.Ellipse({10, 10, 30, 30}); }, clBlack, true},
        {"rounded", [](TCanvas& c) { c.RoundRect({10, 10, 30, 30}, 6, 6); }, clBlack, true},
        {"turned rectangle", [](TCanvas& c) {
             c.SetWorldTransform(TTransform::Rotation(0.5, 20, 20));  // about (20, 20)
             c.Rectangle({-10, -10, 10, 10});
             c.ResetWorldTransform();
         }, clBlack, true},
        {"polypolygon", [](TCanvas& c) {
             const TPoint p[] = {{10, 10}, {30, 10}, {20, 30}, {40, 10}, {50, 10}, {45, 30}};
             const int32_t n[] = {3, 3};
             c.PolyPolygon(p, n, TFillRule::Winding);
         }, clBlack, true},
        {"other colour", [](TCanvas& c) { c.Rectangle({10, 10, 30, 30}); }, clRed, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // Only the brush colour differs between cases: black matches the black pen, red does not.
        TMetafileRecorder recorder(60, 60, 96, nullptr, TMetafileFormat::Windows);
        recorder.Pen = {TPenStyle::Solid, 1, clBlack};
        recorder.Brush = {TBrushStyle::Solid, k.Brush};
        k.Fill(recorder);
        const TPoint line[] = {{5, 50}, {55, 50}};
        recorder.Polyline(line);
        const Bytes wmf = recorder.Finish();
        const std::vector<TWmfRecord> records = WmfRecords(wmf);
        // The pen is the first object created, so it takes slot 0.
        const auto pen = std::find_if(records.begin(), records.end(),
                                      [&](const TWmfRecord& r) { return r.Function == CreatePen; });
        ASSERT_NE(pen, records.end());
        const auto stroke = std::find_if(records.begin(), records.end(),
                                         [&](const TWmfRecord& r) { return r.Function == Polyline; });
        ASSERT_NE(stroke, records.end());
        // Counts selections of object slot 0 from the pen's creation up to the first polyline: the
        // initial selection, plus one more after a figure filled in the pen's colour.
        const auto penSelections = std::count_if(pen, stroke, [](const TWmfRecord& r) {
            return r.Function == SelectObject && r.Words == std::vector<uint16_t>{0};
        });
        EXPECT_EQ(penSelections, k.Reselect ? 2 : 1);
        TPlayResult result;
        const QImage played = Play(wmf, 60, 60, &result);
        EXPECT_TRUE(result.Complete);
        EXPECT_EQ(result.Records, recorder.RecordCount());
        EXPECT_EQ(Rgb(played, 30, 50), 0x000000u);
        // (30, 50) is on the polyline drawn after the figure, and (20, 20) is inside every figure.
        EXPECT_EQ(Rgb(played, 20, 20), k.Brush == clBlack ? 0x000000u : 0xFF0000u);
    }
}

// One row of a played picture: '#' black, 'r' red, '.' white, '?' others.
std::string Row(const QImage& image, int y, int from, int to) {
    std::string row;
    for (int x = from; x < to; ++x) {
        const unsigned c = Rgb(image, x, y);
        row += c == 0 ? '#' : c == 0xFF0000 ? 'r' : c == 0xFFFFFF ? '.' : '?';
    }
    return row;
}

TEST(MetafileTest, DashedPensDrawDashes) {
    // The user-style pen's last fields give a two-entry dash array, 10 and 5, drawn as 10 pixels
    // on and 5 off. The dotted pen draws 3 on and 3 off.
    constexpr int64_t Geometric = 0x10000, UserStyle = 7, FlatEnds = 0x200, Dot = 2, Dash = 1;
    TEmfBuilder emf;
    // A geometric pen with a dash array of its own (as drawing programs write it), then
    // the standard dotted and dashed one-pixel pens.
    emf.Record(95, {1, 0, 0, 0, 0, Geometric | UserStyle | FlatEnds, 1, 0, 0x000000, 0, 2, 10, 5})
        .Record(37, {1})
        .Record(27, {0, 10})
        .Record(54, {60, 10})
        .Record(38, {2, Dot, 1, 0, 0x000000})
        .Record(37, {2})
        .Record(27, {0, 20})
        .Record(54, {60, 20})
        .Record(40, {1})
        .Record(38, {1, Dash, 1, 0, 0x000000})
        .Record(39, {3, 0, 0x0000FF, 0})
        .Record(37, {1})
        .Record(37, {3})
        .Record(43, {10, 40, 90, 90});
    const QImage image = Play(emf.Finish(), 100, 100);
    // The line from x 0 to 60 gives four 10-pixel dashes with gaps of 5; the row then stays white
    // to x 61.
    EXPECT_EQ(Row(image, 10, 0, 62), "##########.....##########.....##########.....##########.......");
    EXPECT_EQ(Row(image, 20, 0, 62), "###...###...###...###...###...###...###...###...###...###.....");
    // The rectangle's top edge is dashed, 18 on and 6 off, over the fill.
    EXPECT_EQ(Row(image, 40, 10, 60), "##################rrrrrr##################rrrrrr##");
    // Row 41 is fill throughout; its first pixel at x 10 is the left outline and is skipped.
    EXPECT_EQ(Row(image, 41, 10, 60).substr(1), std::string(49, 'r'));
    EXPECT_EQ(Rgb(image, 50, 60), 0xFF0000u);
}

TEST(MetafileTest, DashArraysOfADrawingProgramPlayDashed) {
    // dashes.svg written as EMF by Inkscape: user-style pens of 12 on 6 off (2 wide) and
    // 4 on 4 off (4 wide, red) across the picture.
    const QImage image = Play(ReadFixture("dashes-inkscape.emf"), 302, 200);
    // Collects the lengths of runs of dark pixels, red or black, along row y; a run counts only
    // once a light pixel ends it.
    const auto runs = [&](int y) {
        std::vector<int> lengths;
        int run = 0;
        for (int x = 15; x < 285; ++x) {
            const unsigned c = Rgb(image, x, y);
            if ((c & 0xFF) < 128 && (c >> 8 & 0xFF) < 128) {
                ++run;
            } else if (run > 0) {
                lengths.push_back(run);
                run = 0;
            }
        }
        return lengths;
    };
    const std::vector<int> black = runs(20), red = runs(45);
    ASSERT_GE(black.size(), 14u);
    EXPECT_LE(black.size(), 17u);
    // The first and last runs can be cut by the scan's x range of 15..285, so they go unchecked.
    for (size_t i = 1; i + 1 < black.size(); ++i) EXPECT_NEAR(black[i], 11.5, 1.5) << i;
    ASSERT_GE(red.size(), 30u);
    for (size_t i = 1; i + 1 < red.size(); ++i) EXPECT_NEAR(red[i], 4, 1) << i;
}

// With left 40 and right 0, the destination flips the picture horizontally, so the red band at x
// 0..10 plays at x 30..40.
TEST(MetafileTest, MirroredDestinationMirrorsThePicture) {
    TMetafileRecorder recorder(40, 20);
    recorder.Pen.Style = TPenStyle::Clear;
    recorder.Brush = {TBrushStyle::Solid, clRed};
    recorder.FillRect({0, 0, 10, 20});
    const Bytes emf = recorder.Finish();
    const QImage plain = Play(emf, 40, 20);
    QImage mirrored = test::WhiteImage(40, 20);
    {
        TQImageCanvas canvas(mirrored);
        PlayMetafile(canvas, emf, {40, 0, 0, 20});
    }
    EXPECT_EQ(Rgb(plain, 2, 10), 0xFF0000u);
    EXPECT_EQ(Rgb(plain, 37, 10), 0xFFFFFFu);
    EXPECT_EQ(Rgb(mirrored, 2, 10), 0xFFFFFFu);
    EXPECT_EQ(Rgb(mirrored, 37, 10), 0xFF0000u);
}

TEST(MetafileTest, CodecWrapsImagesAndPlaysMetafilesBackIntoImages) {
    // Registering twice must still leave exactly one metafile codec among the loaders.
    RegisterMetafileCodec();
    RegisterMetafileCodec();
    EXPECT_NE(dynamic_cast<TWMFLoader*>(&BitmapLoaders().FindLoader("WMF")), nullptr);
    EXPECT_NE(dynamic_cast<TWMFLoader*>(&BitmapLoaders().FindSaver("EMF")), nullptr);
    EXPECT_EQ(std::count_if(BitmapLoaders().Codecs().begin(), BitmapLoaders().Codecs().end(),
                            [](TBitmapLoader* c) { return dynamic_cast<TWMFLoader*>(c) != nullptr; }),
              1);

    TLinearBitmap image;
    image.New(3, 2, TPixelFormat::Rgb24);
    // Six distinct colours let the decoded picture use an 8-bit palette.
    const TImageColor colours[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000, 0x808080};
    for (int i = 0; i < 6; ++i) image.SetPixel(i % 3, i / 3, colours[i]);
    TWMFLoader codec;
    for (const char* ext : {"EMF", "WMF"}) {
        SCOPED_TRACE(ext);
        const Bytes bytes = codec.Encode(ext, image);
        EXPECT_EQ(ReadMetafileHeader(bytes).Format,
                  ext[0] == 'E' ? TMetafileFormat::Enhanced : TMetafileFormat::Windows);
        TLinearBitmap back;
        codec.Decode(bytes.data(), bytes.size(), ext, back);
        ASSERT_EQ(back.Width(), 3);
        ASSERT_EQ(back.Height(), 2);
        EXPECT_EQ(back.PixelFormat(), TPixelFormat::Indexed8);  // six colours
        for (int i = 0; i < 6; ++i) EXPECT_EQ(back.GetPixel(i % 3, i / 3), colours[i]) << i;
    }
    TLinearBitmap played;
    const Bytes inkscape = ReadFixture("shapes-inkscape.emf");
    codec.Decode(inkscape.data(), inkscape.size(), "EMF", played);
    // Shapes without smoothing: few colours, so a palette of them.
    EXPECT_EQ(played.PixelFormat(), TPixelFormat::Indexed8);
    EXPECT_EQ(played.Width(), 200);
    EXPECT_EQ(played.GetPixel(40, 30), 0x0000FFu);
    // Through the codec, only the first 20 bytes of the file are refused with ELinearBitmap.
    EXPECT_THROW(codec.Decode(inkscape.data(), 20, "EMF", played), ELinearBitmap);
}

// A 16384-square frame would mean 2^28 pixels; decoding caps the picture at 2^24, about 4096
// square, keeping its square shape. The curve's far-apart points must still record in under 4096
// bytes.
TEST(MetafileTest, AFewBytesClaimingAHugeFrameOrCurveStayCheap) {
    // A frame of 16384 x 16384 pixels holding one curve whose points lie far apart.
    TMetafileRecorder recorder(16384, 16384, 96, nullptr, TMetafileFormat::Enhanced);
    const TPoint curve[] = {{0, 0}, {2000000000, 2000000000}, {-2000000000, 2000000000}, {2000000000, -2000000000}};
    recorder.PolyBezier(curve);
    const Bytes bytes = recorder.Finish();
    ASSERT_LT(bytes.size(), 4096u);
    TWMFLoader codec;
    TLinearBitmap played;
    codec.Decode(bytes.data(), bytes.size(), "EMF", played);
    EXPECT_LE(std::int64_t(played.Width()) * played.Height(), std::int64_t{1} << 24);
    EXPECT_NEAR(played.Width(), 4096, 8);
    EXPECT_EQ(played.Width(), played.Height());
}

}  // namespace
}  // namespace quillary
