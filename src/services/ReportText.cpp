#include "services/ReportText.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace quillary::report {

namespace {

// Addresses below this are offsets from a null pointer.
constexpr std::uintptr_t NullPageLimit = 1024;

}  // namespace

void TReportWriter::Append(std::string_view text) {
    const size_t count = std::min(text.size(), buffer_.size() - size_);
    std::memcpy(buffer_.data() + size_, text.data(), count);
    size_ += count;
}

void TReportWriter::AppendDecimal(std::uint64_t value) {
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) Append(digits[--count]);
}

void TReportWriter::AppendAddress(std::uintptr_t address) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    for (int shift = int(sizeof address * 8) - 4; shift >= 0; shift -= 4) Append(HexDigits[(address >> shift) & 15]);
}

bool NeedsFullStop(char32_t lastCharacter) { return lastCharacter > U'.'; }

void AppendMemoryAccessMessage(TReportWriter& out, std::uintptr_t codeAddress, std::uintptr_t accessedAddress,
                               std::string_view module, bool write) {
    out.Append("Invalid access to memory location");
    if (!module.empty()) {
        out.Append(" in module '");
        out.Append(module);
        out.Append('\'');
    }
    const std::string_view access = write ? "Write" : "Read";
    if (codeAddress < NullPageLimit) {
        out.Append(". NIL function or method call");
    } else if (accessedAddress < NullPageLimit) {
        out.Append(". ");
        out.Append(access);
        out.Append(" of NIL pointer");
    } else {
        out.Append(": ");
        out.Append(access);
    }
}

std::string_view ModuleFileName(std::uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    std::string_view path(info.dli_fname);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void AppendDescribedAddress(TReportWriter& out, std::uintptr_t address) {
    out.AppendAddress(address);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname) {
        out.Append(", ");
        out.Append(info.dli_sname);
    }
}

}  // namespace quillary::report
