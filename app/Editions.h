#pragma once
// Editions: the read-only edition file beside the executable and the built-in edition table.

#include <array>
#include <cstdint>
#include <string>

inline constexpr const char* EditionFileName = "lame.dll";

enum class TLinkKind
{
    HelpContent,
    HowTos,
    HomePage,
    MoreTools,
    Updates,
    Support
};
inline constexpr int LinkKindCount = 6;

struct TEditionRow
{
    const char* Name;     // exact title, or the 12-character family word of the family row
    const char* IconName; // "AMainIcon", "Icon1".."Icon12", "z01".."z16"
    bool MinimalChrome;
    bool PlainToolsWording;
    std::array<const char*, LinkKindCount> Links; // indexed by TLinkKind
};

inline constexpr int EditionCount = 50;
extern const std::array<TEditionRow, EditionCount> EditionTable;

// First matching row in table order, or nullptr.
const TEditionRow* FindEdition(const std::string& title);

// Format switches in the edition file's order: 9 video, 7 device, 8 audio.
inline constexpr int FormatSwitchCount = 24;
extern const std::array<const char*, FormatSwitchCount> FormatSwitchKeys;

// Everything the main window set-up reads from the edition file (all but "Name").
struct TEditionLayout
{
    std::string Version;
    bool Download = true;
    std::string Res;
    std::array<bool, FormatSwitchCount> Formats{};
    int32_t DefaultVideo = 0;
    int32_t DefaultDevice = 0;
    int32_t DefaultAudio = 0;
    int32_t DefaultClass = 0;
    int32_t Skin = 0; // "Skin" converted to an integer; not an integer reads as 0
    bool Merge = false;
    std::string Copyright;
};

std::string EditionFilePath(); // ProgramFolder() + EditionFileName
std::string ReadEditionName(const std::string& editionFile);
TEditionLayout ReadEditionLayout(const std::string& editionFile);

// Program folder + "sounds/res" + Res + "/".
std::string ResourceFolder(const std::string& res);
