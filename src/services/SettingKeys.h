#pragma once

#include <cstdint>
#include <string_view>

namespace quillary::settings {

// A named setting with the value used when the store has none. Defaults that depend on
// the program's folders or on other settings are given by their readers.
template <class T>
struct TSettingKey {
    std::string_view Name;
    T Default;
};

using TStringKey = TSettingKey<std::string_view>;
using TIntegerKey = TSettingKey<std::int32_t>;
using TBoolKey = TSettingKey<bool>;
using TFloatKey = TSettingKey<double>;

// Key paths of the per-user store.
inline constexpr std::string_view ProgramKey = "Software\\Oxvane\\Quillary";
inline constexpr std::string_view MakerKey = "Software\\Oxvane\\";
inline constexpr std::string_view RastermoorKey = "Software\\Oxvane\\Rastermoor";

// Start-up and main window.
inline constexpr TStringKey Language{"Language", "0409_English"};
inline constexpr TBoolKey IsMaximized{"IsMaximized", false};
inline constexpr std::string_view TopLeft = "TopLeft";          // two 16-bit halves, no default
inline constexpr std::string_view WidthHeight = "WidthHeight";  // two 16-bit halves, no default
inline constexpr TIntegerKey TreeWidth{"TreeWidth", 121};       // at least 1 when applied
inline constexpr TStringKey RecentFileList{"RecentFileList", ""};  // paths joined by "|"
inline constexpr std::string_view PaletteName = "PaletteName";  // default: program folder + "Flowchart.qyt"
inline constexpr std::string_view PalettePath = "PalettePath";  // default: the program folder
inline constexpr TIntegerKey Zoom{"Zoom", 100};

// Options.
inline constexpr TIntegerKey DisplayUnits{"DisplayUnits", 0};
inline constexpr TIntegerKey GridX{"GridX", 2520};  // at least 1
inline constexpr TIntegerKey GridY{"GridY", 2520};  // at least 1
inline constexpr TBoolKey ShowGrid{"ShowGrid", false};
inline constexpr TBoolKey ShowMargins{"ShowMargins", false};
inline constexpr TBoolKey ReversePrint{"ReversePrint", false};
inline constexpr TBoolKey DefaultGroupLinks{"DefaultGroupLinks", true};
inline constexpr TBoolKey DefaultGroupAnchors{"DefaultGroupAnchors", true};
inline constexpr TIntegerKey UndoHistory{"UndoHistory", 5};
inline constexpr TIntegerKey ClipboardScale{"ClipboardScale", 1};
inline constexpr TBoolKey Antialiasing{"Antialiasing", true};
inline constexpr std::string_view DictionaryPath = "DictionaryPath";  // default: the program folder
inline constexpr TFloatKey PrintScaling{"PrintScaling", 1.0};

// Spell check.
inline constexpr std::string_view Dictionary = "Dictionary";  // missing or empty: the value of Language
inline constexpr TBoolKey SkipSymbols{"SkipSymbols", true};
inline constexpr TBoolKey ActiveLayerOnly{"ActiveLayerOnly", false};

// Outside the program's key.
inline constexpr std::string_view UseStyleForm = "UseStyleForm";      // under MakerKey
inline constexpr std::string_view RastermoorPath = "RastermoorPath";  // under RastermoorKey
inline constexpr std::string_view ImagePath = "ImagePath";            // under RastermoorKey

}  // namespace quillary::settings
