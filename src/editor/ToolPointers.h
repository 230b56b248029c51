#pragma once

#include <QCursor>

namespace quillary {

// The pointers of the drawing area that the desktop has no shape for.
enum class TToolPointer { Zoom, Draw, CurvePoint, Rotate };

// The pointer drawn by the program at the screen's device pixel ratio, so that it stays
// sharp on scaled screens; made once per shape and ratio.
QCursor ToolPointer(TToolPointer shape, qreal devicePixelRatio);

}  // namespace quillary
