#pragma once

#include <QString>

namespace quillary {

// The folder of read-only data (palettes, help): beside the executable when it holds
// them, else ../share/quillary relative to it.
QString DataFolder();

}  // namespace quillary
