#pragma once

#include <span>

namespace quillary::cli {

// quillary-cli gallery OUT [--shadows]: writes a sample document with every text markup
// code, every alignment and every shape kind (page 1), every line style and line end, and
// connectors joining shapes (page 2).
int RunGallery(std::span<char* const> args);

}  // namespace quillary::cli
