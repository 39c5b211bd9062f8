/*
 * Maps format choices onto the edition file's switch keys, finds an edition row by title, and
 * reads the edition file beside the program into a name and a TEditionLayout. FormatSwitchIndex
 * yields positions in FormatSwitchKeys, the same positions ReadEditionLayout fills in Formats, so
 * both depend on the keys staying in video, device, audio order. ResourceFolder builds a folder
 * path from the layout's Res value.
 */
#include "Editions.h"

#include "IniFile.h"
#include "UtilFuncs.h"

namespace
{
constexpr const char* EditionSection = "SYSTEM";

constexpr int VideoFormatCount = 9;
constexpr int DeviceFormatCount = 7;
constexpr int AudioFormatCount = 8;
// Adding a key to the list without raising one of the three class counts fails to compile.
static_assert(VideoFormatCount + DeviceFormatCount + AudioFormatCount == FormatSwitchCount);

// Device format index -> position among the device keys (IPOD, IPAD, IPHONE, ...).
constexpr int DeviceKeyPosition[DeviceFormatCount] = {0, 2, 3, 4, 5, 6, 1};
} // namespace

const std::array<const char*, FormatSwitchCount> FormatSwitchKeys = {
    "AVI",  "MP4",  "FLV",    "SWF",     "MPEG", "RM",         "WMV",         "MOV", "3GP",
    "IPOD", "IPAD", "IPHONE", "APPLETV", "PSP",  "BLACKBERRY", "MOBILEPHONE",
    "WAV",  "MP3",  "WMA",    "OGG",     "AAC",  "M4A",        "FLAC",        "MP2"};

int FormatSwitchIndex(int formatClass, int formatIndex)
{
    switch (formatClass) {
    case 0:
        return formatIndex >= 0 && formatIndex < VideoFormatCount ? formatIndex : -1;
    case 1:
        // Device indices go through the position table. Index 1 (iPhone) gives 9 + 2 = 11, the
        // IPHONE key, and index 6 (iPad) gives 9 + 1 = 10, the IPAD key.
        return formatIndex >= 0 && formatIndex < DeviceFormatCount ? VideoFormatCount + DeviceKeyPosition[formatIndex]
                                                                   : -1;
    case 2:
        // Audio keys follow both other blocks. Index 2 gives 9 + 7 + 2 = 18, the WMA key.
        return formatIndex >= 0 && formatIndex < AudioFormatCount
                   ? VideoFormatCount + DeviceFormatCount + formatIndex
                   : -1;
    default:
        return -1;
    }
}

const TEditionRow* FindEdition(const std::string& title)
{
    const std::string_view family(VexlorandiumFamily);
    for (const TEditionRow& row : EditionTable) {
        const std::string_view name(row.Name);
        // The family row matches any title that begins with the family word, and every other row
        // needs the exact title.
        if (name == family ? title.compare(0, family.size(), family) == 0 : title == name)
            return &row;
    }
    return nullptr;
}

std::string EditionFilePath()
{
    return ProgramFolder() + EditionFileName;
}

std::string ReadEditionName(const std::string& editionFile)
{
    return TIniFile(editionFile).ReadString(EditionSection, "Name", "");
}

TEditionLayout ReadEditionLayout(const std::string& editionFile)
{
    const TIniFile ini(editionFile);
    TEditionLayout layout;
    layout.Version = ini.ReadString(EditionSection, "Version", "");
    layout.Download = ini.ReadBool(EditionSection, "Download", true);
    layout.Res = ini.ReadString(EditionSection, "Res", "");
    for (int i = 0; i < FormatSwitchCount; ++i)
        layout.Formats[size_t(i)] = ini.ReadBool(EditionSection, FormatSwitchKeys[size_t(i)], false);
    layout.DefaultVideo = ini.ReadInteger(EditionSection, "DefaultVideo", 0);
    layout.DefaultDevice = ini.ReadInteger(EditionSection, "DefaultDevice", 0);
    layout.DefaultAudio = ini.ReadInteger(EditionSection, "DefaultAudio", 0);
    layout.DefaultClass = ini.ReadInteger(EditionSection, "DefaultClass", 0);
    // A "Skin" that is no integer picks the standard layout.
    layout.Skin = ini.ReadInteger(EditionSection, "Skin", 0);
    layout.Merge = ini.ReadBool(EditionSection, "Merge", false);
    layout.Copyright = ini.ReadString(EditionSection, "Copyright", "");
    return layout;
}

std::string ResourceFolder(const std::string& res)
{
    // For example, Res "2" gives the program folder, then sounds, a delimiter, res2 and a trailing
    // delimiter. An empty Res gives a folder named just res.
    return ProgramFolder() + "sounds" + PathDelim + "res" + res + PathDelim;
}
