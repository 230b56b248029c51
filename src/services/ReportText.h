#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Pieces of the bug report that the crash signal handler writes too, so they use no
// allocation and no locale: a bounded text buffer and formatters on it.
namespace quillary::report {

inline constexpr std::string_view ApplicationLabel = "Application: ";
inline constexpr std::string_view DescribePrompt = "Please describe what you did do before the error occurred:";
inline constexpr std::string_view ReplyNote =
    "(You cannot expect a direct reply to this bug report, but it will be used to make the next version better!)";
inline constexpr std::string_view ExceptionAddressLabel = "Exception address: ";
inline constexpr std::string_view StackTraceLabel = "Stack trace: ";
inline constexpr std::string_view CaughtByLabel = "Caught by: ";
inline constexpr std::string_view ActiveFormLabel = "Active form: ";
inline constexpr std::string_view SystemVersionLabel = "Linux version: ";
inline constexpr std::string_view BuildIdLabel = "Build ID: ";

// Text collected into a caller's buffer; what does not fit is cut off.
class TReportWriter {
public:
    explicit TReportWriter(std::span<char> buffer) : buffer_(buffer) {}

    void Append(std::string_view text);
    void Append(char c) { Append(std::string_view(&c, 1)); }
    void AppendDecimal(std::uint64_t value);
    // 16 upper-case hexadecimal digits.
    void AppendAddress(std::uintptr_t address) { AppendHex(address, 16); }
    // Upper-case hexadecimal, at least minDigits digits.
    void AppendHex(std::uint64_t value, int minDigits);

    std::string_view Text() const { return {buffer_.data(), size_}; }

private:
    std::span<char> buffer_;
    size_t size_ = 0;
};

// A full stop follows a message whose last character has a code above that of "." (after
// letters, digits and "?", not after "!", ")" or ".").
bool NeedsFullStop(char32_t lastCharacter);

// The message of a memory access fault at codeAddress touching accessedAddress; module is
// the file name of the code's module, empty when unknown. Ends without a full stop.
void AppendMemoryAccessMessage(TReportWriter& out, std::uintptr_t codeAddress, std::uintptr_t accessedAddress,
                               std::string_view module, bool write);

// The address as its module's file name + "+" + the offset into it (eight or more hex
// digits), which stays the same from run to run; the absolute address when no module holds
// it. Then ", " + the nearest exported symbol at or below it when one is known.
void AppendDescribedAddress(TReportWriter& out, std::uintptr_t address);

// Creates a new report file prefix + seconds + ".txt", or prefix + seconds + "-N.txt"
// (N = 2, 3, ...) when that name is taken; an existing file is never opened. Returns the
// descriptor, or -1; path receives the name, ending in a NUL. Safe in a signal handler.
int CreateReportFile(std::string_view prefix, std::uint64_t seconds, std::span<char> path);

// The GNU build id of the executable as hexadecimal digits; empty when it has none.
std::string ExecutableBuildId();

// The file name of the module holding an address, empty when unknown.
std::string_view ModuleFileName(std::uintptr_t address);

}  // namespace quillary::report
