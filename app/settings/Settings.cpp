/*
 * Keeps the program-wide settings record in step with the settings file in the per-edition folder,
 * and reads, writes and clamps window placements. Every path is built from SettingsFolder, so
 * FixSettingsFolder has to run before anything else here. ForEachSystemKey is the single list of
 * keys and fields, and both LoadSettings and SaveSettings walk it, so the file order is fixed in
 * one place and a saved file reads back field for field. Loading passes each field's current value
 * as the fallback, so values set beforehand by SetFirstRunDefaults or ApplyEditionDefaults survive
 * only where the file has no key.
 */
#include "Settings.h"

#include "IniFile.h"
#include "UtilFuncs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>

namespace
{
constexpr const char* SystemSection = "System";

struct TPresetKey
{
    const char* Key;
    TPresetSlot Slot;
    // The value a fresh record gets for this slot.
    int32_t FirstRunPreset;
};

// In the order of the file, which differs from the slot order for AAC and M4A.
constexpr TPresetKey PresetKeys[] = {
    {"OutputWAVPreset", psWAV, 3},
    {"OutputMP3Preset", psMP3, 2},
    {"OutputWMAPreset", psWMA, 1},
    {"OutputOGGPreset", psOGG, 3},
    {"OutputM4APreset", psM4A, 0},
    {"OutputAACPreset", psAAC, 3},
    {"OutputFLACPreset", psFLAC, 5},
    {"OutputMP2Preset", psMP2, 0},
    {"OutputAVIPreset", psAVI, 3},
    {"OutputMP4Preset", psMP4, 3},
    {"OutputFLVPreset", psFLV, 1},
    {"OutputSWFPreset", psSWF, 1},
    {"OutputMPEGPreset", psMPEG, 5},
    {"OutputRMPreset", psRM, 1},
    {"OutputWMVPreset", psWMV, 16},
    {"OutputMOVPreset", psMOV, 7},
    {"Output3GPPreset", ps3GP, 2},
    {"OutputiPodPreset", psIPod, 5},
    {"OutputiPhonePreset", psIPhone, 1},
    {"OutputAppleTVPreset", psAppleTV, 1},
    {"OutputPSPPreset", psPSP, 1},
    {"OutputBlackBerryPreset", psBlackBerry, 1},
    {"OutputMobilePhonePreset", psMobilePhone, 1},
    {"OutputiPadPreset", psIPad, 0},
};
// A slot added to TPresetSlot without a key here fails to compile.
static_assert(std::size(PresetKeys) == PresetSlotCount);

// Keys of the quality order, entry by entry, and their first-run values.
constexpr const char* PreferYouTubeKeys[] = {"PreferYouTube1", "PreferYouTube2", "PreferYouTube3",
                                             "PreferYouTube4", "PreferYouTube5", "PreferYouTube6",
                                             "PreferYouTube7", "PreferYouTube18"};
// One value per key above, in that order: the first key gets 1 and the fourth gets 0.
constexpr std::array<uint8_t, 8> FirstRunPreferYouTube = {1, 2, 3, 0, 4, 5, 6, 7};

// Calls visit(key, field) for every key of section "System", in file order. The field's type
// decides how it is stored: std::string as text, uint8_t as an integer cut to its low byte,
// int32_t as an integer, bool as "1"/"0". Vars may be const for writing.
template <class Vars, class Visit> void ForEachSystemKey(Vars& vars, Visit&& visit)
{
    visit("LastOpenDir", vars.LastOpenDir);
    visit("OutputFileDir", vars.OutputFileDir);
    visit("OutputURLDir", vars.OutputURLDir);
    visit("OutputFormatClass", vars.OutputFormatClass);
    visit("OutputAudioFormat", vars.OutputAudioFormat);
    visit("OutputVideoFormat", vars.OutputVideoFormat);
    visit("OutputDeviceFormat", vars.OutputDeviceFormat);
    for (const TPresetKey& preset : PresetKeys)
        visit(preset.Key, vars.Presets[preset.Slot]);
    visit("PlayASoundWhenFinished", vars.PlayASoundWhenFinished);
    visit("ShutDownWhenFinished", vars.ShutDownWhenFinished);
    visit("PreferYouTubeQuality", vars.PreferYouTubeQuality);
    for (size_t i = 0; i < std::size(PreferYouTubeKeys); ++i)
        visit(PreferYouTubeKeys[i], vars.PreferYouTube[i]);
    visit("VideoServiceHost", vars.VideoServiceHost);
    visit("Resolver", vars.Resolver);
    visit("ExtractorPath", vars.ExtractorPath);
}

std::string SettingsFilePath(const TGlobalVars& vars)
{
    return vars.SettingsFolder + SettingsFileName;
}

std::string PlacementFile(const std::string& fileName, const TGlobalVars& vars)
{
    // With an empty name, placements go into the settings file itself.
    return fileName.empty() ? SettingsFilePath(vars) : fileName;
}
} // namespace

void FixSettingsFolder(TGlobalVars& vars, const std::string& editionName)
{
    const std::string base = IncludeBackslash(ShellFolderPath("AppData"));
    // A fresh account may have no configuration folder yet; without it nothing could be saved.
    if (!DirectoryExists(base))
        ForceDirectories(base);
    std::string name = editionName;
    // A separator inside the edition name would nest folders, and replacing it with a blank keeps
    // the name at one folder level.
    std::replace(name.begin(), name.end(), PathDelim, ' ');
    std::string folder = IncludeBackslash(base + name);
    if (!DirectoryExists(folder)) {
        std::error_code ec;
        // The error-code overload does not throw. Success is judged only by checking for the
        // folder afterwards.
        std::filesystem::create_directory(folder, ec);
        if (!DirectoryExists(folder))
            folder = base;
    }
    vars.SettingsFolder = folder;
}

void SetFirstRunDefaults(TGlobalVars& vars)
{
    const std::string documents = ShellFolderPath("Personal");
    vars.LastOpenDir = documents;
    vars.OutputFileDir = documents;
    vars.OutputURLDir = documents;
    for (const TPresetKey& preset : PresetKeys)
        vars.Presets[preset.Slot] = preset.FirstRunPreset;
    vars.PlayASoundWhenFinished = false;
    vars.ShutDownWhenFinished = false;
    vars.PreferYouTubeQuality = true;
    vars.PreferYouTube = FirstRunPreferYouTube;
    vars.VideoServiceHost = "www.youtube.com";
    vars.Resolver = "auto";
    vars.ExtractorPath = "yt-dlp";
    // StreamURLs are not among the file's keys, so only this clearing and run-time code set them.
    for (std::string& text : vars.StreamURLs)
        text.clear();
}

void ApplyEditionDefaults(TGlobalVars& vars, const TEditionLayout& layout)
{
    // An out-of-range class such as 3 or -1 keeps the current class, while the three format values
    // are taken without a range check.
    if (layout.DefaultClass >= fcVideo && layout.DefaultClass <= fcAudio)
        vars.OutputFormatClass = uint8_t(layout.DefaultClass);
    // Only the low byte is kept, so DefaultVideo 257 becomes 1.
    vars.OutputVideoFormat = uint8_t(layout.DefaultVideo & 0xFF);
    vars.OutputDeviceFormat = uint8_t(layout.DefaultDevice & 0xFF);
    vars.OutputAudioFormat = uint8_t(layout.DefaultAudio & 0xFF);
}

bool LoadSettings(TGlobalVars& vars)
{
    const std::string path = SettingsFilePath(vars);
    if (!FileExists(path)) {
        // A missing file is created at once from the record as it stands, so the next start finds
        // one.
        SaveSettings(vars);
        return false;
    }
    const TIniFile ini(path);
    // The branch is picked at compile time from the field's type, and each read passes the field's
    // current value as its fallback.
    ForEachSystemKey(vars, [&ini](const char* key, auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::string>)
            field = ini.ReadString(SystemSection, key, field);
        else if constexpr (std::is_same_v<T, bool>)
            field = ini.ReadBool(SystemSection, key, field);
        else if constexpr (std::is_same_v<T, uint8_t>)
            field = uint8_t(ini.ReadInteger(SystemSection, key, field) & 0xFF);
        else
            field = ini.ReadInteger(SystemSection, key, field);
    });
    // A hand-edited order naming no quality (0 to 7) could not be shown or tried.
    if (std::any_of(vars.PreferYouTube.begin(), vars.PreferYouTube.end(), [](uint8_t index) { return index > 7; }))
        vars.PreferYouTube = FirstRunPreferYouTube;
    // A host that is empty or made only of blanks and tabs would give no usable address, so the
    // default host is restored.
    if (vars.VideoServiceHost.find_first_not_of(" \t") == std::string::npos)
        vars.VideoServiceHost = "www.youtube.com";
    return true;
}

bool SaveSettings(const TGlobalVars& vars)
{
    std::vector<std::pair<std::string, std::string>> values;
    ForEachSystemKey(vars, [&values](const char* key, const auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::string>)
            values.emplace_back(key, field);
        else if constexpr (std::is_same_v<T, bool>)
            values.emplace_back(key, field ? "1" : "0");
        else
            values.emplace_back(key, std::to_string(int32_t(field)));
    });
    TIniFile ini(SettingsFilePath(vars));
    return ini.WriteSection(SystemSection, values);
}

TPlacement ReadPlacement(const std::string& section, const TPlacement& current, const std::string& fileName,
                         const TGlobalVars& vars)
{
    const TIniFile ini(PlacementFile(fileName, vars));
    TPlacement placement;
    placement.Maximized = ini.ReadBool(section, "maximized", false);
    placement.X = ini.ReadInteger(section, "x", current.X);
    placement.Y = ini.ReadInteger(section, "y", current.Y);
    placement.Height = ini.ReadInteger(section, "height", current.Height);
    placement.Width = ini.ReadInteger(section, "width", current.Width);
    return placement;
}

bool WritePlacement(const std::string& section, const TPlacement& placement, const std::string& fileName,
                    const TGlobalVars& vars)
{
    TIniFile ini(PlacementFile(fileName, vars));
    return ini.WriteSection(section, {{"x", std::to_string(placement.X)},
                                      {"y", std::to_string(placement.Y)},
                                      {"height", std::to_string(placement.Height)},
                                      {"width", std::to_string(placement.Width)},
                                      {"maximized", placement.Maximized ? "1" : "0"}});
}

// For example, on a 1920x1080 screen a window 800 wide at x 1500 overruns, since 1500 + 800 >
// 1920, so x becomes 1120. A window 2500 wide is bounded to 1920, so x becomes 0.
TPlacement ClampPlacement(TPlacement placement, int32_t screenWidth, int32_t screenHeight)
{
    // The size only bounds the position; the window keeps its own size.
    const int32_t width = std::min(placement.Width, screenWidth);
    const int32_t height = std::min(placement.Height, screenHeight);
    // 64-bit sums: a stored x near the integer limit must not wrap around.
    if (int64_t(placement.X) + width > screenWidth)
        placement.X = screenWidth - width;
    if (int64_t(placement.Y) + height > screenHeight)
        placement.Y = screenHeight - height;
    // A stored negative position is raised to 0 only after the right and bottom edges are handled.
    placement.X = std::max(placement.X, 0);
    placement.Y = std::max(placement.Y, 0);
    return placement;
}
