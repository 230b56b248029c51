/*
 * Keeps a settings file in memory as a list of "name=value" lines, read once by the constructor
 * and written back whole by Save, which the destructor calls. Lookups scan the lines in order,
 * compare names case-insensitively and take the first match. A write replaces that line and drops
 * later lines with the same name, or appends a new line. Every value is text on one line: integers
 * in decimal, booleans as 1 or 0, floats through FormatSetupFloat, and binary data through an
 * escape that keeps control bytes out. A file that was not read completely is never written back,
 * so its unread lines are not lost.
 */
#include "services/ProgramSetupIni.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <unistd.h>

#include <cerrno>

#include <QFile>

#include "foundation/SafeSave.h"
#include "services/FloatText.h"

namespace quillary {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr char Escape = '\\';
// Escaped bytes 0–31 become 65–96 and the backslash (92) becomes 157, so no escaped form contains
// CR, LF or another control byte.
constexpr int EscapeOffset = 65;

// CR and LF would split the line. The backslash is escaped as well, so that a literal backslash
// cannot be read as the start of an escape.
bool NeedsEscape(std::uint8_t byte) { return byte < 32 || byte == std::uint8_t(Escape); }

void CheckName(std::string_view name) {
    // A name with "=" or a line break could not be read back as the name part of its line.
    if (name.empty() || name.find_first_of("=\r\n") != std::string_view::npos)
        throw std::invalid_argument("Invalid setting name: " + std::string(name));
}

// The name part of a line, or nullopt when the line holds no "=".
std::optional<std::string_view> LineName(std::string_view line) {
    // The line splits at the first "=", so a value may contain "=" but a name may not.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return line.substr(0, equals);
}

bool LineHasName(std::string_view line, std::string_view name) {
    auto lineName = LineName(line);
    return lineName && SameSetupName(*lineName, name);
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// CR, LF and CRLF each end a line, and CRLF counts as one break. A final break adds no empty line:
// "a=1\r\nb=2\n" gives two lines.
std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace

std::string EscapeSetupBinary(std::span<const std::uint8_t> data) {
    std::string text;
    text.reserve(data.size() + data.size() / 4);
    for (std::uint8_t byte : data) {
        if (NeedsEscape(byte)) {
            text += Escape;
            // For example, LF (10) is written as a backslash followed by 'K' (75), and a backslash
            // as a backslash followed by byte 157.
            text += char(std::uint8_t(byte + EscapeOffset));
        } else {
            text += char(byte);
        }
    }
    return text;
}

size_t UnescapeSetupBinary(std::string_view text, std::span<std::uint8_t> buffer) {
    size_t count = 0;
    // Decoding stops when the buffer is full, and the bytes that did not fit are dropped. The
    // count returned is the number of bytes filled.
    for (size_t i = 0; i < text.size() && count < buffer.size(); ++i) {
        std::uint8_t byte = std::uint8_t(text[i]);
        if (byte == std::uint8_t(Escape)) {
            if (i + 1 == text.size()) break;
            byte = std::uint8_t(std::uint8_t(text[++i]) - EscapeOffset);
            // An escape that decodes to a byte which needs no escape was not written by
            // EscapeSetupBinary. Decoding stops there and keeps the bytes already decoded.
            if (!NeedsEscape(byte)) break;
        }
        buffer[count++] = byte;
    }
    return count;
}

TProgramSetupIni::TProgramSetupIni(QString fileName) : fileName_(std::move(fileName)) {
    // Only a regular file is read: a pipe at the path would hold the start up.
    const int fd = OpenRegularFile(QFile::encodeName(fileName_).toStdString());
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // A missing file counts as complete so that Save can create it. Any other open failure
        // leaves complete_ false, and the file is then never written.
        complete_ = fd < 0 && errno == ENOENT;
        if (fd >= 0) ::close(fd);
        return;
    }
    // Asking for one byte more than MaxFileSize shows that the file is too large without reading
    // all of it.
    QByteArray bytes = file.read(MaxFileSize + 1);
    complete_ = file.error() == QFileDevice::NoError && bytes.size() <= MaxFileSize;
    if (bytes.size() > MaxFileSize) {
        // Too large to be ours: keep the whole lines that fit.
        bytes.truncate(MaxFileSize);
        qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        // Cutting at the last break drops a partial final line. lastIndexOf gives -1 when there is
        // no break, and in that case nothing is kept.
        bytes.truncate(std::max<qsizetype>(lastBreak, 0));
    }
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    // The byte-order mark is remembered so that Save writes it back.
    byteOrderMark_ = text.starts_with(ByteOrderMark);
    if (byteOrderMark_) text.remove_prefix(ByteOrderMark.size());
    lines_ = SplitLines(text);
}

TProgramSetupIni::~TProgramSetupIni() { Save(); }

bool TProgramSetupIni::Save() const {
    // Saving after a partial or failed read would overwrite the lines that were never loaded.
    if (!complete_) return false;
    std::string text = byteOrderMark_ ? std::string(ByteOrderMark) : std::string();
    text.reserve(FileSize());
    // Every line is written back ending in LF, whatever break the file used before.
    for (const std::string& line : lines_) text.append(line).append("\n");
    try {
        SaveFileSafely(QFile::encodeName(fileName_).toStdString(),
                       [&text](TBaseStream& stream) { stream.Write(text.data(), std::int32_t(text.size())); });
    } catch (const EInOutError&) {
        return false;
    }
    return true;
}

// This counts exactly what Save writes: the mark, if any, plus each line and its LF.
size_t TProgramSetupIni::FileSize() const {
    size_t size = byteOrderMark_ ? ByteOrderMark.size() : 0;
    for (const std::string& line : lines_) size += line.size() + 1;
    return size;
}

const std::string* TProgramSetupIni::FindValue(std::string_view name) const {
    for (const std::string& line : lines_)
        if (LineHasName(line, name)) return &line;
    return nullptr;
}

void TProgramSetupIni::SetLine(std::string_view name, std::string_view value) {
    CheckName(name);
    // The file would be read cut at the next start; the size of a replaced line is not
    // subtracted, so the check errs on the safe side.
    if (FileSize() + name.size() + value.size() + 2 > size_t(MaxFileSize)) FailWrite(name);
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    line.append(name).append("=").append(value);

    // The first line of that name takes the value; copies left by hand are dropped.
    auto hasName = [name](const std::string& l) { return LineHasName(l, name); };
    auto first = std::find_if(lines_.begin(), lines_.end(), hasName);
    if (first == lines_.end()) {
        lines_.push_back(std::move(line));
        return;
    }
    *first = std::move(line);
    lines_.erase(std::remove_if(first + 1, lines_.end(), hasName), lines_.end());
}

bool TProgramSetupIni::ValueExists(std::string_view name) const { return FindValue(name) != nullptr; }

void TProgramSetupIni::DeleteValue(std::string_view name) {
    std::erase_if(lines_, [name](const std::string& line) { return LineHasName(line, name); });
}

void TProgramSetupIni::WriteString(std::string_view name, std::string_view value) {
    // An empty string deletes the value, so reading it back gives nullopt, not "". The name is
    // still checked so that a bad name fails here too.
    if (value.empty()) {
        CheckName(name);
        DeleteValue(name);
        return;
    }
    std::string oneLine;
    oneLine.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // Each break becomes one space and a CRLF counts as one break, so "a\r\nb" is stored as "a
        // b".
        if (c == '\r' || c == '\n') {
            oneLine += ' ';
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else {
            oneLine += c;
        }
    }
    SetLine(name, oneLine);
}

void TProgramSetupIni::WriteInteger(std::string_view name, std::int32_t value) {
    SetLine(name, std::to_string(value));
}

void TProgramSetupIni::WriteFloat(std::string_view name, double value) {
    SetLine(name, FormatSetupFloat(value));
}

void TProgramSetupIni::WriteBool(std::string_view name, bool value) { SetLine(name, value ? "1" : "0"); }

void TProgramSetupIni::WriteBinary(std::string_view name, std::span<const std::uint8_t> data) {
    SetLine(name, EscapeSetupBinary(data));
}

std::optional<std::string> TProgramSetupIni::ReadString(std::string_view name) const {
    const std::string* line = FindValue(name);
    if (!line) return std::nullopt;
    // The value is everything after the first "=", with its blanks kept.
    return line->substr(line->find('=') + 1);
}

std::optional<std::int32_t> TProgramSetupIni::ReadInteger(std::string_view name) const {
    auto text = ReadString(name);
    if (!text) return std::nullopt;
    std::string_view digits = TrimBlanks(*text);
    // from_chars rejects a leading '+', so a single one is stripped: " +42 " reads as 42, while
    // "+-5" keeps its '+' and fails. A value out of the int32 range also gives nullopt.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<double> TProgramSetupIni::ReadFloat(std::string_view name) const {
    auto text = ReadString(name);
    if (!text) return std::nullopt;
    return ParseSetupFloat(*text);
}

std::optional<bool> TProgramSetupIni::ReadBool(std::string_view name) const {
    auto text = ReadString(name);
    if (!text) return std::nullopt;
    // Any text other than exactly "0", even an empty value written by hand, reads as true.
    return *text != "0";
}

size_t TProgramSetupIni::ReadBinary(std::string_view name, std::span<std::uint8_t> buffer) const {
    auto text = ReadString(name);
    // A missing value reads as zero bytes.
    if (!text) return 0;
    return UnescapeSetupBinary(*text, buffer);
}

}  // namespace quillary
