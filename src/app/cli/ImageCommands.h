#pragma once

#include <span>

namespace quillary::cli {

// quillary-cli image-info FILE [--plugins DIR]: size, pixel format and codec of an image.
int RunImageInfo(std::span<char* const> args);
// quillary-cli image-convert IN OUT [--scale F] [--gamma G] [--plugins DIR]: reads an
// image, optionally resizes it, and writes it in the format of OUT's extension.
int RunImageConvert(std::span<char* const> args);

}  // namespace quillary::cli
