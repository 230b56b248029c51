#pragma once

#include "foundation/Exception.h"

#include <cstdint>
#include <string>

namespace quillary {

// A failure to parse or evaluate an expression. `Position` is the 1-based index of the
// character of the parsed text where it was found (0 when none applies), so input fields
// can put the caret there.
class EExpressionError : public Exception {
public:
    EExpressionError(const std::string& message, std::int32_t position)
        : Exception(message), Position(position) {}
    std::int32_t Position;
};

// An evaluation stopped because it nested too deeply or ran too long. It passes through
// function calls and solvers unchanged, so no caller mistakes it for an ordinary failure
// and keeps going.
class EExpressionLimit : public EExpressionError {
public:
    using EExpressionError::EExpressionError;
};

// An invalid floating-point operation inside a function (0 * inf, root or logarithm of a
// negative number, an integer conversion out of range).
class EInvalidOperation : public Exception {
public:
    EInvalidOperation() : Exception(Message) {}
    static constexpr const char* Message = "Invalid floating point operation";
};

}  // namespace quillary
