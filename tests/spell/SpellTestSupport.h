/*
 * Gives the spell tests a temporary folder that deletes itself and its contents, plus whole-file
 * binary writes and reads, all on plain string paths.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quillary::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillary-spell-XXXXXX").string();
        // mkdtemp replaces the X's in place and creates the folder, so the pattern must be a
        // writable buffer.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // Giving the owner full rights first lets remove_all delete folders a test made read-only;
        // errors are ignored so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
    // Parent folders are created, so a name may include subfolders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quillary::test
