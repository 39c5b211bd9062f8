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

// The two edition families that share a site each. A title belongs to a family when it begins
// with the family word; the table's family row carries the longer word itself as its name.
inline constexpr const char* TornveilFamily = "Tornveil";         // 8 characters
inline constexpr const char* VexlorandiumFamily = "Vexlorandium"; // 12 characters

// Addresses are looked up with LinkAddress (HelpLinkFuncs.h): for the family editions they are
// derived from the title, and the rows' own Links are not used.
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
// Position in FormatSwitchKeys of a format (class 0 Video, 1 Device, 2 Audio; index within the
// class), or -1. Needed because the device keys are listed IPOD, IPAD, IPHONE, ... while the
// device format indices run 0 iPod, 1 iPhone, ..., 5 MobilePhone, 6 iPad; video and audio keys
// follow their format indices.
int FormatSwitchIndex(int formatClass, int formatIndex);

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
