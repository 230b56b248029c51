#pragma once

#include "foundation/Exception.h"

namespace quillary {

// Data that is not a diagram of this program: wrong signature or an unknown object kind.
class EInvalidDiagram : public Exception {
public:
    EInvalidDiagram() : Exception("Invalid diagram") {}
};

// Data that is not a template palette: wrong signature.
class EInvalidPalette : public Exception {
public:
    EInvalidPalette() : Exception("Invalid template palette") {}
};

// A file written by a newer program version.
class ELaterVersion : public Exception {
public:
    ELaterVersion() : Exception("File from later program version") {}
};

}  // namespace quillary
