/*
 * Formats crash-report text into a fixed buffer without allocating. It also names the module and
 * symbol around a code address, creates a report file under a fresh name and reads the
 * executable's build id. TReportWriter is the sink every formatter appends to, and it cuts text at
 * the buffer's end rather than growing. CreateReportFile builds its candidate names with a writer
 * over the caller's path buffer.
 */
#include "services/ReportText.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

namespace quillary::report {

namespace {

// Addresses below this are offsets from a null pointer.
constexpr std::uintptr_t NullPageLimit = 1024;

}  // namespace

void TReportWriter::Append(std::string_view text) {
    // Only what fits in the space left is copied; once the buffer is full, later appends add
    // nothing.
    const size_t count = std::min(text.size(), buffer_.size() - size_);
    std::memcpy(buffer_.data() + size_, text.data(), count);
    size_ += count;
}

void TReportWriter::AppendDecimal(std::uint64_t value) {
    // Twenty places hold the largest 64-bit value. Digits come out lowest first and are appended
    // in reverse: 305 yields 5, 0, 3 and prints "305".
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) Append(digits[--count]);
}

void TReportWriter::AppendHex(std::uint64_t value, int minDigits) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    // Counts the significant hex digits, at least one so that 0 prints "0", then pads up to
    // minDigits capped at 16. For example, 0x1A3 with minDigits 8 has 3 significant digits and
    // prints "000001A3".
    int digits = 1;
    while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
    digits = std::max(digits, std::min(minDigits, 16));
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) Append(HexDigits[(value >> shift) & 15]);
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
    // A code address in the first 1024 bytes means a call through a null function pointer.
    // Otherwise an accessed address there means a null data pointer: a read at 0x10 gives ". Read
    // of NIL pointer".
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

namespace {

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view ModuleFileName(std::uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    return BaseName(info.dli_fname);
}

void AppendDescribedAddress(TReportWriter& out, std::uintptr_t address) {
    Dl_info info{};
    const bool known = dladdr(reinterpret_cast<void*>(address), &info) != 0;
    const auto base = std::uintptr_t(known ? info.dli_fbase : nullptr);
    // The offset form needs a named module whose base lies at or below the address, so the
    // subtraction cannot wrap.
    if (known && info.dli_fname && *info.dli_fname && base != 0 && base <= address) {
        out.Append(BaseName(info.dli_fname));
        out.Append('+');
        out.AppendHex(address - base, 8);
    } else {
        out.AppendAddress(address);
    }
    if (known && info.dli_sname) {
        out.Append(", ");
        out.Append(info.dli_sname);
    }
}

int CreateReportFile(std::string_view prefix, std::uint64_t seconds, std::span<char> path) {
    constexpr int MaxTries = 1000;
    // errno is saved and restored, so a caller in a signal handler sees it unchanged.
    const int savedErrno = errno;
    int fd = -1;
    for (int n = 1; n <= MaxTries; ++n) {
        // The writer gets one byte less than the buffer, which leaves room for the NUL written
        // below; path must not be empty.
        TReportWriter name(path.first(path.size() - 1));
        name.Append(prefix);
        name.AppendDecimal(seconds);
        if (n > 1) {
            name.Append('-');
            name.AppendDecimal(std::uint64_t(n));
        }
        name.Append(".txt");
        path[name.Text().size()] = '\0';
        fd = open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only EEXIST moves on to the next suffix; success or any other error ends the loop. With
        // prefix "bug" and seconds 1700 the names tried are bug1700.txt, bug1700-2.txt, and so on
        // up to bug1700-1000.txt.
        if (fd >= 0 || errno != EEXIST) break;
    }
    errno = savedErrno;
    return fd;
}

namespace {

// Hex digits of the NT_GNU_BUILD_ID note among the notes of one segment.
std::string BuildIdInNotes(const unsigned char* notes, size_t size) {
    // Note name and descriptor sizes are padded to multiples of 4, so 5 becomes 8.
    const auto aligned = [](size_t n) { return (n + 3) & ~size_t(3); };
    size_t at = 0;
    while (size - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + at, sizeof header);
        at += sizeof header;
        const size_t nameSize = aligned(header.n_namesz);
        const size_t descSize = aligned(header.n_descsz);
        // A note claiming more bytes than remain in the segment stops the scan instead of reading
        // past it.
        if (nameSize > size - at || descSize > size - at - nameSize) break;
        const unsigned char* name = notes + at;
        const unsigned char* desc = name + nameSize;
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
            static constexpr char HexDigits[] = "0123456789abcdef";
            std::string hex;
            for (size_t i = 0; i < header.n_descsz; ++i) {
                hex += HexDigits[desc[i] >> 4];
                hex += HexDigits[desc[i] & 15];
            }
            return hex;
        }
        at += nameSize + descSize;
    }
    return {};
}

}  // namespace

std::string ExecutableBuildId() {
    std::string id;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            // The executable comes first.
            auto& found = *static_cast<std::string*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum && found.empty(); ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE) continue;
                found = BuildIdInNotes(reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
                                       segment.p_memsz);
            }
            // Returning nonzero stops dl_iterate_phdr after the first object, so only that
            // object's segments are searched.
            return 1;
        },
        &id);
    return id;
}

}  // namespace quillary::report
