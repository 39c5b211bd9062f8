/*
 * Tests the edition layer. ReadEditionLayout and ReadEditionName parse an edition file, INI-style
 * under a [SYSTEM] section, into flags, skin, resource suffix, default formats and per-format
 * switches, and ApplyEditionDefaults copies those defaults into TGlobalVars. FormatSwitchIndex
 * flattens a (class, index) pair into a position in the Formats array and in FormatSwitchKeys.
 * FindEdition and LinkAddress look a title up in EditionTable and build its help addresses, either
 * from the row or, for a family, from the title. The tests read the shipped resource files, or
 * temporary files written by EditionFile.
 */
#include "Editions.h"
#include "HelpLinkFuncs.h"
#include "Settings.h"
#include "UtilFuncs.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace
{
const std::string ResourcesDir = std::string(VX_TEST_SOURCE_DIR) + "/resources/";
const std::vector<std::string> ShippedEditionFiles = {"lame.dll", "editions/audio.ini", "editions/join.ini",
                                                      "editions/convert-skin3.ini"};
constexpr TLinkKind AllKinds[] = {TLinkKind::HelpContent, TLinkKind::HowTos,  TLinkKind::HomePage,
                                  TLinkKind::MoreTools,   TLinkKind::Updates, TLinkKind::Support};

// Writes the [SYSTEM] header plus body to a file always named lame.dll, truncating the previous
// one, so each layout must be read before the next call.
std::string EditionFile(const QTemporaryDir& tmp, const std::string& body)
{
    const std::string path = tmp.path().toStdString() + "/lame.dll";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[SYSTEM]\n" << body;
    return path;
}

// Callers pass only pairs that FormatSwitchIndexMapsEveryFormatOnce shows to be valid, because
// FormatSwitchIndex returns -1 for any other pair.
bool SwitchOn(const TEditionLayout& layout, int formatClass, int formatIndex)
{
    return layout.Formats[size_t(FormatSwitchIndex(formatClass, formatIndex))];
}

// compare(0, n, prefix) looks at no more than the first prefix.size() characters, so a text
// shorter than the prefix compares unequal, and an empty prefix always matches.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

TEST(Editions, ShippedEditionFiles)
{
    const TEditionLayout full = ReadEditionLayout(ResourcesDir + "lame.dll");
    EXPECT_EQ(ReadEditionName(ResourcesDir + "lame.dll"), "Vantorix Video Converter");
    EXPECT_TRUE(full.Download);
    EXPECT_FALSE(full.Merge);
    EXPECT_EQ(full.Res, "");
    EXPECT_EQ(full.Version, "1.0.0");
    EXPECT_EQ(full.Copyright, "Vantorix Software");
    // The full edition is expected to switch on every format.
    EXPECT_EQ(std::count(full.Formats.begin(), full.Formats.end(), true), FormatSwitchCount);

    const TEditionLayout audio = ReadEditionLayout(ResourcesDir + "editions/audio.ini");
    EXPECT_FALSE(audio.Download);
    EXPECT_EQ(audio.Skin, 2);
    EXPECT_EQ(audio.DefaultClass, 2);
    // The audio edition turns on exactly the eight class-2 switches, indices 0 to 7, and nothing
    // else.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(SwitchOn(audio, 2, i)) << i;
    EXPECT_EQ(std::count(audio.Formats.begin(), audio.Formats.end(), true), 8);

    const TEditionLayout join = ReadEditionLayout(ResourcesDir + "editions/join.ini");
    EXPECT_TRUE(join.Merge);
    EXPECT_EQ(join.Res, "1");
    EXPECT_TRUE(SwitchOn(join, 0, 8));
    EXPECT_FALSE(SwitchOn(join, 1, 0));

    const TEditionLayout skin3 = ReadEditionLayout(ResourcesDir + "editions/convert-skin3.ini");
    EXPECT_EQ(skin3.Skin, 3);
    EXPECT_TRUE(SwitchOn(skin3, 1, 6));
    EXPECT_FALSE(SwitchOn(skin3, 2, 0));

    // Every shipped edition has its own row.
    for (const std::string& file : ShippedEditionFiles) {
        const std::string name = ReadEditionName(ResourcesDir + file);
        const TEditionRow* row = FindEdition(name);
        ASSERT_NE(row, nullptr) << file;
        EXPECT_EQ(row->Name, name);
        EXPECT_FALSE(LinkAddress(TLinkKind::HelpContent, name).empty()) << name;
    }
}

TEST(Editions, OddAndMissingValues)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Odd values: DefaultClass 7 is out of range, DefaultAudio 258 is above a byte, DefaultVideo
    // is -1, Download and MP3 are not integers, and Merge is 2 instead of 1.
    TEditionLayout layout = ReadEditionLayout(EditionFile(
        tmp, "DefaultClass=7\nDefaultAudio=258\nDefaultVideo=-1\nSkin=4\nDownload=yes\nMerge=2\nMP3=x\nWAV=1\n"));
    EXPECT_EQ(layout.Skin, 4);
    EXPECT_TRUE(layout.Download); // not an integer: the default
    // Any nonzero integer counts as on, so Merge=2 reads as true.
    EXPECT_TRUE(layout.Merge);
    // MP3=x reads as off and WAV=1 as on, as the checks of switches (2,1) and (2,0) show.
    EXPECT_FALSE(SwitchOn(layout, 2, 1));
    EXPECT_TRUE(SwitchOn(layout, 2, 0));
    TGlobalVars vars;
    vars.OutputFormatClass = fcVideo;
    // The out-of-range class leaves fcVideo unchanged. Audio 258 becomes 2 and video -1 becomes
    // 255, matching the low byte: 258 = 256 + 2, and -1 is 0xFF.
    ApplyEditionDefaults(vars, layout);
    EXPECT_EQ(vars.OutputFormatClass, fcVideo);
    EXPECT_EQ(vars.OutputAudioFormat, 2);
    EXPECT_EQ(vars.OutputVideoFormat, 255);

    // A non-integer Skin falls back to 0, and DefaultClass 1 selects fcDevice.
    layout = ReadEditionLayout(EditionFile(tmp, "Skin=abc\nDownload=0\nDefaultClass=1\n"));
    EXPECT_EQ(layout.Skin, 0);
    EXPECT_FALSE(layout.Download);
    ApplyEditionDefaults(vars, layout);
    EXPECT_EQ(vars.OutputFormatClass, fcDevice);

    // A missing file gives an empty name and a default layout: downloads on, merging off, no
    // resource suffix, skin 0 and no formats switched on.
    const std::string missing = tmp.path().toStdString() + "/none/lame.dll";
    EXPECT_EQ(ReadEditionName(missing), "");
    layout = ReadEditionLayout(missing);
    EXPECT_TRUE(layout.Download);
    EXPECT_FALSE(layout.Merge);
    EXPECT_EQ(layout.Res, "");
    EXPECT_EQ(layout.Skin, 0);
    EXPECT_EQ(std::count(layout.Formats.begin(), layout.Formats.end(), true), 0);

    // The Res value is appended straight after "res", so an empty Res gives the base resource
    // folder.
    EXPECT_EQ(ResourceFolder(""), ProgramFolder() + "sounds/res/");
    EXPECT_EQ(ResourceFolder("2"), ProgramFolder() + "sounds/res2/");
    EXPECT_EQ(EditionFilePath(), ProgramFolder() + "lame.dll");
}

// The classes hold 9, 7 and 8 formats. An index past the end, a negative index or an unknown class
// gives -1.
TEST(Editions, FormatSwitchIndexMapsEveryFormatOnce)
{
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(0, 0))], "AVI");
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(0, 8))], "3GP");
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(1, 0))], "IPOD");
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(1, 1))], "IPHONE");
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(1, 5))], "MOBILEPHONE");
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(1, 6))], "IPAD");
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(2, 4))], "AAC");
    EXPECT_STREQ(FormatSwitchKeys[size_t(FormatSwitchIndex(2, 7))], "MP2");
    EXPECT_EQ(FormatSwitchIndex(0, 9), -1);
    EXPECT_EQ(FormatSwitchIndex(1, 7), -1);
    EXPECT_EQ(FormatSwitchIndex(2, -1), -1);
    EXPECT_EQ(FormatSwitchIndex(3, 0), -1);

    // FormatSwitchCount distinct ints whose minimum is 0 and maximum is FormatSwitchCount - 1 must
    // fill the range with no gap, so every switch is reached exactly once.
    std::set<int> seen;
    for (const auto& [cls, count] : {std::pair{0, 9}, {1, 7}, {2, 8}}) {
        for (int i = 0; i < count; ++i)
            seen.insert(FormatSwitchIndex(cls, i));
    }
    EXPECT_EQ(seen.size(), size_t(FormatSwitchCount));
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), FormatSwitchCount - 1);
}

TEST(Editions, TableInvariants)
{
    std::set<std::string> names;
    std::set<std::string> icons;
    int minimal = 0;
    int plain = 0;
    int familyRows = 0;
    bool wholeRoot = false, onePage = false, overview = false, supportPage = false;
    // Names must be unique. MinimalChrome rows carry the main icon and no addresses, and every
    // other row has a non-main icon and a full set of addresses on the example domains.
    for (const TEditionRow& row : EditionTable) {
        const std::string name = row.Name;
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
        icons.insert(row.IconName);
        if (name == VexlorandiumFamily)
            ++familyRows;
        if (row.MinimalChrome) {
            ++minimal;
            EXPECT_STREQ(row.IconName, "AMainIcon");
            for (TLinkKind kind : AllKinds)
                EXPECT_STREQ(row.Links[size_t(kind)], "") << name;
        } else {
            EXPECT_STRNE(row.IconName, "AMainIcon") << name;
            for (TLinkKind kind : AllKinds) {
                const std::string link = row.Links[size_t(kind)];
                EXPECT_TRUE(StartsWith(link, "http://www.")) << name;
                EXPECT_TRUE(link.find(".example.com/") != std::string::npos ||
                            link.find(".example.org/") != std::string::npos)
                    << link;
            }
        }
        plain += row.PlainToolsWording ? 1 : 0;
        const std::string home = row.Links[size_t(TLinkKind::HomePage)];
        // A home address with exactly three slashes, two after the scheme and one after the host,
        // is a site root, and at least one row must have one.
        wholeRoot |= !home.empty() && std::count(home.begin(), home.end(), '/') == 3;
        // At least one row must use its home page as its help page.
        onePage |= !home.empty() && home == row.Links[size_t(TLinkKind::HelpContent)];
        overview |= std::string(row.Links[size_t(TLinkKind::MoreTools)]).ends_with("/otherfreeproducts/products.htm");
        supportPage |= std::string(row.Links[size_t(TLinkKind::Support)]).ends_with("/support/index.html");
    }
    EXPECT_EQ(EditionTable.size(), 50u);
    EXPECT_EQ(minimal, 2);
    EXPECT_EQ(plain, 18);
    EXPECT_EQ(familyRows, 1);
    EXPECT_TRUE(wholeRoot && onePage && overview && supportPage);
    // The icon set must be exactly the main icon, Icon1 to Icon12, and z01 to z16, which are
    // zero-padded below 10: 1 + 12 + 16 = 29 names.
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(icons.count("Icon" + std::to_string(i))) << i;
    for (int i = 1; i <= 16; ++i)
        EXPECT_TRUE(icons.count((i < 10 ? "z0" : "z") + std::to_string(i))) << i;
    EXPECT_EQ(icons.size(), 1u + 12u + 16u);
}

// Exact titles match case-sensitively and to the character. A title that begins with the family
// word, in exactly that case, maps to the single family row, while a shorter string does not.
TEST(Editions, FindEditionExactOrFamily)
{
    const TEditionRow* row = FindEdition("Vantorix Video Joiner");
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->Name, "Vantorix Video Joiner");
    EXPECT_EQ(FindEdition("vantorix video joiner"), nullptr); // case-sensitive
    EXPECT_EQ(FindEdition("Vantorix Video Joiner "), nullptr);
    EXPECT_EQ(FindEdition("Vantorix"), nullptr);
    EXPECT_EQ(FindEdition(""), nullptr);

    const TEditionRow* family = FindEdition("Vexlorandium Video Maker");
    ASSERT_NE(family, nullptr);
    EXPECT_STREQ(family->Name, "Vexlorandium");
    EXPECT_EQ(FindEdition("Vexlorandium"), family);
    EXPECT_EQ(FindEdition("VexlorandiumX"), family);
    EXPECT_EQ(FindEdition("Vexlorandiu"), nullptr);
    EXPECT_EQ(FindEdition("vexlorandium Video Maker"), nullptr);

    // The other family has exact rows only (for their icons).
    ASSERT_NE(FindEdition("Tornveil Free Clip Cutter"), nullptr);
    EXPECT_EQ(FindEdition("Tornveil Free Sound Shop"), nullptr);
}

// A family title's address is built from the title. The family word is removed in any case and so
// are the blanks, and the rest, lower-cased, becomes a folder under the family site. "Big
// VEXLORANDIUM Box" gives "bigbox", and the bare family word gives no folder, so the path begins
// with help/.
TEST(Editions, LinkAddresses)
{
    const auto link = [](TLinkKind kind, const std::string& name) { return LinkAddress(kind, name); };

    const std::string vexSite = link(TLinkKind::HomePage, "Vexlorandium Video Maker");
    EXPECT_TRUE(StartsWith(vexSite, "http://") && vexSite.ends_with("/")) << vexSite;
    EXPECT_EQ(link(TLinkKind::HelpContent, "Vexlorandium Video Maker"), vexSite + "videomaker/help/Help_Content.html");
    EXPECT_EQ(link(TLinkKind::HowTos, "Vexlorandium Video Maker"), vexSite + "videomaker/help/HowTosVideoDemo.html");
    EXPECT_EQ(link(TLinkKind::MoreTools, "Vexlorandium Video Maker"), vexSite + "videomaker/help/MoreFreeTools.html");
    EXPECT_EQ(link(TLinkKind::Updates, "Vexlorandium Video Maker"), vexSite + "videomaker/help/CheckForUpdates.html");
    EXPECT_EQ(link(TLinkKind::Support, "Vexlorandium Video Maker"), vexSite + "support/index.html");
    // Every occurrence of the family word goes, in any case, then every blank.
    EXPECT_EQ(link(TLinkKind::HelpContent, "Vexlorandium Big VEXLORANDIUM Box"),
              vexSite + "bigbox/help/Help_Content.html");
    EXPECT_EQ(link(TLinkKind::Updates, "Vexlorandium"), vexSite + "help/CheckForUpdates.html");

    const std::string tornSite = link(TLinkKind::HomePage, "Tornveil Free Clip Cutter");
    EXPECT_NE(tornSite, vexSite);
    EXPECT_EQ(link(TLinkKind::HelpContent, "Tornveil Free Clip Cutter"), tornSite + "clipcutter/help/Help_Content.html");
    // For this family the support page lies inside the title's own help folder, not in the
    // site-wide support folder.
    EXPECT_EQ(link(TLinkKind::Support, "Tornveil Free Clip Cutter"), tornSite + "clipcutter/help/Support.html");
    // Titles of the family without a row, and without the word "Free".
    EXPECT_EQ(link(TLinkKind::HowTos, "Tornveil Free Sound Shop"), tornSite + "soundshop/help/HowTosVideoDemo.html");
    // Only the family word followed by "Free" is stripped here. A title without "Free" keeps the
    // family word, which gives "tornveilsoundshop".
    EXPECT_EQ(link(TLinkKind::HowTos, "Tornveil Sound Shop"),
              tornSite + "tornveilsoundshop/help/HowTosVideoDemo.html");

    // Exact rows, and the whole-address exceptions they carry.
    for (const TEditionRow& row : EditionTable) {
        const std::string name = row.Name;
        if (StartsWith(name, TornveilFamily) || StartsWith(name, VexlorandiumFamily))
            continue;
        for (TLinkKind kind : AllKinds)
            EXPECT_EQ(link(kind, name), row.Links[size_t(kind)]) << name;
    }
    const TEditionRow* minimal = nullptr;
    // Keeps the last MinimalChrome row. Its addresses, an unknown title and an empty title must
    // all give empty strings.
    for (const TEditionRow& row : EditionTable)
        minimal = row.MinimalChrome ? &row : minimal;
    ASSERT_NE(minimal, nullptr);
    for (TLinkKind kind : AllKinds) {
        EXPECT_EQ(link(kind, minimal->Name), "");
        EXPECT_EQ(link(kind, "Unknown Edition"), "");
        EXPECT_EQ(link(kind, ""), "");
    }
}
