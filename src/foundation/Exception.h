#pragma once

#include <stdexcept>
#include <string>

namespace quillary {

// Every failure of the program is an exception carrying a plain, user-visible message.
// Subclasses only tell callers what kind of failure it was; the message says the rest.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// Failures of streams and files.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A stream that cannot be created with the arguments given.
class EStreamCreate : public Exception {
public:
    using Exception::Exception;
};

// The quiet abort: the operation stops and no message is shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

}  // namespace quillary
