#pragma once

#include <cstdint>
#include <string>

namespace quillary {

class TProgramSetup;

// The options the editor reads, with their stored defaults.
struct TEditorOptions {
    std::int32_t DisplayUnits = 0;
    std::int32_t GridX = 2520;
    std::int32_t GridY = 2520;
    bool ShowGrid = false;
    bool ShowMargins = false;
    std::int32_t UndoLevels = 5;
    double PrintScaling = 1.0;
    bool DefaultGroupLinks = true;
    bool DefaultGroupAnchors = true;
    bool ReversePrint = false;
    std::int32_t ClipboardScale = 1;  // 1 to 16: size factor of copied pictures
    bool Antialiasing = true;
    // The folder of the spell check's word lists (UTF-8); empty: the data folder.
    std::string DictionaryPath;

    void Load(const TProgramSetup& setup);
    // The settings that differ from their defaults' places (only the dictionary folder
    // so far, which is kept only when it is not the data folder).
    void Save(TProgramSetup& setup) const;
    // DictionaryPath, or the data folder when it is empty.
    std::string DictionaryFolder() const;
};

}  // namespace quillary
