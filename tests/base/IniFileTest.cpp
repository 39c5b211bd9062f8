/*
 * Checks TIniFile against real files in a per-test temporary folder: reading INI text with
 * case-insensitive lookup, the first value winning and repeated sections merging; integers and
 * booleans that fall back to the default on anything unparsable; and writes that keep every
 * unrelated line. Writes go through a sibling file ending in .new, so several tests plant or block
 * that name to check that a failed write leaves the original and the folder as they were, and that
 * a stale leftover is ignored and cleared.
 */
#include "IniFile.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
void WriteFile(const std::string& path, const std::string& content)
{
    // The temporary stream is flushed and closed at the end of the statement, before the test
    // opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class IniFile : public ::testing::Test
{
protected:
    // Each test gets a fresh folder, removed together with the fixture.
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }
    std::string Path(const std::string& name) const { return m_tmp.path().toStdString() + "/" + name; }

    QTemporaryDir m_tmp;
};
} // namespace

TEST_F(IniFile, ReadsWindowsStyleFiles)
{
    const std::string file = Path("a.ini");
    // Lines end in CRLF, then bare LF with no final newline; keys and values carry spaces, and one
    // line has no "=".
    WriteFile(file, "\xEF\xBB\xBF[System]\r\n"
                    "  Name =  Some Edition  \r\n"
                    "; Name=commented out\r\n"
                    "Url=http://x/?a=b=c\r\n"
                    "Empty=\r\n"
                    "Name=second wins never\r\n"
                    "no equals sign here\r\n"
                    "[ Other ]\n"
                    "Name=other\n"
                    "[system]\n"
                    "Late=1");
    const TIniFile ini(file);
    // Blanks around key and value are trimmed, and the first Name wins over the later one.
    EXPECT_EQ(ini.ReadString("System", "Name", "?"), "Some Edition");
    EXPECT_EQ(ini.ReadString("SYSTEM", "NAME", "?"), "Some Edition"); // case-insensitive
    // Only the first "=" splits, so the rest of the URL stays in the value.
    EXPECT_EQ(ini.ReadString("System", "Url", "?"), "http://x/?a=b=c");
    EXPECT_EQ(ini.ReadString("System", "Empty", "?"), ""); // present but empty is not the default
    EXPECT_EQ(ini.ReadString("Other", "Name", "?"), "other");
    // "[system]" reopens the same section whatever its case, and its unterminated last line is
    // still read.
    EXPECT_EQ(ini.ReadString("System", "Late", "?"), "1"); // a repeated section still counts
    EXPECT_EQ(ini.ReadString("System", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Nowhere", "Name", "def"), "def");
    EXPECT_EQ(ini.ReadString("System", "no equals sign here", "def"), "def");
    EXPECT_EQ(TIniFile(Path("missing.ini")).ReadString("System", "Name", "def"), "def");
}

TEST_F(IniFile, IntegersAndBooleans)
{
    const std::string file = Path("n.ini");
    WriteFile(file, "[S]\nplain=42\nblank= -7 \nplus=+5\nhex=$1F\nhex2=0x10\nallbits=$FFFFFFFF\n"
                    "junk=12abc\nword=yes\nempty=\nhuge=2147483648\nmin=-2147483648\ntoohex=$100000000\n"
                    "two=2\nzero=0\nspaced=1 2\n");
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("S", "plain", 0), 42);
    EXPECT_EQ(ini.ReadInteger("S", "blank", 0), -7);
    EXPECT_EQ(ini.ReadInteger("S", "plus", 0), 5);
    // Both "$" and "0x" read hex: $1F is 31, 0x10 is 16, and $FFFFFFFF fills 32 bits and reads as
    // -1.
    EXPECT_EQ(ini.ReadInteger("S", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("S", "hex2", 0), 16);
    EXPECT_EQ(ini.ReadInteger("S", "allbits", 0), -1);
    EXPECT_EQ(ini.ReadInteger("S", "min", 0), INT32_MIN);
    // Trailing junk, words, an empty value, 2147483648 (one above the 32-bit maximum), nine hex
    // digits and inner spaces all give the default.
    for (const char* notInteger : {"junk", "word", "empty", "huge", "toohex", "spaced", "missing"})
        EXPECT_EQ(ini.ReadInteger("S", notInteger, 99), 99) << notInteger;

    // Any non-zero integer is true; a non-integer value gives back whatever default was passed.
    EXPECT_TRUE(ini.ReadBool("S", "two", false));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    EXPECT_TRUE(ini.ReadBool("S", "word", true));
    EXPECT_FALSE(ini.ReadBool("S", "word", false));
}

TEST_F(IniFile, WritesKeepEverythingElse)
{
    const std::string file = Path("keep.ini");
    WriteFile(file, "; settings\n"
                    "[System]\n"
                    "Known=old\n"
                    "Custom=keep me\n"
                    "\n"
                    "[Form]\n"
                    "x=10\n");
    TIniFile ini(file);
    // Section and key match case-insensitively; the replaced line takes the spelling passed in,
    // the header keeps its own, and the new key lands after the section's last key, before the
    // blank line.
    ASSERT_TRUE(ini.WriteSection("system", {{"KNOWN", "new"}, {"Added", "1"}}));
    EXPECT_EQ(ReadFile(file), "; settings\n"
                              "[System]\n"
                              "KNOWN=new\n"
                              "Custom=keep me\n"
                              "Added=1\n"
                              "\n"
                              "[Form]\n"
                              "x=10\n");
    // A section that does not exist yet is created, and reads on the same object see the new
    // values.
    ASSERT_TRUE(ini.WriteInteger("FormLog", "y", -3));
    ASSERT_TRUE(ini.WriteBool("Form", "maximized", true));
    ASSERT_TRUE(ini.WriteString("Form", "x", "11"));
    EXPECT_EQ(ini.ReadInteger("FormLog", "y", 0), -3);
    EXPECT_TRUE(ini.ReadBool("Form", "maximized", false));
    EXPECT_EQ(ini.ReadInteger("Form", "x", 0), 11);
    EXPECT_EQ(ini.ReadString("System", "Custom", ""), "keep me");
    EXPECT_EQ(ini.ReadString("System", "Known", ""), "new");

    // A brand-new file, and repeated writes that must not grow it.
    TIniFile fresh(Path("fresh.ini"));
    // Writing the same value twice leaves one line, and no .new file remains.
    ASSERT_TRUE(fresh.WriteString("A", "k", "v"));
    ASSERT_TRUE(fresh.WriteString("A", "k", "v"));
    EXPECT_EQ(ReadFile(Path("fresh.ini")), "[A]\nk=v\n");
    EXPECT_FALSE(fs::exists(Path("fresh.ini.new")));
}

TEST_F(IniFile, ValuesCannotInjectLines)
{
    TIniFile ini(Path("inject.ini"));
    // The value carries line breaks and a header; it reads back with each break as a space and no
    // trailing one, so no Evil section exists and the next key stays in System.
    ASSERT_TRUE(ini.WriteSection("System", {{"LastOpenDir", "/tmp/odd\n[Evil]\nk=v\r"}, {"After", "1"}}));
    EXPECT_EQ(ini.ReadString("Evil", "k", "none"), "none");
    EXPECT_EQ(ini.ReadString("System", "After", ""), "1");
    EXPECT_EQ(ini.ReadString("System", "LastOpenDir", ""), "/tmp/odd [Evil] k=v");
}

TEST_F(IniFile, GarbageBinaryAndTruncatedFiles)
{
    // A fixed seed keeps the 64 KiB of random bytes the same on every run.
    std::mt19937 random(7);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage)
        c = char(random());
    const char withNuls[] = "[System]\0Name=x\0\xff\xfe";
    const std::string cases[] = {
        garbage,
        std::string(withNuls, sizeof withNuls - 1),
        "[System",
        "[System]\nName",
        "]\n[\n=\n==\n[]\n=value\n",
        "[System]\nNumber=26", // cut in the middle of a line
    };
    int index = 0;
    for (const std::string& content : cases) {
        // index is raised here, so the failure messages below show 1-based case numbers.
        const std::string file = Path("g" + std::to_string(index++) + ".ini");
        WriteFile(file, content);
        TIniFile ini(file);
        EXPECT_EQ(ini.ReadString("Nowhere", "Name", "def"), "def");
        EXPECT_EQ(ini.ReadInteger("Form", "x", 5), 5);
        // Writing into such a file works and reads back; the old bytes are kept.
        ASSERT_TRUE(ini.WriteInteger("Form", "x", 77)) << index;
        EXPECT_EQ(ini.ReadInteger("Form", "x", 5), 77) << index;
        // The original text up to its first line break must still be in the file.
        EXPECT_NE(ReadFile(file).find(content.substr(0, content.find('\n'))), std::string::npos);
    }
    // The appended Form section must not run into the unterminated "Number=26": g5.ini still reads
    // 26.
    EXPECT_EQ(TIniFile(Path("g5.ini")).ReadInteger("System", "Number", 0), 26);
}

TEST_F(IniFile, FailedWritesLeaveNothingBehind)
{
    // A folder that does not exist.
    TIniFile missingFolder(Path("nope/settings.ini"));
    EXPECT_FALSE(missingFolder.WriteString("A", "k", "v"));
    // The missing folder is not created either.
    EXPECT_FALSE(fs::exists(Path("nope")));

    // A read-only folder (file modes do not stop the superuser, so only checked for others).
    if (::geteuid() != 0) {
        fs::create_directory(Path("ro"));
        // Read and execute only: the folder can be listed but not written, and it must stay empty
        // after the failed write.
        fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(TIniFile(Path("ro/settings.ini")).WriteString("A", "k", "v"));
        fs::permissions(Path("ro"), fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(Path("ro")));
    }

    // The temporary file cannot be created (works as root too, unlike file modes): the old file
    // stays as it was.
    const std::string file = Path("blocked.ini");
    WriteFile(file, "[A]\nk=old\n");
    // A folder at the .new name stops the temporary file from being made; the original keeps its
    // old value and that folder stays empty.
    fs::create_directory(file + ".new");
    TIniFile blocked(file);
    EXPECT_FALSE(blocked.WriteString("A", "k", "new"));
    EXPECT_EQ(ReadFile(file), "[A]\nk=old\n");
    EXPECT_TRUE(fs::is_empty(file + ".new"));

    // A path that is not a readable file is never replaced, and a pipe does not block reading.
    fs::create_directory(Path("isdir.ini"));
    EXPECT_FALSE(TIniFile(Path("isdir.ini")).WriteString("A", "k", "v"));
    EXPECT_TRUE(fs::is_directory(Path("isdir.ini")));
    ASSERT_EQ(::mkfifo(Path("pipe.ini").c_str(), 0644), 0);
    TIniFile pipe(Path("pipe.ini"));
    EXPECT_EQ(pipe.ReadInteger("A", "k", 3), 3);
    EXPECT_FALSE(pipe.WriteString("A", "k", "v"));
    EXPECT_TRUE(fs::is_fifo(Path("pipe.ini")));
}

TEST_F(IniFile, LeftoverOfAnInterruptedWriteIsHarmless)
{
    const std::string file = Path("s.ini");
    WriteFile(file, "[A]\nk=committed\n");
    // A half-written .new left by an earlier write is ignored on read and replaced on the next
    // write, then gone.
    WriteFile(file + ".new", "[A]\nk=half writ");
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "committed");
    ASSERT_TRUE(ini.WriteString("A", "j", "2"));
    EXPECT_EQ(ReadFile(file), "[A]\nk=committed\nj=2\n");
    EXPECT_FALSE(fs::exists(file + ".new"));
}

TEST_F(IniFile, SectionHeaderOnTheLastLineIsReused)
{
    // The header without a newline, with LF, and after another line with CRLF: writing into "a"
    // must reuse "[A]" rather than add "[a]".
    for (const std::string text : {"[A]", "[A]\n", "x=1\n[A]\r\n"}) {
        const std::string file = Path("last.ini");
        WriteFile(file, text);
        ASSERT_TRUE(TIniFile(file).WriteString("a", "k", "v"));
        const std::string written = ReadFile(file);
        EXPECT_EQ(written.find("[a]"), std::string::npos) << text;
        EXPECT_NE(written.find("k=v"), std::string::npos) << text;
    }
}
