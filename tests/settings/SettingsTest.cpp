/*
 * Exercises the settings layer against a throw-away home and configuration folder. Each test
 * builds its variables the way start-up does, then loads, saves or hand-writes the INI settings
 * file and checks the fields and the keys. The fixture points HOME and XDG_CONFIG_HOME into a
 * temporary tree in SetUp and restores them in TearDown, so FixSettingsFolder and the
 * documents-folder default resolve inside that tree. Small helpers read raw file text and list a
 * section's keys in file order, so tests can check key order as well as values. Clamping and
 * storage of window placement are tested here too.
 */
#include "IniFile.h"
#include "Settings.h"
#include "UtilFuncs.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// Replaces the whole file with exactly these bytes. Binary mode means embedded NULs and newlines
// are written untranslated, which the garbage-file case relies on.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Returns the raw bytes. A missing file gives an empty string rather than an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Key names of one section, in file order.
std::vector<std::string> KeysOf(const std::string& content, const std::string& section)
{
    std::vector<std::string> keys;
    std::istringstream in(content);
    bool inSection = false;
    // A line starting with '[' turns collection on only for the exact header, so the next section
    // ends it. Lines without '=' are skipped. Example: "[System]\na=1\n[X]\nb=2" gives {"a"} for
    // System.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        // The key is everything before the first '=', untrimmed.
        if (inSection && line.find('=') != std::string::npos)
            keys.push_back(line.substr(0, line.find('=')));
    }
    return keys;
}

// Points the user's folders at a fresh temporary tree for each test.
class Settings : public ::testing::Test
{
protected:
    // Only the home folder is created; the config folder is left missing, which the first-run test
    // uses to check that it gets made.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_home = m_tmp.path().toStdString() + "/home";
        m_config = m_tmp.path().toStdString() + "/config";
        fs::create_directories(m_home);
        m_oldHome = qgetenv("HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString(m_home));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config));
    }
    // An empty saved XDG_CONFIG_HOME is treated as unset, so the variable is removed rather than
    // set to an empty value.
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        if (m_oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    // The start-up order: edition defaults, folder, first-run defaults.
    TGlobalVars FreshVars(const std::string& edition = "Test Edition")
    {
        TGlobalVars vars;
        TEditionLayout layout;
        layout.DefaultClass = 2;
        layout.DefaultAudio = 258;
        layout.DefaultVideo = 4;
        layout.DefaultDevice = 6;
        // The assertions below rely on these values: class 2, video 4, device 6, and audio 258,
        // which the first test expects to come out as 2.
        ApplyEditionDefaults(vars, layout);
        // The edition name becomes the subfolder under XDG_CONFIG_HOME; "Test Edition" gives
        // <config>/Test Edition/.
        FixSettingsFolder(vars, edition);
        SetFirstRunDefaults(vars);
        return vars;
    }
    // Plain concatenation, so it depends on SettingsFolder ending in a separator, as every folder
    // checked below does.
    std::string SettingsFile(const TGlobalVars& vars) const { return vars.SettingsFolder + SettingsFileName; }

    // Deleted with its contents when the fixture is destroyed, so each test starts from an empty
    // tree.
    QTemporaryDir m_tmp;
    std::string m_home;
    std::string m_config;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
};
} // namespace

TEST_F(Settings, FirstRunWritesEveryKeyWithItsDefault)
{
    TGlobalVars vars = FreshVars();
    // The configuration folder did not exist yet; it is made along with the edition folder.
    EXPECT_EQ(vars.SettingsFolder, m_config + "/Test Edition/");
    EXPECT_TRUE(DirectoryExists(vars.SettingsFolder));

    // False means no file was found; the file is still written, as the next lines read it.
    EXPECT_FALSE(LoadSettings(vars));
    const std::string content = ReadFile(SettingsFile(vars));
    const std::vector<std::string> expectedKeys = {
        "LastOpenDir", "OutputFileDir", "OutputURLDir", "OutputFormatClass", "OutputAudioFormat",
        "OutputVideoFormat", "OutputDeviceFormat", "OutputWAVPreset", "OutputMP3Preset", "OutputWMAPreset",
        "OutputOGGPreset", "OutputM4APreset", "OutputAACPreset", "OutputFLACPreset", "OutputMP2Preset",
        "OutputAVIPreset", "OutputMP4Preset", "OutputFLVPreset", "OutputSWFPreset", "OutputMPEGPreset",
        "OutputRMPreset", "OutputWMVPreset", "OutputMOVPreset", "Output3GPPreset", "OutputiPodPreset",
        "OutputiPhonePreset", "OutputAppleTVPreset", "OutputPSPPreset", "OutputBlackBerryPreset",
        "OutputMobilePhonePreset", "OutputiPadPreset", "PlayASoundWhenFinished", "ShutDownWhenFinished",
        "PreferYouTubeQuality", "PreferYouTube1", "PreferYouTube2", "PreferYouTube3", "PreferYouTube4",
        "PreferYouTube5", "PreferYouTube6", "PreferYouTube7", "PreferYouTube18", "VideoServiceHost", "Resolver",
        "ExtractorPath"};
    // Compares the sequence, so a key that is moved, missing or duplicated fails as well as a
    // renamed one.
    EXPECT_EQ(KeysOf(content, "System"), expectedKeys);
    EXPECT_EQ(TIniFile(SettingsFile(vars)).ReadString("System", "VideoServiceHost", ""), "www.youtube.com");

    const TIniFile ini(SettingsFile(vars));
    // No documents folder: the home folder, without a trailing separator.
    EXPECT_EQ(ini.ReadString("System", "OutputFileDir", ""), m_home);
    EXPECT_EQ(ini.ReadInteger("System", "OutputFormatClass", -1), 2);
    // 258 is 256 + 2; only the low byte 2 reaches the file.
    EXPECT_EQ(ini.ReadInteger("System", "OutputAudioFormat", -1), 2); // low byte of 258
    EXPECT_EQ(ini.ReadInteger("System", "OutputDeviceFormat", -1), 6);
    EXPECT_EQ(ini.ReadInteger("System", "OutputWMVPreset", -1), 16);
    EXPECT_EQ(ini.ReadInteger("System", "OutputM4APreset", -1), 0);
    EXPECT_EQ(ini.ReadInteger("System", "OutputAACPreset", -1), 3);
    EXPECT_EQ(ini.ReadInteger("System", "OutputiPodPreset", -1), 5);
    EXPECT_EQ(ini.ReadString("System", "PreferYouTubeQuality", ""), "1");
    EXPECT_EQ(ini.ReadString("System", "PlayASoundWhenFinished", ""), "0");
    EXPECT_EQ(ini.ReadInteger("System", "PreferYouTube4", -1), 0);
    EXPECT_EQ(ini.ReadInteger("System", "PreferYouTube18", -1), 7);

    // The next start finds the file.
    TGlobalVars again = FreshVars();
    // The second FreshVars reruns the first-run defaults, so equal presets show the loaded values
    // matching what was written.
    EXPECT_TRUE(LoadSettings(again));
    EXPECT_EQ(again.Presets, vars.Presets);

    // With a documents folder, that is the default instead.
    fs::create_directories(m_home + "/Documents");
    // Re-running the first-run defaults now picks Documents; as with the home folder, no trailing
    // separator.
    EXPECT_EQ(FreshVars().OutputURLDir, m_home + "/Documents");
}

TEST_F(Settings, RoundTripKeepsEveryField)
{
    TGlobalVars vars = FreshVars();
    // A space inside the path checks that values are neither quoted nor split when stored.
    vars.LastOpenDir = "/media/in put";
    vars.OutputFileDir = "/media/out/";
    vars.OutputURLDir = "/media/tube/";
    vars.OutputFormatClass = fcDevice;
    vars.OutputAudioFormat = 7;
    vars.OutputVideoFormat = 8;
    vars.OutputDeviceFormat = 3;
    // Distinct values 100, 101, ... would expose any slot read from another slot's key. The -1 for
    // psIPad checks that negative presets survive.
    for (int i = 0; i < PresetSlotCount; ++i)
        vars.Presets[size_t(i)] = 100 + i;
    vars.Presets[psIPad] = -1;
    vars.PlayASoundWhenFinished = true;
    vars.ShutDownWhenFinished = true;
    vars.PreferYouTubeQuality = false;
    // The reverse of the defaults, so every slot changes.
    vars.PreferYouTube = {7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_TRUE(SaveSettings(vars));

    // Loading over fresh defaults proves each value came from the file rather than from the
    // defaults.
    TGlobalVars loaded = FreshVars();
    ASSERT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(loaded.LastOpenDir, vars.LastOpenDir);
    EXPECT_EQ(loaded.OutputFileDir, vars.OutputFileDir);
    EXPECT_EQ(loaded.OutputURLDir, vars.OutputURLDir);
    EXPECT_EQ(loaded.OutputFormatClass, vars.OutputFormatClass);
    EXPECT_EQ(loaded.OutputAudioFormat, vars.OutputAudioFormat);
    EXPECT_EQ(loaded.OutputVideoFormat, vars.OutputVideoFormat);
    EXPECT_EQ(loaded.OutputDeviceFormat, vars.OutputDeviceFormat);
    EXPECT_EQ(loaded.Presets, vars.Presets); // AAC and M4A swap places in the file, not in memory
    EXPECT_TRUE(loaded.PlayASoundWhenFinished);
    EXPECT_TRUE(loaded.ShutDownWhenFinished);
    EXPECT_FALSE(loaded.PreferYouTubeQuality);
    EXPECT_EQ(loaded.PreferYouTube, vars.PreferYouTube);
}

TEST_F(Settings, HandEditedQualityOrderAndServiceHost)
{
    // Each case gives a raw [System] body, the quality order expected after loading and the host
    // expected.
    const struct
    {
        const char* Lines;
        std::array<uint8_t, 8> Order;
        const char* Host;
    } cases[] = {
        {"PreferYouTube1=7\nPreferYouTube18=1\nVideoServiceHost=127.0.0.1:8080\n", {7, 2, 3, 0, 4, 5, 6, 1},
         "127.0.0.1:8080"},
        {"PreferYouTube1=7\nPreferYouTube3=8\nVideoServiceHost=  \n", {1, 2, 3, 0, 4, 5, 6, 7}, "www.youtube.com"},
    };
    for (const auto& c : cases)
    {
        TGlobalVars vars = FreshVars();
        fs::create_directories(vars.SettingsFolder);
        WriteFile(SettingsFile(vars), std::string("[System]\n") + c.Lines);
        ASSERT_TRUE(LoadSettings(vars));
        EXPECT_EQ(vars.PreferYouTube, c.Order) << c.Lines;
        EXPECT_EQ(vars.VideoServiceHost, c.Host) << c.Lines;
    }
}

TEST_F(Settings, OddStoredValues)
{
    TGlobalVars vars = FreshVars();
    fs::create_directories(vars.SettingsFolder);
    WriteFile(SettingsFile(vars), "[System]\n"
                                  "OutputVideoFormat=263\n"
                                  "OutputAudioFormat=-1\n"
                                  "OutputFormatClass=abc\n"
                                  "OutputMP3Preset=12x\n"
                                  "OutputWMVPreset=-1\n"
                                  "PreferYouTube1=\n"
                                  "PreferYouTube2=259\n"
                                  "PlayASoundWhenFinished=5\n"
                                  "PreferYouTubeQuality=no\n"
                                  "Unknown=kept\n"
                                  "[Elsewhere]\n"
                                  "a=b\n");
    ASSERT_TRUE(LoadSettings(vars));
    // 263 is 256 + 7, so the byte keeps 7; -1 becomes 255 the same way.
    EXPECT_EQ(vars.OutputVideoFormat, 7);   // stored as byte
    EXPECT_EQ(vars.OutputAudioFormat, 255); // likewise
    EXPECT_EQ(vars.OutputFormatClass, 2);   // not an integer: the edition's default stays
    // "12x" does not load as 12; the slot ends up at 2.
    EXPECT_EQ(vars.Presets[psMP3], 2);
    // Presets are not cut to a byte, so -1 stays.
    EXPECT_EQ(vars.Presets[psWMV], -1);
    EXPECT_EQ(vars.PreferYouTube[0], 1);
    // 259 cut to a byte is 3. The empty value for the first slot leaves its 1.
    EXPECT_EQ(vars.PreferYouTube[1], 3);
    // A nonzero integer other than 1 still reads as true.
    EXPECT_TRUE(vars.PlayASoundWhenFinished);
    // "no" is not an integer, so the true default stays.
    EXPECT_TRUE(vars.PreferYouTubeQuality);
    EXPECT_EQ(vars.Presets[psFLAC], 5); // missing key

    // Saving keeps what the program does not know.
    ASSERT_TRUE(SaveSettings(vars));
    const TIniFile ini(SettingsFile(vars));
    // Saving rewrites only known keys: an unknown key and another section come back unchanged.
    EXPECT_EQ(ini.ReadString("System", "Unknown", ""), "kept");
    EXPECT_EQ(ini.ReadString("Elsewhere", "a", ""), "b");
    EXPECT_EQ(ini.ReadInteger("System", "OutputVideoFormat", 0), 7);

    // A file that is not INI at all reads as the defaults.
    const char binary[] = "\x7f" "ELF\0\0\0\x01\xff" "[System\n=\n";
    WriteFile(SettingsFile(vars), std::string(binary, sizeof binary - 1));
    TGlobalVars fromGarbage = FreshVars();
    // The file exists, so loading reports true. Nothing in it matches a key, so FreshVars'
    // defaults remain, e.g. WMV preset 16 and audio 2.
    EXPECT_TRUE(LoadSettings(fromGarbage));
    EXPECT_EQ(fromGarbage.Presets[psWMV], 16);
    EXPECT_EQ(fromGarbage.OutputAudioFormat, 2);
}

TEST_F(Settings, SettingsFolderPerEdition)
{
    fs::create_directories(m_config);
    TGlobalVars vars;
    // A slash in the edition name becomes a space, so the name stays one folder: "A/B" gives "A
    // B".
    FixSettingsFolder(vars, "A/B");
    EXPECT_EQ(vars.SettingsFolder, m_config + "/A B/");
    EXPECT_TRUE(DirectoryExists(m_config + "/A B"));

    FixSettingsFolder(vars, "/Lead/Trail/");
    // Leading and trailing slashes become spaces too; nothing is trimmed.
    EXPECT_EQ(vars.SettingsFolder, m_config + "/ Lead Trail /");

    FixSettingsFolder(vars, "");
    // An empty edition name gives the base folder itself.
    EXPECT_EQ(vars.SettingsFolder, m_config + "/");

    // The edition folder cannot be made (a file is in the way): the settings go into the base.
    WriteFile(m_config + "/Blocked", "");
    FixSettingsFolder(vars, "Blocked");
    EXPECT_EQ(vars.SettingsFolder, m_config + "/");
    // There is no file in the base yet, so loading reports false and writes system.dat there.
    EXPECT_FALSE(LoadSettings(vars));
    EXPECT_TRUE(FileExists(m_config + "/system.dat"));

    // A folder that vanished: saving reports the failure.
    vars.SettingsFolder = m_config + "/gone/";
    // Saving does not create a missing folder; it only fails.
    EXPECT_FALSE(SaveSettings(vars));
    EXPECT_FALSE(fs::exists(m_config + "/gone"));
}

TEST_F(Settings, PlacementClamping)
{
    const auto clamp = [](int x, int y, int w, int h, int sw, int sh) {
        return ClampPlacement(TPlacement{x, y, w, h, false}, sw, sh);
    };
    // Right-edge clamp: 1024 - 772 = 252, so X 5000 becomes 252, while Y 100 already fits.
    TPlacement p = clamp(5000, 100, 772, 560, 1024, 768);
    EXPECT_EQ(p.X, 252);
    EXPECT_EQ(p.Y, 100);
    EXPECT_EQ(p.Width, 772); // the size is never changed
    EXPECT_EQ(p.Height, 560);

    EXPECT_EQ(clamp(10, -40, 772, 560, 1024, 768).Y, 0);
    EXPECT_EQ(clamp(-5, 10, 772, 560, 1024, 768).X, 0);
    // 300 + 560 > 768, so Y becomes 768 - 560 = 208.
    EXPECT_EQ(clamp(100, 300, 772, 560, 1024, 768).Y, 208);
    // Wider than the screen: the window goes to the left edge and keeps its width.
    p = clamp(300, 0, 2000, 560, 1024, 768);
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Width, 2000);
    // Exactly fitting stays put; extreme stored values do not overflow.
    EXPECT_EQ(clamp(252, 0, 772, 560, 1024, 768).X, 252);
    // Extreme inputs still land on the limits (X 252, Y 0), so the arithmetic must not wrap.
    EXPECT_EQ(clamp(INT32_MAX, INT32_MIN, 772, 560, 1024, 768).X, 252);
    EXPECT_EQ(clamp(INT32_MAX, INT32_MIN, 772, 560, 1024, 768).Y, 0);
}

TEST_F(Settings, PlacementSectionsLiveBesideTheSettings)
{
    TGlobalVars vars = FreshVars();
    // No settings file yet. The load writes it, and the placement sections below go into that same
    // file.
    ASSERT_FALSE(LoadSettings(vars));
    const TPlacement current{1, 2, 300, 400, false};
    // Nothing stored yet: the window's own values, not maximised.
    TPlacement read = ReadPlacement("Form", TPlacement{1, 2, 300, 400, true}, "", vars);
    EXPECT_EQ(read.X, 1);
    EXPECT_EQ(read.Width, 300);
    EXPECT_FALSE(read.Maximized);

    // Placements are stored raw: X 5000 and Y -3 come back unclamped. ClampPlacement is a separate
    // step.
    ASSERT_TRUE(WritePlacement("Form", TPlacement{5000, -3, 772, 560, true}, "", vars));
    ASSERT_TRUE(WritePlacement("FormLog", TPlacement{20, 30, 600, 450, false}, "", vars));
    read = ReadPlacement("Form", current, "", vars);
    EXPECT_EQ(read.X, 5000);
    EXPECT_EQ(read.Y, -3);
    EXPECT_EQ(read.Width, 772);
    EXPECT_EQ(read.Height, 560);
    EXPECT_TRUE(read.Maximized);
    EXPECT_EQ(ReadPlacement("FormLog", current, "", vars).Height, 450);
    // The stored order is x, y, height, width, maximized; height comes before width.
    EXPECT_EQ(KeysOf(ReadFile(SettingsFile(vars)), "Form"),
              (std::vector<std::string>{"x", "y", "height", "width", "maximized"}));

    // Saving the settings afterwards leaves the placements alone, and the other way round.
    vars.Presets[psMP3] = 3;
    ASSERT_TRUE(SaveSettings(vars));
    EXPECT_EQ(ReadPlacement("FormLog", current, "", vars).X, 20);
    TGlobalVars loaded = FreshVars();
    ASSERT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(loaded.Presets[psMP3], 3);

    // An explicit file instead of the settings file.
    const std::string other = m_tmp.path().toStdString() + "/other.ini";
    // A non-empty path sends the section to that file, leaving the settings file's copy untouched.
    ASSERT_TRUE(WritePlacement("FormLog", TPlacement{7, 8, 9, 10, false}, other, vars));
    EXPECT_EQ(ReadPlacement("FormLog", current, other, vars).X, 7);
    EXPECT_EQ(ReadPlacement("FormLog", current, "", vars).X, 20);
}
