// vantorix-cli convert on real generated media: results and exit codes, the wizard's naming
// rules, joining, and Ctrl+C stopping a conversion with a valid, shorter output.
#include "CliRunner.h"
#include "FFDecode.h"
#include "FFLoad.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

namespace
{
// Converts the fixtures' std::string paths to QString for arguments and comparisons.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The container duration of a media file, -1 when it does not open.
int64_t DurationOf(const QString& path)
{
    // The decoder opens the file and reports its container duration. The tests here compare it
    // with about 1e6 per second of media, so a 2-second file is expected near 2e6.
    TFFDecoder decoder;
    if (!decoder.LoadFile(path.toStdString()))
        return -1;
    TFileStreamInfo info;
    decoder.GetFileStreamInfo(info);
    decoder.CloseFile();
    return info.Duration;
}

// Lists only regular files, sorted by name, so the expected lists below must be written in that
// order; subfolders are never listed.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Splitting keeps empty parts, but they never match a non-empty prefix. Matching lines come back
// in output order, which the Ctrl+C list test compares against exactly.
QStringList LinesStartingWith(const QString& text, const QString& start)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start))
            lines << line;
    return lines;
}

// Builds a spec for MediaFixtures::Generate with a default size of 160 x 120 and returns the path
// of the generated file.
std::string Clip(const std::string& name, double seconds, int width = 160, int height = 120)
{
    MediaFixtures::TMediaSpec clip;
    clip.Name = name;
    clip.DurationSec = seconds;
    clip.Width = width;
    clip.Height = height;
    return MediaFixtures::Generate(clip);
}

// Libraries are loaded from "lib" once for the whole suite, and a load failure stops setup. Each
// test gets a fresh temporary output folder in m_out.
class CliConvert : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); }

    QString Out() const { return m_out.path(); }
    QString OutFile(const char* name) const { return m_out.filePath(QString::fromUtf8(name)); }
    // The shared argument list is Audio class, MP3, preset 0 and the output folder, with the
    // inputs appended. Options may follow --out, as the JSON test shows by passing "--json" among
    // the inputs.
    QStringList ToMp3(const QStringList& inputs) const
    {
        return QStringList{QStringLiteral("convert"), QStringLiteral("--class"), QStringLiteral("Audio"),
                           QStringLiteral("--format"), QStringLiteral("MP3"), QStringLiteral("--preset"),
                           QStringLiteral("0"), QStringLiteral("--out"), Out()} +
               inputs;
    }

    QTemporaryDir m_out;
};
} // namespace

TEST_F(CliConvert, GoodInputsConvertAndOneBadInputFailsAloneWithExitOne)
{
    const QString first = Q(Clip("first.avi", 1.0));
    const QString second = Q(MediaFixtures::AudioOnlyMp3());
    const QString bad = Q(MediaFixtures::TextFile("broken.avi", "no media here"));

    const TCliRun good = RunCli(ToMp3({first, second}));
    ASSERT_FALSE(good.Crashed) << good.Err.toStdString();
    EXPECT_EQ(good.ExitCode, 0) << good.Out.toStdString() << good.Err.toStdString();
    // Each converted input prints one line starting "OK ", and each line maps the input path to
    // the output path in the folder.
    EXPECT_EQ(LinesStartingWith(good.Out, QStringLiteral("OK ")).size(), 2) << good.Out.toStdString();
    EXPECT_TRUE(good.Out.contains(first + QStringLiteral(" -> ") + OutFile("first.mp3")));
    EXPECT_TRUE(good.Out.contains(QStringLiteral("Summary: 2 converted, 0 failed, 0 stopped")));
    // Plain progress lines on a pipe, and no engine chatter for a clean run.
    EXPECT_TRUE(good.Err.contains(QRegularExpression(
        QStringLiteral("^\\[1/2\\] first\\.avi: \\d+% \\| total \\d+% \\| elapsed 00:00:\\d\\d"),
        QRegularExpression::MultilineOption)))
        << good.Err.toStdString();
    EXPECT_FALSE(good.Err.contains(QStringLiteral("engine: "))) << good.Err.toStdString();
    // The audio fixture converts to "tone.mp3", and its output must last 2 seconds to within 10%
    // (2e6 ± 2e5).
    EXPECT_NEAR(static_cast<double>(DurationOf(OutFile("tone.mp3"))), 2e6, 2e5);

    // The folder is emptied so the second run does not meet the first run's outputs, which would
    // force "(1)" names instead of "first.mp3" and "tone.mp3".
    QDir(Out()).removeRecursively();
    const TCliRun mixed = RunCli(ToMp3({first, bad, second}));
    ASSERT_FALSE(mixed.Crashed) << mixed.Err.toStdString();
    EXPECT_EQ(mixed.ExitCode, 1);
    // The bad input leaves no file behind, and the inputs around it still convert.
    EXPECT_EQ(FilesIn(Out()), (QStringList{QStringLiteral("first.mp3"), QStringLiteral("tone.mp3")}));
    EXPECT_GT(DurationOf(OutFile("first.mp3")), 0);
    const QStringList failed = LinesStartingWith(mixed.Out, QStringLiteral("FAILED "));
    ASSERT_EQ(failed.size(), 1) << mixed.Out.toStdString();
    // A failure is reported on stdout in a "FAILED " line that carries the input path and the load
    // error.
    EXPECT_TRUE(failed[0].contains(bad + QStringLiteral(": File load error: "))) << failed[0].toStdString();
    EXPECT_TRUE(mixed.Out.contains(QStringLiteral("Summary: 2 converted, 1 failed, 0 stopped")));
}

TEST_F(CliConvert, NothingToConvertExitsOneAndAnUnusableFolderTwo)
{
    const QString bad = Q(MediaFixtures::TextFile("empty.mp3", ""));
    const TCliRun nothing = RunCli(ToMp3({bad, Q(MediaFixtures::FixtureFolder() + "gone.avi")}));
    ASSERT_FALSE(nothing.Crashed) << nothing.Err.toStdString();
    EXPECT_EQ(nothing.ExitCode, 1);
    EXPECT_TRUE(nothing.Err.contains(QStringLiteral("nothing could be converted")));
    EXPECT_EQ(LinesStartingWith(nothing.Out, QStringLiteral("FAILED ")).size(), 2);
    EXPECT_TRUE(FilesIn(Out()).isEmpty());

    // A folder below a plain file can never be created.
    const QString blocked = Q(MediaFixtures::TextFile("plain.txt", "x")) + QStringLiteral("/out");
    const TCliRun folder = RunCli({QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("wav"),
                                   QStringLiteral("--out"), blocked, Q(MediaFixtures::AudioOnlyMp3())});
    ASSERT_FALSE(folder.Crashed) << folder.Err.toStdString();
    EXPECT_EQ(folder.ExitCode, 2);
    EXPECT_TRUE(folder.Err.contains(QStringLiteral("Fail to create directory!"))) << folder.Err.toStdString();
}

TEST_F(CliConvert, SameNamePartsAndExistingFilesGetDistinctOutputs)
{
    // An output already in the folder is never overwritten, and two inputs named alike in one
    // batch do not share an output.
    const QString avi = Q(Clip("same.avi", 1.0));
    const QString mkv = Q(Clip("same.mkv", 1.0));
    {
        // The existing 7-byte "same.mp3" must survive untouched. The AVI, given first, becomes
        // "same(1).mp3" and the MKV "same(2).mp3", because both inputs share the stem "same".
        QFile existing(OutFile("same.mp3"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    const TCliRun run = RunCli(ToMp3({avi, mkv}));
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_EQ(FilesIn(Out()), (QStringList{QStringLiteral("same(1).mp3"), QStringLiteral("same(2).mp3"),
                                           QStringLiteral("same.mp3")}));
    EXPECT_TRUE(run.Out.contains(avi + QStringLiteral(" -> ") + OutFile("same(1).mp3")));
    EXPECT_TRUE(run.Out.contains(mkv + QStringLiteral(" -> ") + OutFile("same(2).mp3")));
    // 7 is the length of "keep me", which shows the file was not rewritten.
    EXPECT_EQ(MediaFixtures::FileSize(OutFile("same.mp3").toStdString()), 7);
    EXPECT_GT(DurationOf(OutFile("same(2).mp3")), 0);
}

TEST_F(CliConvert, JoinWritesOneMergedOutputAsLongAsAllInputs)
{
    const QString one = Q(Clip("part1.avi", 1.0));
    const QString two = Q(Clip("part2.avi", 2.0));
    // AVI preset 7 with --join turns the 1-second and 2-second clips into a single
    // "Output_Merge.avi" and a single "OK " line.
    const TCliRun run =
        RunCli({QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("avi"), QStringLiteral("--preset"),
                QStringLiteral("7"), QStringLiteral("--join"), QStringLiteral("--out"), Out(), one, two});
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_EQ(FilesIn(Out()), QStringList{QStringLiteral("Output_Merge.avi")});
    EXPECT_EQ(LinesStartingWith(run.Out, QStringLiteral("OK ")).size(), 1) << run.Out.toStdString();
    // The merged length must be the sum of the parts: 1 s + 2 s = 3e6, within ± 2.5e5.
    EXPECT_NEAR(static_cast<double>(DurationOf(OutFile("Output_Merge.avi"))), 3e6, 2.5e5);

    // An input that does not open is left out of the join, which still happens, but the run
    // reports the failure.
    const QString missing = Q(MediaFixtures::FixtureFolder() + "absent.avi");
    // Same folder as before, but with MP3, so this output does not collide with
    // "Output_Merge.avi".
    const TCliRun partial =
        RunCli({QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("MP3"), QStringLiteral("--join"),
                QStringLiteral("--out"), Out(), one, missing, two});
    ASSERT_FALSE(partial.Crashed) << partial.Err.toStdString();
    EXPECT_EQ(partial.ExitCode, 1);
    // "FAILED" is padded to the same width as "STOPPED  ", which makes three spaces before the
    // path.
    EXPECT_TRUE(partial.Out.contains(QStringLiteral("FAILED   ") + missing)) << partial.Out.toStdString();
    // The count covers only the inputs that opened, so three arguments with one failure report "2
    // joined input(s)".
    EXPECT_TRUE(partial.Out.contains(QStringLiteral("2 joined input(s) -> ") + OutFile("Output_Merge.mp3")));
    EXPECT_NEAR(static_cast<double>(DurationOf(OutFile("Output_Merge.mp3"))), 3e6, 2.5e5);
}

TEST_F(CliConvert, CtrlCStopsTheQueueAndLeavesAValidShorterOutput)
{
    // Upscaling to 1080p H.264 makes this clip take many seconds, so the signal lands mid-way.
    const QString longClip = Q(Clip("long.avi", 30.0, 320, 240));
    const QString queued = Q(Clip("queued.avi", 1.0));
    TCliProcess process({QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("AVI"),
                         QStringLiteral("--preset"), QStringLiteral("1"), QStringLiteral("--out"), Out(), longClip,
                         queued});
    // The first plain progress line with some output written.
    ASSERT_TRUE(process.WaitForErrLine(QStringLiteral("[1/2] long.avi: ")));
    // SIGINT is sent only after stderr shows the first progress line for long.avi, so the signal
    // arrives while that task is running rather than before the queue starts.
    process.Signal(SIGINT);
    const TCliRun run = process.Finish();
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    // 130 is the exit code for a run stopped by Ctrl+C, listed alongside 0, 1 and 2 in the help.
    EXPECT_EQ(run.ExitCode, 130) << run.Out.toStdString() << run.Err.toStdString();
    // The running task keeps its partial output, marked "(shortened)", and the task still in the
    // queue is reported "(not converted)".
    EXPECT_TRUE(run.Out.contains(QStringLiteral("STOPPED  ") + longClip + QStringLiteral(" -> ") +
                                 OutFile("long.avi") + QStringLiteral(" (shortened)")))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("STOPPED  ") + queued + QStringLiteral(" (not converted)")))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Summary: 0 converted, 0 failed, 2 stopped")));

    const int64_t duration = DurationOf(OutFile("long.avi"));
    EXPECT_GT(duration, 0);
    // The output must open with a positive duration and be clearly shorter than the 30-second
    // source: under 29e6.
    EXPECT_LT(duration, 29000000);
    // The task that never started leaves no empty file behind.
    EXPECT_EQ(FilesIn(Out()), QStringList{QStringLiteral("long.avi")});
}

// Ctrl+C while a long list is still being probed (it lands there, or just after: both must read
// alike): nothing is written, and every input is reported stopped once, in the given order.
TEST_F(CliConvert, CtrlCWhileALongListIsProbedStopsEveryInputOnce)
{
    // The 200 copies get zero-padded names (tone000.mp3 to tone199.mp3), so name order matches
    // argument order.
    constexpr int kFiles = 200;
    QTemporaryDir inputs;
    QStringList files, expected;
    for (int i = 0; i < kFiles; ++i)
    {
        files << inputs.filePath(QStringLiteral("tone%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
        std::filesystem::copy_file(MediaFixtures::AudioOnlyMp3(), files.back().toStdString());
        expected << QStringLiteral("STOPPED  ") + files.back() + QStringLiteral(" (not converted)");
    }
    TCliProcess process(QStringList{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("wav"),
                                    QStringLiteral("--out"), Out()} +
                        files);
    // The signal follows the "probing 200 files" line on stderr, so it can land during probing or
    // just after it, and both cases must give the same report.
    ASSERT_TRUE(process.WaitForErrLine(QStringLiteral("probing %1 files").arg(kFiles)));
    process.Signal(SIGINT);
    const TCliRun run = process.Finish();
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 130) << run.Out.toStdString() << run.Err.toStdString();
    // The whole list of STOPPED lines must equal the expected list, so each input appears exactly
    // once and in argument order.
    EXPECT_EQ(LinesStartingWith(run.Out, QStringLiteral("STOPPED")), expected) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Summary: 0 converted, 0 failed, %1 stopped").arg(kFiles)))
        << run.Out.toStdString();
    // Stopping at this stage must leave the output folder with no files at all.
    EXPECT_EQ(FilesIn(Out()), QStringList{});
}

TEST_F(CliConvert, JsonLinesGiveProgressAResultPerTaskAndEndWithTheSummary)
{
    const QString clip = Q(Clip("json.avi", 1.0));
    const QString bad = Q(MediaFixtures::TextFile("json-bad.avi", "no media here"));
    // "--json" goes after "--out FOLDER" in this list, so option order after the command does not
    // matter.
    const TCliRun run = RunCli(ToMp3({QStringLiteral("--json"), clip, bad}));
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 1);
    QList<QJsonObject> events;
    for (const QString& line : run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        ASSERT_TRUE(document.isObject()) << line.toStdString();
        events << document.object();
    }
    // At least one progress event, two results and the summary are needed before the checks below
    // mean anything.
    ASSERT_GE(events.size(), 4) << run.Out.toStdString();
    QList<QJsonObject> results;
    int progress = 0;
    for (const QJsonObject& event : events)
    {
        const QString kind = event[QStringLiteral("event")].toString();
        if (kind == QStringLiteral("result"))
            results << event;
        else if (kind == QStringLiteral("progress"))
        {
            ++progress;
            EXPECT_EQ(event[QStringLiteral("input")].toString(), clip);
            // The bad file never became a task, so progress reports a single task, and every
            // progress event names the clip.
            EXPECT_EQ(event[QStringLiteral("tasks")].toInt(), 1);
            EXPECT_LE(event[QStringLiteral("percent")].toInt(), 100);
        }
    }
    EXPECT_GT(progress, 0);
    // The file that could not be queued first, then the one task.
    ASSERT_EQ(results.size(), 2) << run.Out.toStdString();
    // A file that could not be queued has a null task number, and its result comes before the
    // results of the tasks that ran.
    EXPECT_TRUE(results[0][QStringLiteral("task")].isNull());
    EXPECT_EQ(results[0][QStringLiteral("status")].toString(), QStringLiteral("failed"));
    EXPECT_EQ(results[0][QStringLiteral("inputs")].toArray().first().toString(), bad);
    EXPECT_TRUE(results[0][QStringLiteral("error")].toString().startsWith(QStringLiteral("File load error: ")));
    EXPECT_EQ(results[1][QStringLiteral("task")].toInt(), 1);
    EXPECT_EQ(results[1][QStringLiteral("status")].toString(), QStringLiteral("ok"));
    EXPECT_EQ(results[1][QStringLiteral("output")].toString(), OutFile("json.mp3"));

    // The summary must be the last line, with counts and the same exit code the process returned.
    const QJsonObject summary = events.last();
    EXPECT_EQ(summary[QStringLiteral("event")].toString(), QStringLiteral("summary"));
    EXPECT_EQ(summary[QStringLiteral("converted")].toInt(), 1);
    EXPECT_EQ(summary[QStringLiteral("failed")].toInt(), 1);
    EXPECT_EQ(summary[QStringLiteral("exit_code")].toInt(), 1);
}

TEST_F(CliConvert, AJoinThatAPartFailsNamesItAndLeavesNoFolderOrEmptyFile)
{
    const QString clip = Q(Clip("join-ok.avi", 1.0));
    // The subtitle file is placed in a sibling folder "<out>-in", so the output folder starts
    // empty and anything the join leaves there can be seen.
    const QString subtitles = Out() + QStringLiteral("-in/subtitles.srt");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(subtitles).path()));
    std::ofstream(subtitles.toStdString()) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
    // A folder the run makes goes again; one that stood before stays, empty.
    for (const QString& folder : {OutFile("made/deeper"), Out()})
    {
        SCOPED_TRACE(folder.toStdString());
        // The .srt has no video or audio, so the join fails as a whole and exits 1. The failure
        // names the joined input count and the position and path of the part that failed.
        const TCliRun run = RunCli({QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("avi"),
                                    QStringLiteral("--join"), QStringLiteral("--out"), folder, clip, subtitles});
        ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("FAILED   2 joined input(s): File (1): ") + subtitles +
                                     QStringLiteral(": it has no video or audio stream to join")))
            << run.Out.toStdString();
        // A nested folder made only for this run must be removed again, "made" included.
        EXPECT_FALSE(QFileInfo::exists(OutFile("made")));
        // The folder that existed before the run stays in place, with no empty or hidden output
        // file left in it.
        EXPECT_TRUE(QDir(Out()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

// Each queued conversion holds its files open, so a batch larger than the inherited limit on
// open files must still run to its end.
TEST_F(CliConvert, ABatchLargerThanTheOpenFileLimitConvertsEveryFile)
{
    // 60 inputs against a soft limit of at most 64 descriptors leaves little room next to those
    // the process already has open, so the batch only finishes if open files are kept within the
    // limit.
    constexpr int kFiles = 60;
    const std::filesystem::path source = MediaFixtures::AudioOnlyMp3();
    QTemporaryDir inputs;
    QStringList arguments{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("wav"),
                          QStringLiteral("--out"), Out()};
    for (int i = 0; i < kFiles; ++i)
    {
        const std::filesystem::path copy = inputs.filePath(QStringLiteral("tone%1.mp3").arg(i)).toStdString();
        std::filesystem::copy_file(source, copy);
        arguments << Q(copy.string());
    }

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, and min keeps a limit that is already below 64.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const TCliRun run = RunCli(arguments); // the child inherits the low limit
    // The saved limit is restored straight after the run and before any assertion, so a failing
    // check cannot leave later tests in this process with the low limit.
    setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Summary: %1 converted, 0 failed").arg(kFiles))) << run.Out.toStdString();
    // Every input must produce its own output file, 60 in all.
    EXPECT_EQ(FilesIn(Out()).size(), kFiles);
}
