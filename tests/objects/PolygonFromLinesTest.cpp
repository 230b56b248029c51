/*
 * Tests CreatePolygonFromLines, which joins a group of straight line objects that close a loop
 * into one polygon object. Lines builds such a group from segments. The first test checks that the
 * polygon takes the first line's colour and width, spans the bounding box of the endpoints, and
 * stores its corners as fractions of that box. The second checks the exact message of each
 * refusal: too few lines, lines that do not form one closed loop, corners that lie on one line,
 * and a group holding a line that is not a simple straight line.
 */
#include "objects/PolygonFromLines.h"

#include "document/BaseObjectList.h"
#include "foundation/Exception.h"
#include "objects/Connectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillary {
namespace {

struct TSegment {
    TPoint A, B;
};

// Each segment becomes a straight line made with CreateStyled and a null argument. The list owns
// them in segment order.
std::unique_ptr<TBaseObjectList> Lines(const std::vector<TSegment>& segments) {
    auto list = std::make_unique<TBaseObjectList>();
    for (const TSegment& s : segments) {
        auto line = TStraightLineObject::CreateStyled(nullptr);
        line->P1 = s.A;
        line->P2 = s.B;
        list->Add(std::move(line));
    }
    return list;
}

TEST(PolygonFromLinesTest, TriangleFromItsSides) {
    // The second and third sides are given end first, so joining must match endpoints in either
    // direction. The box is (0, 0)-(100, 80), so the corner (50, 80) is stored as (0.5, 1).
    auto lines = Lines({{{0, 0}, {100, 0}}, {{50, 80}, {100, 0}}, {{50, 80}, {0, 0}}});
    auto& first = static_cast<TStraightLineObject&>(lines->Object(0));
    first.LineColor = clRed;
    first.LineWidth = 1234;
    const auto polygon = CreatePolygonFromLines(*lines);
    EXPECT_EQ(polygon->Name, "Polygon");
    EXPECT_EQ(polygon->LineColor, clRed);
    EXPECT_EQ(polygon->LineWidth, 1234);
    EXPECT_EQ(polygon->P1, (TPoint{0, 0}));
    EXPECT_EQ(polygon->P2, (TPoint{100, 80}));
    EXPECT_EQ(polygon->LinkPoints, (TLinkPointArray{{0, 0}, {0.5, 1}, {1, 0}}));
}

TEST(PolygonFromLinesTest, RefusedGroups) {
    struct TCase {
        std::vector<TSegment> Segments;
        const char* Message;
    };
    // Two lines with the same endpoints are too few. A loose fourth line and an open chain both
    // count as not connected, and corners all on y = 0 fail with the floating point message.
    const TCase cases[] = {
        {{{{0, 0}, {1, 1}}, {{1, 1}, {0, 0}}}, "Too few lines to create polygon"},
        // A triangle with a fourth line that touches nothing.
        {{{{0, 0}, {100, 0}}, {{100, 0}, {50, 80}}, {{50, 80}, {0, 0}}, {{200, 200}, {300, 300}}},
         "Group must consist of connected lines"},
        // An open chain.
        {{{{0, 0}, {100, 0}}, {{100, 0}, {100, 100}}, {{100, 100}, {0, 100}}},
         "Group must consist of connected lines"},
        // Joints all on one horizontal line.
        {{{{0, 0}, {100, 0}}, {{100, 0}, {50, 0}}, {{50, 0}, {0, 0}}},
         "Invalid floating point operation"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        auto lines = Lines(c.Segments);
        try {
            CreatePolygonFromLines(*lines);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Compares the exact text each refusal carries.
            EXPECT_STREQ(e.what(), c.Message);
        }
    }

    // Two straight lines plus an axis line close a triangle, yet the group is refused because of
    // the axis line's kind.
    auto mixed = Lines({{{0, 0}, {100, 0}}, {{100, 0}, {50, 80}}});
    auto axis = std::make_unique<TAxisLineObject>();
    axis->P1 = {50, 80};
    axis->P2 = {0, 0};
    mixed->Add(std::move(axis));
    try {
        CreatePolygonFromLines(*mixed);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "All objects in group must be simple lines");
    }
}

}  // namespace
}  // namespace quillary
