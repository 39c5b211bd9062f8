#pragma once
// The settings file "system.dat" in the per-edition folder, and window placements.

#include "Editions.h"
#include "globals.h"

#include <string>

inline constexpr const char* SettingsFileName = "system.dat";

void FixSettingsFolder(TGlobalVars& vars, const std::string& editionName);
// Everything but the class and the three formats, which the edition layout has set already.
void SetFirstRunDefaults(TGlobalVars& vars);
// The class and the three formats from the edition file ("DefaultClass" only when 0, 1 or 2; low bytes).
void ApplyEditionDefaults(TGlobalVars& vars, const TEditionLayout& layout);
// True when the file existed and was read; false when it was missing (it has then been written).
bool LoadSettings(TGlobalVars& vars);
// False when the file could not be written.
bool SaveSettings(const TGlobalVars& vars);

struct TPlacement
{
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool Maximized = false;
};

// An empty file name means the settings file. Missing keys take the values of `current`, except
// "maximized", which defaults to false.
TPlacement ReadPlacement(const std::string& section, const TPlacement& current, const std::string& fileName,
                         const TGlobalVars& vars);
bool WritePlacement(const std::string& section, const TPlacement& placement, const std::string& fileName,
                    const TGlobalVars& vars);
// Clamps to the primary screen's size as the restore rule says; only X and Y change.
TPlacement ClampPlacement(TPlacement placement, int32_t screenWidth, int32_t screenHeight);
