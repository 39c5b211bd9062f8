// The command line of vantorix-cli as a user meets it: help, version, the catalogue listing,
// usage errors, and the probe command on real generated media.
#include "CliRunner.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace
{
QStringList Lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The block of lines that probe printed for one file (from its path line to the next path).
QStringList ProbeBlock(const QString& out, const QString& path)
{
    QStringList block;
    bool inside = false;
    for (const QString& line : Lines(out))
    {
        if (!line.startsWith(QLatin1Char(' ')))
            inside = line == path;
        else if (inside)
            block << line.trimmed();
    }
    return block;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
} // namespace

TEST(CliCommandLine, HelpNamesEveryCommandOptionAndExitCode)
{
    for (const QStringList& arguments : {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
                                         QStringList{QStringLiteral("convert"), QStringLiteral("--help")}})
    {
        const TCliRun run = RunCli(arguments);
        ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 0);
        for (const char* word : {"probe FILE", "convert", "formats", "--help", "--version", "--class", "--format",
                                 "--preset", "--join", "--out", "Output_Merge", "130", "Ctrl+C"})
            EXPECT_TRUE(run.Out.contains(QString::fromUtf8(word))) << word;
        for (const char* code : {"  0 ", "  1 ", "  2 ", "  130 "})
            EXPECT_TRUE(run.Out.contains(QString::fromUtf8(code))) << "exit code" << code;
    }
    const TCliRun version = RunCli({QStringLiteral("--version")});
    ASSERT_FALSE(version.Crashed) << version.Err.toStdString();
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_TRUE(version.Out.startsWith(QStringLiteral("vantorix-cli 1."))) << version.Out.toStdString();
}

TEST(CliCommandLine, FormatsListsTheWholeCatalogueWithDefaults)
{
    const TCliRun run = RunCli({QStringLiteral("formats")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QRegularExpression presetLine(QStringLiteral("^ +\\d+ [ *] "));
    int presets = 0;
    int defaults = 0;
    for (const QString& line : Lines(run.Out))
        if (presetLine.match(line).hasMatch())
        {
            ++presets;
            defaults += line.contains(QStringLiteral(" * ")) ? 1 : 0;
        }
    EXPECT_EQ(presets, 177);
    EXPECT_EQ(defaults, 24);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("     5 * Compression Level 5 (Default)")));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("  MP3 (.mp3)")));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("  iPad (.mp4)")));
}

TEST(CliCommandLine, UsageErrorsExitWithTwoAndSayWhatIsWrong)
{
    const QString out = QStringLiteral("/tmp");
    const QString in = QStringLiteral("in.avi");
    struct TCase
    {
        QStringList Arguments;
        const char* Says;
    };
    const TCase cases[] = {
        {{}, "no command"},
        {{QStringLiteral("transcode")}, "unknown command 'transcode'"},
        {{QStringLiteral("probe")}, "no files"},
        {{QStringLiteral("probe"), QStringLiteral("--fast"), in}, "unknown option '--fast'"},
        {{QStringLiteral("formats"), QStringLiteral("extra")}, "unexpected argument 'extra'"},
        {{QStringLiteral("convert"), QStringLiteral("--out"), out, in}, "--format is required"},
        {{QStringLiteral("convert"), QStringLiteral("--format=OGV"), QStringLiteral("--out"), out, in},
         "unknown format 'OGV'"},
        {{QStringLiteral("convert"), QStringLiteral("--class"), QStringLiteral("Audio"), QStringLiteral("--format"),
          QStringLiteral("AVI"), QStringLiteral("--out"), out, in},
         "format AVI is not in class Audio"},
        {{QStringLiteral("convert"), QStringLiteral("--class"), QStringLiteral("Sound"), QStringLiteral("--format"),
          QStringLiteral("MP3"), QStringLiteral("--out"), out, in},
         "unknown class 'Sound'"},
        {{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--preset"),
          QStringLiteral("4"), QStringLiteral("--out"), out, in},
         "(0 to 3)"},
        {{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--preset"),
          QStringLiteral("-1"), QStringLiteral("--out"), out, in},
         "not one of MP3's presets"},
        {{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--preset"),
          QStringLiteral("2x"), QStringLiteral("--out"), out, in},
         "not one of MP3's presets"},
        {{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("mp3"), in}, "--out is required"},
        {{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--out")},
         "missing value for --out"},
        {{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--out"), out},
         "no input files"},
    };
    for (const TCase& c : cases)
    {
        const TCliRun run = RunCli(c.Arguments);
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        ASSERT_FALSE(run.Crashed);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Says))) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    }
}

TEST(CliCommandLine, ProbeShowsTheInputListTextsOfVideoAndAudioFiles)
{
    const QString video = Q(MediaFixtures::AviMpeg4Mp2());
    const QString audio = Q(MediaFixtures::AudioOnlyMp3());
    const TCliRun run = RunCli({QStringLiteral("probe"), video, audio});
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const QStringList v = ProbeBlock(run.Out, video);
    ASSERT_EQ(v.size(), 15) << run.Out.toStdString();
    EXPECT_TRUE(v[0].startsWith(QStringLiteral("Duration: 00:00:01."))) << v[0].toStdString();
    EXPECT_TRUE(v[1].contains(QRegularExpression(QStringLiteral("^Bit rate: (\\d+ Kbps|Bit rate is not preseted)$"))))
        << v[1].toStdString();
    EXPECT_EQ(v[2], QStringLiteral("Dimension: 160 x 120"));
    EXPECT_TRUE(v.contains(QStringLiteral("FileFullName    ") + video));
    EXPECT_TRUE(v.contains(QStringLiteral("AudioChannels   Channels: 2")));
    EXPECT_TRUE(v.contains(QStringLiteral("AudioSampleRate Sample rate: 44100 Hz")));
    EXPECT_TRUE(v.contains(QStringLiteral("FrameRate       Frame rate: 25.00")));
    EXPECT_TRUE(v.contains(QStringLiteral("Width           160")));
    EXPECT_TRUE(v.contains(QStringLiteral("Height          120")));

    const QStringList a = ProbeBlock(run.Out, audio);
    ASSERT_EQ(a.size(), 15) << run.Out.toStdString();
    EXPECT_TRUE(a[0].startsWith(QStringLiteral("Duration: 00:00:02."))) << a[0].toStdString();
    EXPECT_TRUE(a[1].startsWith(QStringLiteral("Audio Bit rate: "))) << a[1].toStdString();
    EXPECT_TRUE(a[2].startsWith(QStringLiteral("Audio Encoder: mp3"))) << a[2].toStdString();
    EXPECT_TRUE(a.contains(QStringLiteral("Width           -1")));
    EXPECT_TRUE(a.contains(QStringLiteral("AspectRatio     -1")));
}

TEST(CliCommandLine, ProbeReportsAFileThatDoesNotOpenAndGoesOn)
{
    const QString good = Q(MediaFixtures::AviMpeg4Mp2());
    const QString text = Q(MediaFixtures::TextFile("notes.avi", "not a video\n"));
    const QString missing = Q(MediaFixtures::FixtureFolder() + "missing.avi");
    const TCliRun run = RunCli({QStringLiteral("probe"), text, good, missing});
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(ProbeBlock(run.Out, good).size(), 15);
    EXPECT_FALSE(run.Out.contains(text));
    EXPECT_TRUE(run.Err.contains(text + QStringLiteral(": File load error: "))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(missing + QStringLiteral(": File load error: "))) << run.Err.toStdString();
}
