/*
 * Turns a closed chain of straight lines into a polygon. The lines are walked joint to joint from
 * the first line's start, and each joint becomes a vertex. The polygon's box is set to the joints'
 * extent, and each vertex is stored as a fraction of that box.
 */
#include "objects/PolygonFromLines.h"

#include "document/BaseObjectList.h"
#include "document/ObjectKinds.h"
#include "foundation/Exception.h"
#include "objects/Connectors.h"

#include <algorithm>
#include <vector>

namespace quillary {

std::unique_ptr<TPolygonObject> CreatePolygonFromLines(const TBaseObjectList& lines) {
    const std::int32_t count = lines.Count();
    if (count < 3) throw Exception("Too few lines to create polygon");
    auto polygon = TPolygonObject::CreateStyled(nullptr);
    const TBaseObject& first = lines.Object(0);
    polygon->Assign(first);
    if (polygon->Name == KindName(first.ClassName())) polygon->Name = "Polygon";

    // Each line is walked once; the last joint must lead back to the first line, so a
    // stray line or an open chain is refused instead of leaving a vertex out.
    std::vector<bool> used(std::size_t(count), false);
    std::vector<TPoint> joints;
    joints.reserve(std::size_t(count));
    std::int32_t current = 0;
    // The walk leaves the first line through its start, so the first line is reached again last,
    // through its other end.
    TPoint point = first.P1;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!dynamic_cast<const TStraightLineObject*>(&lines.Object(current)))
            throw Exception("All objects in group must be simple lines");
        used[std::size_t(current)] = true;
        joints.push_back(point);
        const bool closing = i == count - 1;
        std::int32_t next = -1;
        for (std::int32_t j = 0; j < count && next < 0; ++j) {
            if (j == current || (used[std::size_t(j)] && !(closing && j == 0))) continue;
            const TBaseObject& line = lines.Object(j);
            if (line.P1 == point || line.P2 == point) next = j;
        }
        if (next < 0 || (closing && next != 0))
            throw Exception("Group must consist of connected lines");
        const TBaseObject& line = lines.Object(next);
        point = line.P1 == point ? line.P2 : line.P1;
        current = next;
    }

    const auto [minX, maxX] = std::minmax_element(
        joints.begin(), joints.end(), [](TPoint a, TPoint b) { return a.X < b.X; });
    const auto [minY, maxY] = std::minmax_element(
        joints.begin(), joints.end(), [](TPoint a, TPoint b) { return a.Y < b.Y; });
    const double w = double(maxX->X) - minX->X, h = double(maxY->Y) - minY->Y;
    // A zero width or height would make the fractions below divide by zero.
    if (w == 0 || h == 0) throw Exception("Invalid floating point operation");
    polygon->P1 = {minX->X, minY->Y};
    polygon->P2 = {maxX->X, maxY->Y};
    polygon->LinkPoints.clear();
    for (const TPoint& p : joints)
        polygon->LinkPoints.push_back({(p.X - minX->X) / w, (p.Y - minY->Y) / h});
    return polygon;
}

}  // namespace quillary
