#include "UtilFuncs.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using TStrings = std::vector<std::string>;

void Touch(const std::string& path)
{
    std::ofstream(path, std::ios::binary) << "x";
}

// Restores an environment variable when the test ends.
class TEnvOverride
{
public:
    TEnvOverride(const char* name, const std::string& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~TEnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
} // namespace

TEST(UtilFuncs, SplitStringKeepsInnerEmptyTokensButNoTrailingOne)
{
    EXPECT_EQ(SplitString("url=a,url=b", ","), (TStrings{"url=a", "url=b"}));
    EXPECT_EQ(SplitString("a&&b", "&"), (TStrings{"a", "", "b"}));
    EXPECT_EQ(SplitString("&a", "&"), (TStrings{"", "a"}));
    EXPECT_EQ(SplitString("a&", "&"), (TStrings{"a"}));
    EXPECT_EQ(SplitString("&", "&"), (TStrings{""}));
    EXPECT_EQ(SplitString("", "&"), TStrings{});
    // Multi-character delimiter, and a partial delimiter at the end stays text.
    EXPECT_EQ(SplitString("x&itag=5&itag=18&ita", "&itag="), (TStrings{"x", "5", "18&ita"}));
    EXPECT_EQ(SplitString("abc", ""), (TStrings{"abc"}));
}

TEST(UtilFuncs, DecodeHtmlEntitiesNamedAndNumeric)
{
    EXPECT_EQ(DecodeHtmlEntities("Tom &amp; Jerry &quot;live&quot; &#39;x&#39; &lt;b&gt;"),
              "Tom & Jerry \"live\" 'x' <b>");
    EXPECT_EQ(DecodeHtmlEntities("a&nbsp;b"), "a b");
    // Case-sensitive names; an "&" that starts no known form is ordinary text.
    EXPECT_EQ(DecodeHtmlEntities("&AMP; &ampx &am &"), "&AMP; &ampx &am &");
    EXPECT_EQ(DecodeHtmlEntities("R&B"), "R&B");

    // Numbers the way the platform parser reads them: blanks, sign, hex prefixes, stop at junk.
    EXPECT_EQ(DecodeHtmlEntities("&#x41;"), "A");
    EXPECT_EQ(DecodeHtmlEntities("&#X41;&#$42;&#0x43;&#0X44;"), "ABCD");
    EXPECT_EQ(DecodeHtmlEntities("&#  69;"), "E");
    EXPECT_EQ(DecodeHtmlEntities("&#70abc;z"), "Fz");
    EXPECT_EQ(DecodeHtmlEntities("&#+71;"), "G");
    EXPECT_EQ(DecodeHtmlEntities("&#-191;"), "A"); // low 8 bits of -191
    EXPECT_EQ(DecodeHtmlEntities("&#321;"), "\xC5\x81"); // beyond one byte: UTF-8
    EXPECT_EQ(DecodeHtmlEntities("&#233;t&#xE9;"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(DecodeHtmlEntities("&#128512;"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(DecodeHtmlEntities("&#99999999999;x"), std::string(1, char(99999999999LL & 0xFF)) + "x");

    // A reference without ";" runs to the end of the text.
    EXPECT_EQ(DecodeHtmlEntities("ab&#65"), "abA");
    EXPECT_EQ(DecodeHtmlEntities("ab&#65 rest"), "abA");
    EXPECT_EQ(DecodeHtmlEntities("&#"), std::string(1, '\0'));

    // Never longer than the input, whatever it holds.
    for (const std::string input : {"&#128;", "&#x800;", "&#x10000;", "&#x10FFFF;", "&#xD800;", "&#;", "&&&;#"})
        EXPECT_LE(DecodeHtmlEntities(input).size(), input.size()) << input;
}

TEST(UtilFuncs, SecondsToClock)
{
    EXPECT_EQ(SecondsToClock(3725), "01:02:05");
    EXPECT_EQ(SecondsToClock(0), "00:00:00");
    EXPECT_EQ(SecondsToClock(59), "00:00:59");
    EXPECT_EQ(SecondsToClock(3599), "00:59:59");
    EXPECT_EQ(SecondsToClock(360000), "100:00:00");
    EXPECT_EQ(SecondsToClock(-3725), "-01:-02:-05");
    EXPECT_EQ(SecondsToClock(-5), "00:00:-05");
    EXPECT_EQ(SecondsToClock(INT32_MIN), "-596523:-14:-08");
}

TEST(UtilFuncs, GridCellRect)
{
    EXPECT_EQ(GridCellRect(420, 5, 10, 62, 57, 3, 2, 7), (TRect{74, 65, 138, 125}));
    EXPECT_EQ(GridCellRect(420, 5, 10, 62, 57, 3, 2, 0), (TRect{10, 5, 74, 65}));
    EXPECT_EQ(GridCellRect(420, 5, 10, 62, 57, 3, 2, 5), (TRect{330, 5, 394, 65})); // last of row 0
    // Narrower than a cell, or no width at all: one column, one cell per row.
    EXPECT_EQ(GridCellRect(50, 5, 10, 62, 57, 3, 2, 2), (TRect{10, 125, 74, 185}));
    EXPECT_EQ(GridCellRect(0, 5, 10, 62, 57, 3, 2, 1).Left, 10);
    EXPECT_EQ(GridCellRect(420, 5, 10, 0, 57, 3, 2, 1).Top, 65);
}

TEST(UtilFuncs, FileNameValidityAndSanitizing)
{
    EXPECT_FALSE(IsValidFileName(""));
    EXPECT_TRUE(IsValidFileName("clip 1.flv"));
    for (const char bad : std::string("\\/:*?\"<>|"))
        EXPECT_FALSE(IsValidFileName(std::string("a") + bad + "b")) << bad;
    EXPECT_TRUE(ContainsAnyChar("abc", "xyc"));
    EXPECT_FALSE(ContainsAnyChar("abc", ""));

    EXPECT_EQ(SanitizeFileName("a/b:c?.flv"), "a_b_c_.flv");
    EXPECT_EQ(SanitizeFileName("AC|DC"), "AC_DC");
    EXPECT_EQ(SanitizeFileName("\\/:*?\"<>|"), "_________");
    EXPECT_EQ(SanitizeFileName(""), "");
    EXPECT_EQ(SanitizeFileName("fine.mp4"), "fine.mp4");
}

TEST(UtilFuncs, PathParts)
{
    EXPECT_EQ(RemoveFileExt("clip.flv"), "clip");
    EXPECT_EQ(RemoveFileExt("/v/a.b.c"), "/v/a.b");
    EXPECT_EQ(RemoveFileExt(".flv"), "");
    EXPECT_EQ(RemoveFileExt("/v.d/clip"), "/v.d/clip"); // the dot belongs to a folder
    EXPECT_EQ(RemoveFileExt("C:clip.flv"), "C:clip");  // ':' separates nothing here
    EXPECT_EQ(RemoveFileExt("clip."), "clip");
    EXPECT_EQ(ExtractFileExt("/v.d/clip"), "");
    EXPECT_EQ(ExtractFileExt("/v/clip.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileName("/v/clip.flv"), "clip.flv");
    EXPECT_EQ(ExtractFileName("clip.flv"), "clip.flv");
    EXPECT_EQ(ExtractFilePath("/v/clip.flv"), "/v/");
    EXPECT_EQ(ExtractFilePath("clip.flv"), "");

    EXPECT_EQ(IncludeBackslash("/home/u/Videos"), "/home/u/Videos/");
    EXPECT_EQ(IncludeBackslash("/"), "/");
    EXPECT_EQ(IncludeBackslash("/v/"), "/v/");
    EXPECT_EQ(IncludeBackslash(""), "/");
}

TEST(UtilFuncs, UniqueFileNameAgainstRealFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString(); // no trailing separator on purpose

    EXPECT_EQ(UniqueFileName("clip.flv", dir), "clip.flv");
    Touch(dir + "/clip.flv");
    EXPECT_EQ(UniqueFileName("clip.flv", dir), "clip(1).flv");
    Touch(dir + "/clip(1).flv");
    EXPECT_EQ(UniqueFileName("clip.flv", dir), "clip(2).flv");
    EXPECT_EQ(UniqueFileName("clip.flv", dir + "/"), "clip(2).flv");

    Touch(dir + "/100%.flv");
    EXPECT_EQ(UniqueFileName("100%.flv", dir), "100%(1).flv");
    Touch(dir + "/noext");
    EXPECT_EQ(UniqueFileName("noext", dir), "noext(1)");
    Touch(dir + "/a.b.mp4");
    EXPECT_EQ(UniqueFileName("a.b.mp4", dir), "a.b(1).mp4");

    // A folder of that name blocks the name as well: the output could not be written there.
    fs::create_directory(dir + "/taken.mp3");
    EXPECT_EQ(UniqueFileName("taken.mp3", dir), "taken(1).mp3");
    // So does a dangling link.
    fs::create_symlink(dir + "/nowhere", dir + "/link.wav");
    EXPECT_EQ(UniqueFileName("link.wav", dir), "link(1).wav");
}

TEST(UtilFuncs, UniqueFileNameGivesUpAfter32767)
{
    // Tens of thousands of files: on a memory file system when there is one, to stay quick.
    QTemporaryDir tmp(DirectoryExists("/dev/shm") ? QStringLiteral("/dev/shm/vx-unique-XXXXXX") : QString());
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString() + "/";
    const auto create = [&dir](const std::string& name) {
        const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    };
    create("f.ts");
    for (int n = 1; n <= 32766; ++n)
        create("f(" + std::to_string(n) + ").ts");
    EXPECT_EQ(UniqueFileName("f.ts", dir), "f(32767).ts");
    create("f(32767).ts");
    // Every candidate is taken: the next one is returned untested.
    EXPECT_EQ(UniqueFileName("f.ts", dir), "f(32768).ts");
}

TEST(UtilFuncs, FileAndFolderChecks)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    Touch(dir + "/file");
    EXPECT_TRUE(FileExists(dir + "/file"));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(dir + "/missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_TRUE(DirectoryExists(dir + "/"));
    EXPECT_FALSE(DirectoryExists(dir + "/file"));
    EXPECT_FALSE(DirectoryExists(""));

    EXPECT_TRUE(ForceDirectories(dir + "/a/b/c"));
    EXPECT_TRUE(DirectoryExists(dir + "/a/b/c"));
    EXPECT_TRUE(ForceDirectories(dir + "/a/b/c")); // already there
    EXPECT_FALSE(ForceDirectories(dir + "/file/sub")); // a file is in the way
    EXPECT_FALSE(ForceDirectories(""));
}

TEST(UtilFuncs, ShellFoldersFollowTheUsersFolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string root = tmp.path().toStdString();
    fs::create_directories(root + "/home");
    fs::create_directories(root + "/config");
    TEnvOverride home("HOME", root + "/home");
    TEnvOverride config("XDG_CONFIG_HOME", root + "/config/");

    EXPECT_EQ(ShellFolderPath("AppData"), root + "/config");
    // No documents folder yet: the home folder stands in.
    EXPECT_EQ(ShellFolderPath("Personal"), root + "/home");
    fs::create_directories(root + "/home/Documents");
    EXPECT_EQ(ShellFolderPath("Personal"), root + "/home/Documents");
    EXPECT_EQ(ShellFolderPath("Favorites"), root + "/home");
    EXPECT_EQ(ShellFolderPath(""), root + "/home");
}

TEST(UtilFuncs, FileNamesAtTheLimits)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString() + "/";
    const std::string longest = std::string(MaxFileNameBytes - 4, 'a') + ".mp4";
    const std::string e = "\xC3\xA9"; // two bytes of UTF-8
    std::string accents;
    for (int i = 0; i < 130; ++i)
        accents += e;
    struct TCase
    {
        std::string Name;
        bool Taken;
        std::string Expected;
    };
    const TCase cases[] = {
        {longest, false, longest},
        {longest, true, std::string(MaxFileNameBytes - 7, 'a') + "(1).mp4"},
        {std::string(300, 'b') + ".mp4", false, std::string(MaxFileNameBytes - 4, 'b') + ".mp4"},
        {accents + ".mp4", false, accents.substr(0, 250) + ".mp4"}, // never half a character
        {"\xFF\xFE\x80.mp4", true, "\xFF\xFE\x80(1).mp4"},          // not UTF-8: kept byte for byte
    };
    for (const TCase& c : cases) {
        if (c.Taken)
            Touch(dir + c.Name);
        const std::string unique = UniqueFileName(c.Name, dir);
        EXPECT_EQ(unique, c.Expected) << c.Name.size() << " bytes";
        // The name the output gets can really be created.
        const int fd = ::open((dir + unique).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        EXPECT_GE(fd, 0) << unique;
        ::close(fd);
    }
}

TEST(UtilFuncs, SanitizingNamesWithZeroAndForeignBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string("a\0b.mp4", 7), "a_b.mp4"}, // the system would have stopped at the zero
        {"\xFF/\xFE.flv", "\xFF_\xFE.flv"},
        {"\xC3\xA9t\xC3\xA9.mp3", "\xC3\xA9t\xC3\xA9.mp3"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SanitizeFileName(name), expected);
    EXPECT_FALSE(IsValidFileName(std::string("a\0b", 3)));
}
