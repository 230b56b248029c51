#pragma once

#include "foundation/Exception.h"

namespace quillary {

// Data that is not a diagram of this program: wrong signature or an unknown object kind.
class EInvalidDiagram : public Exception {
public:
    EInvalidDiagram() : Exception("Invalid diagram") {}
};

// A document written by a newer program version.
class ELaterVersion : public Exception {
public:
    ELaterVersion() : Exception("File from later program version") {}
};

}  // namespace quillary
