// The catalogue's invariants and its agreement with the settings file, the edition switches and
// the recipe tables it shares its indices with.
#include "PresetCatalogue.h"
#include "Editions.h"
#include "PresetRecipes.h"
#include "Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace
{

// Reads the whole file in binary mode so the text matches its bytes; a file that cannot be opened
// yields an empty string, which then fails every find below.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(PresetCatalogue, ShapeCountsAndDefaults)
{
    // 24 formats in all: 9 video, 7 device and 8 audio; class 3 is outside the catalogue and
    // counts none.
    EXPECT_EQ(AllFormats().size(), 24u);
    EXPECT_EQ(FormatCount(fcVideo), 9);
    EXPECT_EQ(FormatCount(fcDevice), 7);
    EXPECT_EQ(FormatCount(fcAudio), 8);
    EXPECT_EQ(FormatCount(3), 0);

    // Preset counts in catalogue order: Video, Device, Audio.
    const int expectedCounts[] = {29, 19, 5, 5, 14, 5, 18, 10, 5, 10, 3, 3,
                                  3,  3,  4, 3, 5,  4, 5,  5,  5, 2,  9, 3};
    // expectedCounts is indexed by position in AllFormats(), so the catalogue order is tested too:
    // the nine video counts sum to 110, the seven device ones to 29 and the eight audio ones to
    // 38, 177 in all.
    size_t total = 0;
    std::set<int> slotSet;
    std::set<std::string> names;
    for (size_t i = 0; i < AllFormats().size(); ++i)
    {
        const TFormatInfo& format = AllFormats()[i];
        SCOPED_TRACE(format.Name);
        EXPECT_EQ(static_cast<int>(format.Captions.size()), expectedCounts[i]);
        EXPECT_EQ(PresetCount(format.Class, format.Index), expectedCounts[i]);
        // FindFormat must hand back the catalogue's own entry, compared by address, not an equal
        // copy.
        EXPECT_EQ(FindFormat(format.Class, format.Index), &format);
        EXPECT_GE(format.DefaultPreset, 0);
        EXPECT_LT(format.DefaultPreset, static_cast<int>(format.Captions.size()));
        EXPECT_EQ(format.Extension[0], '.');
        // A recipe row for every caption, so no preset index can name a missing row.
        EXPECT_EQ(RecipeForSlot(format.Slot).Rows.size(), format.Captions.size());
        // The formats must use exactly PresetSlotCount distinct slots, and the 24 names must all
        // differ.
        slotSet.insert(format.Slot);
        names.insert(format.Name);
        total += format.Captions.size();
    }
    EXPECT_EQ(total, 177u);
    EXPECT_EQ(slotSet.size(), static_cast<size_t>(PresetSlotCount));
    EXPECT_EQ(names.size(), 24u);
}

TEST(PresetCatalogue, LookupsOutsideTheCatalogue)
{
    // Valid indices are 0..8 for video, 0..6 for device and 0..7 for audio, so 9, 7 and 8 are each
    // one past the end.
    EXPECT_EQ(FindFormat(fcVideo, -1), nullptr);
    EXPECT_EQ(FindFormat(fcVideo, 9), nullptr);
    EXPECT_EQ(FindFormat(fcDevice, 7), nullptr);
    EXPECT_EQ(FindFormat(fcAudio, 8), nullptr);
    EXPECT_EQ(FindFormat(3, 0), nullptr);
    EXPECT_EQ(FindFormat(255, 0), nullptr);
    EXPECT_EQ(PresetCount(3, 0), 0);
    // Out-of-range lookups give an empty caption; 28 is the last of the first video format's 29
    // presets.
    EXPECT_EQ(PresetCaption(fcVideo, 0, -1), "");
    EXPECT_EQ(PresetCaption(fcVideo, 0, 29), "");
    EXPECT_EQ(PresetCaption(fcVideo, 0, 28), "Video: Uncompressed, Original; Audio: PCM");
    EXPECT_EQ(PresetCaption(3, 0, 0), "");
}

TEST(PresetCatalogue, CaptionsKeepTheirOddFormsByteForByte)
{
    // Captions are compared exactly as stored, with their spellings, double blanks and trailing
    // blank.
    EXPECT_EQ(PresetCaption(fcVideo, 5, 3), "RM - Low Quality  - (256 kbps, Original)");
    EXPECT_EQ(PresetCaption(fcVideo, 5, 4), "RM - Least Quality  - (128 kbps, Original)");
    EXPECT_EQ(PresetCaption(fcDevice, 0, 1),
              "iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ");
    EXPECT_EQ(PresetCaption(fcDevice, 0, 3),
              "iPod Touch Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps) ");
    EXPECT_EQ(PresetCaption(fcAudio, 0, 2), "FM Radio Quality - PCM: 22050 Hz, Sterro, 24 bits");
    EXPECT_EQ(PresetCaption(fcAudio, 2, 4), "WMA Losslesss Audio");
    EXPECT_EQ(PresetCaption(fcAudio, 4, 1), "AM Quality - MPEG2/4 LC: 22500 Hz, Mono, 112 kbps");
    EXPECT_EQ(PresetCaption(fcVideo, 0, 21), "Nindendo Wii Clip");
    EXPECT_EQ(PresetCaption(fcVideo, 1, 3), "Apple iPhone/iTouch - (H.264,640x420)");
    EXPECT_EQ(PresetCaption(fcAudio, 6, 0), "Compression Level 0");
    EXPECT_EQ(PresetCaption(fcAudio, 6, 8), "Compression Level 8");

    // Exactly those blanks: nothing was trimmed, nothing else doubled or padded.
    int trailingBlanks = 0;
    int doubleBlanks = 0;
    for (const TFormatInfo& format : AllFormats())
        for (const std::string caption : format.Captions)
        {
            ASSERT_FALSE(caption.empty());
            EXPECT_NE(caption.front(), ' ') << caption;
            // Counted over all 177 captions: the two trailing blanks are the iPod Touch captions
            // above and the two double blanks the RM ones, so a new caption with either form
            // changes these totals.
            trailingBlanks += caption.back() == ' ';
            doubleBlanks += caption.find("  ") != std::string::npos;
        }
    EXPECT_EQ(trailingBlanks, 2);
    EXPECT_EQ(doubleBlanks, 2);

    // What a first run shows.
    const auto defaultCaption = [](uint8_t formatClass, int32_t index)
    { return PresetCaption(formatClass, index, FindFormat(formatClass, index)->DefaultPreset); };
    // Each caption comes from the format's DefaultPreset, so these pin both the default index and
    // its text.
    EXPECT_EQ(defaultCaption(fcVideo, 0),
              "Video: MPEG4 (DivX, XviD), 1500 kbps, Original; Audio: MP3, 192 kbps");
    EXPECT_EQ(defaultCaption(fcVideo, 6), "Windows Media Video 9 Standard Quality");
    EXPECT_EQ(defaultCaption(fcAudio, 6), "Compression Level 5 (Default)");
    EXPECT_EQ(defaultCaption(fcDevice, 0),
              "iPod Classic Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)");
}

// The settings file and the edition file keep their own tables of keys; they must name the same
// slots and switches as the catalogue.
TEST(PresetCatalogue, AgreesWithSettingsAndEditionSwitches)
{
    // The temporary folder is removed when the test ends; the trailing slash matters because the
    // file name is appended straight onto SettingsFolder below.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TGlobalVars vars;
    vars.SettingsFolder = folder.path().toStdString() + "/";
    // First-run defaults must equal each format's DefaultPreset, slot by slot.
    SetFirstRunDefaults(vars);
    for (const TFormatInfo& format : AllFormats())
        EXPECT_EQ(vars.Presets[format.Slot], format.DefaultPreset) << format.Name;

    // 1000 + Slot differs for each slot and lies above every preset count here (at most 29), so
    // finding key=1005, say, proves that key was written from slot 5 and not from a default or a
    // neighbouring slot.
    for (const TFormatInfo& format : AllFormats())
        vars.Presets[format.Slot] = 1000 + format.Slot;
    ASSERT_TRUE(SaveSettings(vars));
    const std::string text = ReadText(vars.SettingsFolder + SettingsFileName);
    for (const TFormatInfo& format : AllFormats())
        EXPECT_NE(text.find(std::string(format.SettingsKey) + "=" + std::to_string(1000 + format.Slot)),
                  std::string::npos)
            << format.SettingsKey;

    for (const TFormatInfo& format : AllFormats())
    {
        // A negative index means the format has no entry in FormatSwitchKeys; otherwise the key at
        // that position must equal the catalogue's EditionSwitch text.
        const int switchIndex = FormatSwitchIndex(format.Class, format.Index);
        ASSERT_GE(switchIndex, 0) << format.Name;
        EXPECT_STREQ(FormatSwitchKeys[static_cast<size_t>(switchIndex)], format.EditionSwitch);
    }
}
