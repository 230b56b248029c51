#pragma once

#include <cstdint>
#include <string_view>

#include <QIcon>

namespace quillary {

// Toolbar icons: the desktop theme's where it has one, else drawn by the program; none for
// commands without a picture.
QIcon CommandIcon(std::string_view commandName);

// The glyph of a style button for a property value (line width, corner radius, colours,
// line ends), drawn at the given device pixel ratio.
QIcon StyleGlyph(int property, std::int32_t value, double devicePixelRatio);

}  // namespace quillary
