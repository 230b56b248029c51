#pragma once

// The make-polygon command's model part: a closed chain of straight lines becomes a
// polygon through their joints.

#include "objects/Shapes.h"

#include <memory>

namespace quillary {

class TBaseObjectList;

// A polygon whose vertices are the joints of `lines`, walked from the first line's start
// along lines that share an end point, each line used once, until the chain closes. Outline,
// text and style come from the first line. Fails with "Too few lines to create polygon",
// "All objects in group must be simple lines", "Group must consist of connected lines", or
// "Invalid floating point operation" when all joints lie on one horizontal or vertical line.
std::unique_ptr<TPolygonObject> CreatePolygonFromLines(const TBaseObjectList& lines);

}  // namespace quillary
