#pragma once

#include <functional>
#include <string>

namespace quillary {

// Saves a file so that a failed save never destroys the previous one: Write fills a new
// file in the same folder, which is synced and then renamed over FileName, keeping the
// old file's permissions. The new file is deleted on failure.
void SaveReplacingFile(const std::string& fileName,
                       const std::function<void(const std::string& temporary)>& write);

// A new empty file in the system's temporary folder ending in "." + Ext, created
// exclusively with an unguessable name; the caller deletes it.
std::string CreateTemporaryFile(const std::string& ext);

}  // namespace quillary
