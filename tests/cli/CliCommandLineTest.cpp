// The command line of vantorix-cli as a user meets it: help, version, the catalogue listing,
// usage errors, and the probe command on real generated media.
#include "CliRunner.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace
{
// Splitting drops empty parts, so a trailing newline or a blank separator line never counts as a
// line; the line counts and JSON parsing in these tests rely on that.
QStringList Lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The block of lines that probe printed for one file (from its path line to the next path).
QStringList ProbeBlock(const QString& out, const QString& path)
{
    QStringList block;
    bool inside = false;
    // A line that does not start with a space is a header, and it turns collection on only if it
    // equals the requested path exactly; any other header turns it off. Indented lines under the
    // matching header are kept trimmed, so "   Duration: 00:00:01.00" is stored as "Duration:
    // 00:00:01.00". If the path never appears the block is empty, and a path printed twice yields
    // both blocks joined.
    for (const QString& line : Lines(out))
    {
        if (!line.startsWith(QLatin1Char(' ')))
            inside = line == path;
        else if (inside)
            block << line.trimmed();
    }
    return block;
}

// Fixture helpers return std::string paths, and this turns them into QString so they can be passed
// to RunCli and compared with the CLI's output.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
} // namespace

// Each of the three help spellings, including "convert --help", must print the same full help on
// stdout and exit 0; the version check follows the loop and runs once.
TEST(CliCommandLine, HelpNamesEveryCommandOptionAndExitCode)
{
    for (const QStringList& arguments : {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
                                         QStringList{QStringLiteral("convert"), QStringLiteral("--help")}})
    {
        const TCliRun run = RunCli(arguments);
        ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 0);
        // The fragments cover every command, every option, the join output name, the Ctrl+C note
        // and the three JSON event kinds, so dropping any of them from the help text fails this
        // test.
        for (const char* word : {"probe [--json] FILE", "convert", "formats", "--help", "--version", "--class",
                                 "--format", "--preset", "--join", "--json", "--out", "Output_Merge", "130",
                                 "Ctrl+C", "{\"event\":\"progress\"", "{\"event\":\"result\"",
                                 "{\"event\":\"summary\""})
            EXPECT_TRUE(run.Out.contains(QString::fromUtf8(word))) << word;
        // The exit codes are matched with two leading spaces and one trailing space, so they must
        // stand as separate words: in "  130 " the text "  1" is followed by '3', so that line
        // cannot satisfy the check for "  1 ".
        for (const char* code : {"  0 ", "  1 ", "  2 ", "  130 "})
            EXPECT_TRUE(run.Out.contains(QString::fromUtf8(code))) << "exit code" << code;
    }
    const TCliRun version = RunCli({QStringLiteral("--version")});
    ASSERT_FALSE(version.Crashed) << version.Err.toStdString();
    EXPECT_EQ(version.ExitCode, 0);
    // Only the "1." prefix is pinned, so any version whose major number is 1 passes.
    EXPECT_TRUE(version.Out.startsWith(QStringLiteral("vantorix-cli 1."))) << version.Out.toStdString();
}

TEST(CliCommandLine, FormatsListsTheWholeCatalogueWithDefaults)
{
    const TCliRun run = RunCli({QStringLiteral("formats")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // A preset line is spaces, a number, a space, then a space or an asterisk and a space. For
    // example "     5 * Compression Level 5 (Default)" matches and counts as a default, while a
    // format header such as "  MP3 (.mp3)" has no number after its spaces and is skipped.
    const QRegularExpression presetLine(QStringLiteral("^ +\\d+ [ *] "));
    int presets = 0;
    int defaults = 0;
    for (const QString& line : Lines(run.Out))
        if (presetLine.match(line).hasMatch())
        {
            ++presets;
            defaults += line.contains(QStringLiteral(" * ")) ? 1 : 0;
        }
    // Both counts are exact, so adding or removing a preset, or moving a default mark, in the
    // catalogue fails here.
    EXPECT_EQ(presets, 177);
    EXPECT_EQ(defaults, 24);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("     5 * Compression Level 5 (Default)")));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("  MP3 (.mp3)")));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("  iPad (.mp4)")));
}

// Each case must exit 2, name the problem on stderr and print nothing on stdout. Neither "in.avi"
// nor the output folder has to exist, because every case expects a usage message, so argument
// checks must run before any file is touched.
TEST(CliCommandLine, UsageErrorsExitWithTwoAndSayWhatIsWrong)
{
    const QString out = QStringLiteral("/tmp");
    const QString in = QStringLiteral("in.avi");
    struct TCase
    {
        QStringList Arguments;
        const char* Says;
    };
    // Format names are matched without regard to case ("mp3" is reported as "MP3's presets"), and
    // "--format=OGV" tests the "=" form. Preset 4 is past MP3's range of 0 to 3, while "-1" and
    // "2x" must be refused as presets instead of being read as an option or as the number 2.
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
        // The trace labels each failure with its argument list, so the loop shows which case
        // broke.
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        ASSERT_FALSE(run.Crashed);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Says))) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    }
}

// One run probes the generated AVI (MPEG-4 video, MP2 audio) and the audio-only MP3. Each expected
// string is only the start of a line, so values that can vary, such as the file size or fractions
// of a second, stay open.
TEST(CliCommandLine, ProbeShowsLabelledValuesOfVideoAndAudioFiles)
{
    const QString video = Q(MediaFixtures::AviMpeg4Mp2());
    const QString audio = Q(MediaFixtures::AudioOnlyMp3());
    const TCliRun run = RunCli({QStringLiteral("probe"), video, audio});
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    struct TCase
    {
        QString File;
        QStringList Lines; // each the start of one line of the file's block
    };
    const TCase cases[] = {
        {video,
         {u"Duration:        00:00:01."_qs, u"File size:       "_qs, u"Streams:         1 video, 1 audio, 0 subtitle"_qs,
          u"Video encoder:   mpeg4 (MPEG-4 part 2)"_qs, u"Dimension:       160 x 120"_qs,
          u"Frame rate:      25.00 fps"_qs, u"Aspect ratio:    1.333"_qs, u"Audio encoder:   mp2 ("_qs,
          u"Channels:        2"_qs, u"Sample rate:     44100 Hz"_qs}},
        {audio,
         {u"Duration:        00:00:02."_qs, u"Streams:         0 video, 1 audio, 0 subtitle"_qs,
          u"Video:           none"_qs, u"Audio encoder:   mp3"_qs, u"Audio bit rate:  "_qs}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.File.toStdString());
        // The block is found by the path exactly as it was passed on the command line, so the CLI
        // must echo input paths unchanged as headers.
        const QStringList block = ProbeBlock(run.Out, c.File);
        for (const QString& start : c.Lines)
            EXPECT_TRUE(std::any_of(block.begin(), block.end(),
                                    [&start](const QString& line) { return line.startsWith(start); }))
                << start.toStdString() << "\n" << run.Out.toStdString();
        // Every line is "Label: value" for a person: no column names, -1s or addresses.
        for (const QString& line : block)
        {
            // The pattern needs a capitalised label of letters and spaces, a colon, spaces and
            // then a non-space value. For example "Frame rate:      25.00 fps" passes, and a line
            // whose value is empty fails.
            EXPECT_TRUE(line.contains(QRegularExpression(u"^[A-Z][a-z ]+: +\\S"_qs))) << line.toStdString();
            // These substrings mark raw internals leaking into the report: hex numbers, -1
            // placeholders and internal field names.
            for (const QString& raw : {u"0x"_qs, u"-1"_qs, u"RealDuration"_qs, u"FileFullName"_qs, u"preseted"_qs})
                EXPECT_FALSE(line.contains(raw)) << line.toStdString();
        }
    }
}

// The unreadable text file sits between the two media files. It makes the exit code 1, but it
// still gets its own JSON line, so there are exactly three lines, in argument order.
TEST(CliCommandLine, ProbeJsonIsOneObjectPerFileWithTheMainFields)
{
    const QString video = Q(MediaFixtures::AviMpeg4Mp2());
    const QString audio = Q(MediaFixtures::AudioOnlyMp3());
    const QString text = Q(MediaFixtures::TextFile("json.avi", "not a video\n"));
    const TCliRun run = RunCli({QStringLiteral("probe"), QStringLiteral("--json"), video, text, audio});
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 1);
    const QStringList lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3) << run.Out.toStdString();
    QList<QJsonObject> objects;
    for (const QString& line : lines)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        // Each line must parse alone as one complete JSON object; the parse error is shown if one
        // does not.
        ASSERT_TRUE(document.isObject()) << error.errorString().toStdString() << ": " << line.toStdString();
        objects << document.object();
    }
    const QJsonObject& v = objects[0];
    EXPECT_EQ(v[u"file"_qs].toString(), video);
    EXPECT_TRUE(v[u"ok"_qs].toBool());
    // Here the duration is in seconds: the 1-second clip must report between 0.9 and 1.1.
    EXPECT_NEAR(v[u"duration"_qs].toDouble(), 1.0, 0.1);
    EXPECT_GT(v[u"size"_qs].toInteger(), 0);
    EXPECT_EQ(v[u"streams"_qs][u"video"_qs].toInt(), 1);
    EXPECT_EQ(v[u"video"_qs][u"codec"_qs].toString(), u"mpeg4"_qs);
    EXPECT_EQ(v[u"video"_qs][u"width"_qs].toInt(), 160);
    EXPECT_EQ(v[u"video"_qs][u"height"_qs].toInt(), 120);
    EXPECT_DOUBLE_EQ(v[u"video"_qs][u"frame_rate"_qs].toDouble(), 25.0);
    EXPECT_EQ(v[u"audio"_qs][u"channels"_qs].toInt(), 2);
    EXPECT_EQ(v[u"audio"_qs][u"sample_rate"_qs].toInt(), 44100);

    // A file that fails keeps its path, has ok set to false and carries a non-empty error text
    // instead of media fields.
    EXPECT_EQ(objects[1][u"file"_qs].toString(), text);
    EXPECT_FALSE(objects[1][u"ok"_qs].toBool());
    EXPECT_FALSE(objects[1][u"error"_qs].toString().isEmpty());

    const QJsonObject& a = objects[2];
    // An audio-only file reports video as JSON null rather than omitting it or giving an empty
    // object; the audio codec is checked only by its prefix.
    EXPECT_TRUE(a[u"video"_qs].isNull());
    EXPECT_TRUE(a[u"audio"_qs][u"codec"_qs].toString().startsWith(u"mp3"_qs));
    EXPECT_NEAR(a[u"duration"_qs].toDouble(), 2.0, 0.1);
}

// Failures placed before and after the good file must not stop the probe. Each failure goes to
// stderr as "PATH: File load error: ...", and only the good file gets a block on stdout.
TEST(CliCommandLine, ProbeReportsAFileThatDoesNotOpenAndGoesOn)
{
    const QString good = Q(MediaFixtures::AviMpeg4Mp2());
    const QString text = Q(MediaFixtures::TextFile("notes.avi", "not a video\n"));
    const QString missing = Q(MediaFixtures::FixtureFolder() + "missing.avi");
    const TCliRun run = RunCli({QStringLiteral("probe"), text, good, missing});
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_FALSE(ProbeBlock(run.Out, good).isEmpty());
    // The text file's path must not appear on stdout at all, so a failed file prints no header.
    EXPECT_FALSE(run.Out.contains(text));
    EXPECT_TRUE(run.Err.contains(text + QStringLiteral(": File load error: "))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(missing + QStringLiteral(": File load error: "))) << run.Err.toStdString();
}

// Each folder is tried in plain mode and in JSON mode, and both must exit 2 with exactly one
// stderr line "vantorix-cli: FOLDER: message" and an empty stdout, so JSON mode also writes no
// events or summary. The three folders are a path below a plain file, an existing folder that
// refuses writes, and a nested path under that folder.
TEST(CliCommandLine, AnOutputFolderThatCannotBeWrittenIsExitTwoWithOneLine)
{
    const QString plain = Q(MediaFixtures::TextFile("in-the-way.txt", "x"));
    struct TCase
    {
        QString Folder;
        const char* Says;
    };
    // /proc takes no new entries, not even from the super-user.
    const TCase cases[] = {
        {plain + u"/out"_qs, "Fail to create directory!"},
        {u"/proc"_qs, "the output folder cannot be written"},
        {u"/proc/vantorix/out"_qs, "Fail to create directory!"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Folder.toStdString());
        // "--preset=0" stands for a plain-text run and "--json" for a JSON run; nothing else
        // changes between the two.
        for (const QString& mode : {u"--preset=0"_qs, u"--json"_qs})
        {
            const TCliRun run = RunCli({u"convert"_qs, mode, u"--format"_qs, u"mp3"_qs, u"--out"_qs, c.Folder,
                                        Q(MediaFixtures::AudioOnlyMp3())});
            ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
            EXPECT_EQ(run.ExitCode, 2);
            EXPECT_EQ(Lines(run.Err).size(), 1) << run.Err.toStdString();
            EXPECT_TRUE(run.Err.startsWith(u"vantorix-cli: "_qs + c.Folder + u": "_qs + QString::fromUtf8(c.Says)))
                << run.Err.toStdString();
            EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        }
    }
}

// Both inputs fail (a text file named .mp3 and a wav that does not exist), so the run exits 1.
// Even the first level "made" of the three-level output path must not be created, with or without
// --join.
TEST(CliCommandLine, NothingConvertedMakesNoOutputFolder)
{
    const QTemporaryDir root;
    const QString folder = root.filePath(u"made/for/nothing"_qs);
    const QString bad = Q(MediaFixtures::TextFile("nothing.mp3", "no sound"));
    for (const QString& mode : {u"--preset=0"_qs, u"--join"_qs})
    {
        const TCliRun run = RunCli({u"convert"_qs, u"--format"_qs, u"mp3"_qs, mode, u"--out"_qs, folder, bad,
                                    Q(MediaFixtures::FixtureFolder() + "absent.wav")});
        ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 1) << mode.toStdString();
        EXPECT_TRUE(run.Err.contains(u"nothing could be converted"_qs)) << run.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root.filePath(u"made"_qs))) << mode.toStdString();
    }
}
