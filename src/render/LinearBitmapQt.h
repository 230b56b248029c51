#pragma once

// Images of the image model as Qt images and back, for the layers that paint with Qt.

#include "foundation/LinearBitmap.h"

#include <QImage>

namespace quillary {

// 8-bit: indexed with the palette; 16-bit: 16-bit grey; 24-bit: blue-green-red bytes;
// 32-bit: opaque RGB32. The QImage owns a copy of the pixels.
QImage ToQImage(const TLinearBitmap& image);
// Indexed and 8-bit grey images become 8-bit, 16-bit grey stays 16-bit, everything else
// 24-bit; transparent pixels are blended over white. A null QImage empties Image.
void FromQImage(const QImage& source, TLinearBitmap& image);

}  // namespace quillary
