/*
 * Fills the editor options from the program setup and writes back the single setting this code
 * stores, the dictionary folder. Load keeps each grid step at 1 or more and the clipboard scale
 * within 1 to 16, and sets the print scaling to 1 when the stored value is not a positive finite
 * number. DictionaryFolder and Save both treat an empty path and the data folder as the same
 * default.
 */
#include "editor/EditorOptions.h"

#include <algorithm>
#include <cmath>

#include "services/DataFolder.h"
#include "services/ProgramSetup.h"

namespace quillary {

void TEditorOptions::Load(const TProgramSetup& setup) {
    DisplayUnits = setup.ReadSetting(settings::DisplayUnits);
    // A stored step of 0 or below becomes 1; for example, -5 gives 1.
    GridX = std::max(1, setup.ReadSetting(settings::GridX));
    GridY = std::max(1, setup.ReadSetting(settings::GridY));
    ShowGrid = setup.ReadSetting(settings::ShowGrid);
    ShowMargins = setup.ReadSetting(settings::ShowMargins);
    UndoLevels = setup.ReadSetting(settings::UndoHistory);
    PrintScaling = setup.ReadSetting(settings::PrintScaling);
    DefaultGroupLinks = setup.ReadSetting(settings::DefaultGroupLinks);
    DefaultGroupAnchors = setup.ReadSetting(settings::DefaultGroupAnchors);
    ReversePrint = setup.ReadSetting(settings::ReversePrint);
    // A stored value outside the range goes to its nearest end: 0 gives 1 and 40 gives 16.
    ClipboardScale = std::clamp(setup.ReadSetting(settings::ClipboardScale), 1, 16);
    Antialiasing = setup.ReadSetting(settings::Antialiasing);
    // A scaling that cannot divide leaves the margins as printed.
    if (!std::isfinite(PrintScaling) || PrintScaling <= 0) PrintScaling = 1.0;
    DictionaryPath = setup.ReadStringDef(settings::DictionaryPath, "");
}

void TEditorOptions::Save(TProgramSetup& setup) const {
    // The data folder moves with the program: it is the default, never stored.
    if (DictionaryPath.empty() || DictionaryPath == DataFolder().toStdString())
        setup.DeleteValue(settings::DictionaryPath);
    else
        setup.WriteString(settings::DictionaryPath, DictionaryPath);
}

std::string TEditorOptions::DictionaryFolder() const {
    return DictionaryPath.empty() ? DataFolder().toStdString() : DictionaryPath;
}

}  // namespace quillary
