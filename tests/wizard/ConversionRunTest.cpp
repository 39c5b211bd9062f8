// The conversion run through the real main window (offscreen) on media generated here: per-file and
// joined queueing, the progress page, the counters and error lines, cancelling, a batch where nothing
// could be queued, output names within a batch, the estimate, and the sleep lock while converting.

#include "ConversionRun.h"
#include "CompletionActions.h"
#include "DialogAnswerer.h"
#include "FFDecode.h"
#include "FFLoad.h"
#include "FFUtils.h"
#include "InputFileList.h"
#include "Log.h"
#include "Main.h"
#include "MediaFixtures.h"
#include "PagesConvert.h"
#include "PrivateLoginBus.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

using namespace MediaFixtures;

namespace
{
constexpr int WaitMs = 60000; // a safety net against hangs, not a measurement
// Indexes of the output format and its preset; ChooseOutput stores the preset under psAVI for
// AviFormat and under psMP4 for any other format.
constexpr int AviFormat = 0;
constexpr int AviMpeg4Preset = 4; // MPEG4 768 kbps, original size; MP3 96 kbps
constexpr int Mp4Format = 1;
constexpr int Mp4Mpeg4Preset = 2; // MPEG4 320x240

// Generates a clip of the given length with the fixture's default streams and returns its path.
std::string Clip(const std::string& name, double seconds)
{
    TMediaSpec desc;
    desc.Name = name;
    desc.DurationSec = seconds;
    return Generate(desc);
}

// The container duration the probe reports, -1 when the file does not open.
int64_t ProbedDuration(const std::string& path)
{
    TFFDecoder probe;
    if (!probe.LoadFile(path, {}))
        return -1;
    TFileStreamInfo info;
    probe.GetFileStreamInfo(info);
    // Microseconds, as the tests read it: a 1 s clip is checked against 900000 and divided by 1e6
    // to get seconds.
    return info.Duration;
}

// One snapshot per ProgressShown signal: the signal's own values plus what the progress page
// showed at that moment.
struct TShown
{
    int Task = 0;
    int64_t CurrentUs = 0;
    double Elapsed = 0;
    double Estimated = 0;
    QString CurrentFile;
    QString RowStatus;
    QString RowProgress;
    int Bar = 0;
    QString BarLabel;
};

class ConversionRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The probe and the encoder both depend on these libraries, so a load failure stops the
        // whole suite and reports the loader's error.
        ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
        s_bus = new TPrivateLoginBus;
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    // No window is built here; Start builds it, so each test can choose join mode before the
    // window reads the edition file.
    void SetUp() override
    {
        ASSERT_TRUE(s_bus->Error().isEmpty()) << s_bus->Error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString() + "/";
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_root + "config"));
        GlobalVars() = TGlobalVars{};
        m_log = std::make_unique<TFormLog>();
    }

    void TearDown() override
    {
        m_form.reset();
        m_log.reset();
    }

    // Writes the edition file with its Merge flag and builds the window. It then hooks the sound
    // recorder, shortens the progress interval and records every ProgressShown signal into
    // m_shown. Last, it selects the default AVI output.
    TFormMain& Start(bool join = false)
    {
        // A bool streamed without boolalpha writes 0 or 1, which is what Merge= receives.
        std::ofstream(m_root + "lame.dll")
            << "[SYSTEM]\nName=Run Test Edition\nDownload=0\nMerge=" << join << "\n";
        SetApplicationTitle("Run Test Edition");
        TMainSetup setup;
        setup.EditionFile = m_root + "lame.dll";
        setup.ProgramFolder = m_root;
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        m_form->CompletionActions().PlaySound = [this](const std::string& path) { m_sounds.push_back(path); };
        // Short progress intervals: more records from tiny files.
        m_form->ConversionRun().Encoder().SetProgressInterval(100);
        // The form is the context object, so the handler runs on the form's thread and is
        // disconnected when the form is destroyed.
        QObject::connect(
            &m_form->ConversionRun(), &TConversionRun::ProgressShown, m_form.get(),
            [this](int task, qint64 currentUs, double elapsed, double estimated)
            {
                TShown shown{task, currentUs, elapsed, estimated, Page().LabelCurrentFile->text(), {}, {},
                             Page().ProgressBar->value(), Page().LabelProgress->text()};
                // Columns 2 and 3 are read only when the task's row exists; otherwise the snapshot
                // keeps them empty.
                if (QTreeWidgetItem* item = Page().ListViewConverting->topLevelItem(task))
                {
                    shown.RowStatus = item->text(2);
                    shown.RowProgress = item->text(3);
                }
                m_shown.push_back(shown);
                if (m_onShown)
                    m_onShown(shown);
            });
        ChooseOutput(AviFormat, AviMpeg4Preset);
        return *m_form;
    }

    void ChooseOutput(int videoFormat, int preset)
    {
        TGlobalVars& vars = GlobalVars();
        vars.OutputFormatClass = fcVideo;
        vars.OutputVideoFormat = static_cast<uint8_t>(videoFormat);
        // The preset is stored under the list that matches the format, so each format has its own
        // preset choice.
        vars.Presets[videoFormat == AviFormat ? psAVI : psMP4] = preset;
        vars.OutputFileDir = OutputDir();
        std::filesystem::create_directories(OutputDir());
    }

    std::string OutputDir() const { return m_root + "out/"; }
    TPageProgress& Page() const { return *m_form->TabSheetStep3; }
    QTreeWidget& List() const { return *Page().ListViewConverting; }
    QString Cell(int row, int column) const
    {
        QTreeWidgetItem* item = List().topLevelItem(row);
        // A missing row yields readable text, so an expectation fails with a message rather than a
        // null dereference.
        return item ? item->text(column) : QStringLiteral("<no row>");
    }

    // A copy of `source` under `name` in the test's own folder.
    std::string CopyAs(const std::string& source, const std::string& name)
    {
        const std::string path = m_root + "in/" + name;
        std::filesystem::create_directories(m_root + "in");
        // Overwriting lets a test copy the same name twice; all inputs share m_root/in, the folder
        // the list's last column shows.
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    void AddFiles(const std::vector<std::string>& paths)
    {
        m_form->TabSheetStep1->GridInput->AddFiles(paths);
        // Every path must become one row; a rejected path fails here rather than later in the run.
        ASSERT_EQ(m_form->TabSheetStep1->RowCount(), static_cast<int>(paths.size()));
    }

    // Shows the progress page and starts the run as the wizard's posted message would.
    void RunToSummary()
    {
        // Starts the run directly instead of through the posted message. It waits for the summary
        // page, then checks that the encoder's tasks were cleared and that the sleep lock was
        // released.
        m_form->PageControlMain->setCurrentIndex(TFormMain::tsStep3);
        m_form->ConversionRun().StartConversion();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->CurrentPage() == TFormMain::tsStep4; }, WaitMs));
        EXPECT_FALSE(m_form->ConversionRun().Running());
        EXPECT_EQ(m_form->ConversionRun().Encoder().TaskCount(), 0); // cleared for the next batch
        EXPECT_TRUE(
            QTest::qWaitFor([] { return s_bus->LocksHeld() == 0; }, WaitMs)); // machine may sleep again
    }

    void ExpectSummary(int total, int succeeded)
    {
        const TPageConversionSummary& summary = *m_form->TabSheetStep4;
        EXPECT_EQ(summary.LabelFinishTotalFiles->text(), QString::number(total));
        EXPECT_EQ(summary.LabelFinishSuccessed->text(), QString::number(succeeded));
        // Failed is always derived as total minus succeeded.
        EXPECT_EQ(summary.LabelFinishFailed->text(), QString::number(total - succeeded));
    }

    int LogLinesStartingWith(const QString& prefix) const
    {
        int count = 0;
        for (const QString& line : m_log->Lines())
            count += line.startsWith(prefix) ? 1 : 0;
        return count;
    }

    static TPrivateLoginBus* s_bus;
    QTemporaryDir m_dir;
    std::string m_root;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
    std::vector<std::string> m_sounds;
    std::vector<TShown> m_shown;
    std::function<void(const TShown&)> m_onShown;
};

TPrivateLoginBus* ConversionRunTest::s_bus = nullptr;
} // namespace

// The argument is a fraction of a day, so one second is 1/86400. 3723 seconds gives 1:02:03.
// Rounding to the millisecond happens before whole days are dropped, so 86399.9999 s becomes a
// full day and prints 0:00:00. NaN and infinity also print 0:00:00.
TEST(RunClock, TimeOfDayTextOfASpan)
{
    const double second = 1.0 / 86400;
    EXPECT_EQ(RunClockText(0), "0:00:00");
    EXPECT_EQ(RunClockText((3600 + 2 * 60 + 3) * second), "1:02:03");
    EXPECT_EQ(RunClockText(10 * 3600 * second), "10:00:00");
    EXPECT_EQ(RunClockText(1 + 25 * 3600 * second), "1:00:00"); // whole days dropped
    EXPECT_EQ(RunClockText(-90 * second), "0:01:30");           // magnitude of a negative span
    EXPECT_EQ(RunClockText(0.9996 * second), "0:00:01");        // rounded to the millisecond first
    EXPECT_EQ(RunClockText(86399.9999 * second), "0:00:00");
    EXPECT_EQ(RunClockText(std::nan("")), "0:00:00");
    EXPECT_EQ(RunClockText(INFINITY), "0:00:00");
}

// The second file is deleted after it was listed, so loading it fails at start. Only two tasks are
// queued and both succeed. Task numbers follow the queue rather than the input list, so task 1 is
// the third input.
TEST_F(ConversionRunTest, PerFileRunSkipsAFileDeletedAfterAdding)
{
    Start();
    const std::string source = Clip("run-1s.avi", 1);
    const std::string first = CopyAs(source, "first.avi");
    const std::string second = CopyAs(source, "second.avi");
    const std::string third = CopyAs(source, "third.avi");
    AddFiles({first, second, third});
    std::filesystem::remove(second);
    // Before the run every status label shows the placeholder.
    for (QLabel* label :
         {Page().LabelCurrentFile, Page().LabelEstimated, Page().LabelElapsed, Page().LabelTimeLeft})
        EXPECT_EQ(label->text(), u"..."_qs);

    RunToSummary();

    EXPECT_EQ(LogLinesStartingWith(u"File load error: "_qs), 1);
    EXPECT_EQ(LogLinesStartingWith(u"File has been added to convert list."_qs), 2);
    EXPECT_EQ(GlobalVars().TotalFiles, 2);
    ExpectSummary(2, 2);
    EXPECT_TRUE(m_form->TabSheetStep4->MemoErrorLog->isHidden());
    EXPECT_EQ(List().headerItem()->text(2), u"Status"_qs);
    EXPECT_EQ(List().headerItem()->text(3), u"Progress"_qs);
    EXPECT_EQ(Page().LabelCurrentFileTitle->text(), u"Current file:"_qs);
    ASSERT_EQ(List().topLevelItemCount(), 2);
    // The folder column holds the input's folder with its trailing slash.
    const QString folder = ToQ(m_root + "in/");
    // The duration cell uses the same formatting of the probed container duration.
    const QString duration = ToQ(FormatDuration(ProbedDuration(source)));
    const QStringList rows[] = {
        {u"first.avi"_qs, duration, u"Finish."_qs, u"100%"_qs, folder},
        {u"third.avi"_qs, duration, u"Finish."_qs, u"100%"_qs, folder},
    };
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(Cell(row, column), rows[row][column]) << row << "/" << column;

    // Task 1 is the third input: its progress names it.
    bool sawTask1 = false;
    for (const TShown& shown : m_shown)
        if (shown.Task == 1)
        {
            sawTask1 = true;
            EXPECT_EQ(shown.CurrentFile, ToQ(third));
        }
    EXPECT_TRUE(sawTask1);
    // The status shows no file once the batch has ended.
    EXPECT_EQ(Page().LabelCurrentFile->text(), u"..."_qs);
    // After the batch the overall bar and its label are back at zero.
    EXPECT_EQ(Page().LabelProgress->text(), u"0%"_qs);
    EXPECT_EQ(Page().ProgressBar->value(), 0);
    EXPECT_EQ(GlobalVars().HandledTasks, 2);
    // More than 0.9 s in each output shows the 1 s clips were converted whole; the deleted input
    // left no output.
    EXPECT_GT(ProbedDuration(OutputDir() + "first.avi"), 900000);
    EXPECT_GT(ProbedDuration(OutputDir() + "third.avi"), 900000);
    EXPECT_FALSE(FileExists(OutputDir() + "second.avi"));
}

// A raw H.264 stream has no container duration. Its row shows the fixed text, its progress is N/A
// in every record, and it adds nothing to QueuedDuration, yet it converts successfully.
TEST_F(ConversionRunTest, FileWithoutDurationShowsNotPreseted)
{
    Start();
    AddFiles({RawH264NoDuration()});
    RunToSummary();

    ASSERT_EQ(List().topLevelItemCount(), 1);
    EXPECT_EQ(Cell(0, 1), u"Duration is not preseted"_qs);
    ASSERT_FALSE(m_shown.empty());
    for (const TShown& shown : m_shown)
    {
        EXPECT_EQ(shown.RowProgress, u"N/A"_qs);
        EXPECT_EQ(shown.RowStatus, u"Converting..."_qs);
    }
    EXPECT_EQ(GlobalVars().QueuedDuration, 0);
    ExpectSummary(1, 1);
    EXPECT_EQ(Cell(0, 2), u"Finish."_qs);
}

// Files converting at a constant speed would give an estimate during the second of two equal
// files of twice the first's time: the estimate scales the elapsed time by the queued duration over
// the duration done, which counts the finished first file. A second run starts that count afresh.
TEST_F(ConversionRunTest, EstimateCountsFinishedFilesAndRestartsWithEachRun)
{
    Start();
    const std::string source = Clip("run-2s.avi", 2);
    AddFiles({CopyAs(source, "one.avi"), CopyAs(source, "two.avi")});
    RunToSummary();
    const int64_t d = ProbedDuration(source);
    ASSERT_GT(d, 0);
    EXPECT_EQ(GlobalVars().QueuedDuration, 2 * d);
    EXPECT_EQ(GlobalVars().FinishedDuration, 2 * d);

    bool sawSecond = false;
    for (const TShown& shown : m_shown)
    {
        SCOPED_TRACE(shown.Task);
        ASSERT_GT(shown.Elapsed, 0);
        // Media time done counts the finished first file while task 1 runs; with d = 2 s and 1 s
        // into the second file the ratio is 4 s / 3 s.
        const int64_t done = (shown.Task == 1 ? d : 0) + shown.CurrentUs;
        EXPECT_NEAR(shown.Estimated / shown.Elapsed, double(2 * d) / double(done), 1e-9);
        sawSecond = sawSecond || shown.Task == 1;
    }
    EXPECT_TRUE(sawSecond);

    // Finish, then a second batch of one file.
    m_form->ActionNextExecute();
    ASSERT_EQ(m_form->CurrentPage(), TFormMain::tsStep1);
    EXPECT_EQ(List().topLevelItemCount(), 0);
    m_shown.clear();
    AddFiles({CopyAs(source, "three.avi")});
    RunToSummary();
    ASSERT_FALSE(m_shown.empty());
    // The second run queues only its own file, not the earlier d twice.
    EXPECT_EQ(GlobalVars().QueuedDuration, d);
    for (const TShown& shown : m_shown)
        EXPECT_NEAR(shown.Estimated / shown.Elapsed, double(d) / double(shown.CurrentUs), 1e-9);
    ExpectSummary(1, 1);
}

// "Overall Progress" is the batch's: the finished files' media time and the running one's over
// all the queued media time; each row keeps the percentage of its own file.
TEST_F(ConversionRunTest, OverallProgressCoversTheWholeBatchOfThreeFiles)
{
    Start();
    const std::vector<std::string> inputs = {CopyAs(Clip("run-1s.avi", 1), "short.avi"),
                                             CopyAs(Clip("run-2s.avi", 2), "middle.avi"),
                                             CopyAs(Clip("run-3s.avi", 3), "long.avi")};
    AddFiles(inputs);
    RunToSummary();
    ExpectSummary(3, 3);
    // Running sums of the probed durations: element i is the media time of all inputs before input
    // i, and the last element is the whole batch.
    std::vector<int64_t> before{0}; // media time of the files before each one
    for (const std::string& input : inputs)
        before.push_back(before.back() + ProbedDuration(input));
    const int64_t queued = before.back();
    ASSERT_EQ(GlobalVars().QueuedDuration, queued);

    int lastBar = 0;
    std::set<int> tasksSeen;
    for (const TShown& shown : m_shown)
    {
        SCOPED_TRACE(shown.Task);
        const int64_t duration = before[shown.Task + 1] - before[shown.Task];
        // A record may report more media time than the file holds, so the expected values cap it
        // at the file's duration.
        const int64_t current = std::min(shown.CurrentUs, duration);
        // Integer division of the batch's done time by the queued time; with lengths of 1, 2 and 3
        // s, task 1 at 1 s gives (1 + 1) * 100 / 6 = 33.
        EXPECT_EQ(shown.Bar, (before[shown.Task] + current) * 100 / queued);
        EXPECT_EQ(shown.BarLabel, QString::number(shown.Bar) + u'%');
        EXPECT_EQ(shown.RowProgress, QString::number(std::min<int64_t>(current * 100 / duration, 100)) + u'%');
        // Across records from consecutive tasks the overall bar never goes backwards.
        EXPECT_GE(shown.Bar, lastBar);
        lastBar = shown.Bar;
        tasksSeen.insert(shown.Task);
    }
    EXPECT_EQ(tasksSeen, (std::set<int>{0, 1, 2}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell(row, 3), u"100%"_qs);
}

TEST_F(ConversionRunTest, JoinOfTwoFilesThroughTheWizard)
{
    // Start(true) writes Merge=1, so Next on the output page reads "Join Now" and starts the
    // joined run.
    Start(true);
    const std::string first = CopyAs(Clip("run-1s.avi", 1), "part1.avi");
    const std::string second = CopyAs(Clip("run-1s.avi", 1), "part2.avi");
    AddFiles({first, second});
    m_form->ActionNextExecute(); // to the output page
    ASSERT_EQ(m_form->CurrentPage(), TFormMain::tsStep2);
    EXPECT_EQ(m_form->ButtonNext->text(), u"Join Now"_qs);
    m_form->ActionNextExecute(); // "Join Now": the progress page, and the run is posted
    ASSERT_EQ(m_form->CurrentPage(), TFormMain::tsStep3);
    // The run is posted by the wizard, so the test only waits for the summary page.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->CurrentPage() == TFormMain::tsStep4; }, WaitMs));

    const QString output = ToQ(OutputDir() + "Output_Merge.avi");
    // A join produces one output, so the batch counts one file.
    EXPECT_EQ(GlobalVars().TotalFiles, 1);
    ExpectSummary(1, 1);
    EXPECT_EQ(Page().LabelCurrentFileTitle->text(), u"Output file:"_qs);
    EXPECT_EQ(List().headerItem()->text(2), u"Width x Height"_qs);
    EXPECT_EQ(List().headerItem()->text(3), u"Aspect Ratio"_qs);
    ASSERT_EQ(List().topLevelItemCount(), 2);
    EXPECT_EQ(Cell(0, 0), u"part1.avi"_qs);
    EXPECT_EQ(Cell(1, 0), u"part2.avi"_qs);
    const TInputFileModel& inputs = *m_form->TabSheetStep1->GridInput->Model();
    // The joined row's duration comes from the input list's stored real duration rather than a
    // fresh probe.
    EXPECT_EQ(Cell(1, 1), ToQ(FormatDuration(inputs.Cell(1, icRealDuration).toLongLong())));
    EXPECT_EQ(Cell(1, 2), u"160x120"_qs);
    EXPECT_EQ(Cell(1, 3), u"4:3"_qs); // the stored display aspect, by name
    EXPECT_EQ(Cell(0, 4), output);
    EXPECT_EQ(Cell(1, 4), output);
    EXPECT_EQ(Cell(0, 2), u"Finish."_qs); // written over the first row's size and aspect
    EXPECT_EQ(Cell(0, 3), u"100%"_qs);
    ASSERT_FALSE(m_shown.empty());
    for (const TShown& shown : m_shown)
        EXPECT_EQ(shown.CurrentFile, output);
    EXPECT_GT(ProbedDuration(FromQ(output)), 1900000);
}

// A subtitle file as the second part cannot be joined. The run fails as a whole, the error names
// the part's index and path, and the output folder stays empty.
TEST_F(ConversionRunTest, JoinedInputThatCannotBeJoinedIsNamedAndLeavesNoOutput)
{
    Start(true);
    const std::string subtitles = m_root + "in/subtitles.srt";
    std::filesystem::create_directories(m_root + "in");
    std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
    AddFiles({CopyAs(Clip("run-1s.avi", 1), "part1.avi"), subtitles});
    RunToSummary();

    ExpectSummary(1, 0);
    ASSERT_EQ(GlobalVars().ErrorLines.size(), 1u);
    EXPECT_EQ(GlobalVars().ErrorLines.front(), "File (1): " + subtitles + ": it has no video or audio stream to join");
    EXPECT_EQ(Cell(0, 2), u"Failed."_qs);
    EXPECT_TRUE(std::filesystem::is_empty(OutputDir()));
}

// Cancels during the first record of task 1 after switching preview on. Task 0 finishes, task 1
// stops with a shorter valid file and task 2 never starts. Cancelled tasks count as failed but add
// no error lines, the fail sound plays, and the sleep lock is released with its reason intact.
TEST_F(ConversionRunTest, CancelDuringTheSecondOfThreeTasks)
{
    Start();
    const std::string firstClip = CopyAs(Clip("run-5s.avi", 5), "first.avi");
    const std::string longClip = Clip("run-60s.avi", 60);
    AddFiles({firstClip, CopyAs(longClip, "long1.avi"), CopyAs(longClip, "long2.avi")});
    GlobalVars().PlayASoundWhenFinished = true;

    bool lockHeldDuringRun = false;
    bool previewReachedTask = false;
    bool lockChecked = false;
    int cancels = 0;
    // The worker waits inside each record, so the user's actions come from the event loop.
    m_onShown = [&](const TShown& shown)
    {
        if (!lockChecked)
        {
            lockChecked = true;
            QTimer::singleShot(
                0, m_form.get(),
                [&] { lockHeldDuringRun = QTest::qWaitFor([] { return s_bus->LocksHeld() == 1; }, WaitMs); });
        }
        // Acts only once, on the first record of task 1.
        if (shown.Task != 1 || cancels > 0)
            return;
        ++cancels;
        QTimer::singleShot(0, m_form.get(),
                           [&]
                           {
                               Page().CheckBoxPreview->click();
                               TFFmpeg* task = m_form->ConversionRun().Encoder().Task(1);
                               // The preview click must reach the running task, seen as the lowest
                               // bit of its flags.
                               previewReachedTask = task && (task->PreviewFlags() & 1);
                               // Answers the confirmation box with Yes and keeps its text for the
                               // check below.
                               TDialogAnswerer answerer(QMessageBox::Yes);
                               m_form->ActionExit->trigger();
                               EXPECT_EQ(answerer.Last().Text,
                                         u"Do you really want to cancel the conversion?"_qs);
                           });
    };
    m_form->PageControlMain->setCurrentIndex(TFormMain::tsStep3);
    m_form->ConversionRun().StartConversion();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->CurrentPage() == TFormMain::tsStep4; }, WaitMs));

    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(lockHeldDuringRun);
    EXPECT_TRUE(previewReachedTask);
    ExpectSummary(3, 1);
    EXPECT_TRUE(GlobalVars().ErrorLines.empty());
    EXPECT_TRUE(m_form->TabSheetStep4->MemoErrorLog->isHidden());
    EXPECT_EQ(Cell(0, 2), u"Finish."_qs);
    EXPECT_EQ(Cell(1, 2), u"Failed."_qs);
    EXPECT_EQ(Cell(2, 2), u"Failed."_qs);
    EXPECT_EQ(m_sounds, std::vector<std::string>{FailSoundPath(m_root)});
    // The stopped output is finalised, valid and shorter; the never-started one left nothing.
    EXPECT_GT(ProbedDuration(OutputDir() + "first.avi"), 4900000);
    const int64_t stopped = ProbedDuration(OutputDir() + "long1.avi");
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, ProbedDuration(longClip));
    // The cancelled batch created no file for the third input.
    EXPECT_FALSE(FileExists(OutputDir() + "long2.avi"));
    EXPECT_TRUE(QTest::qWaitFor([] { return s_bus->LocksHeld() == 0; }, WaitMs));
    EXPECT_EQ(s_bus->InhibitCalls().constLast().Why, u"Converting files"_qs);
}

// Records what a widget showed each time it was painted.
class TPaintWatcher : public QObject
{
public:
    // The watcher filters the widget's events only while it exists; it is declared after the
    // window is shown and dies before TearDown destroys the form.
    TPaintWatcher(QWidget* widget, std::function<QString()> read) : m_widget(widget), m_read(std::move(read))
    {
        widget->installEventFilter(this);
    }
    const QStringList& Painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The text is read at paint time, so only a state that was actually drawn is recorded, not
        // one set and overwritten between paints.
        if (watched == m_widget && event->type() == QEvent::Paint)
            m_painted << m_read();
        // Returning false lets the widget paint as usual.
        return false;
    }

private:
    QWidget* m_widget;
    std::function<QString()> m_read;
    QStringList m_painted;
};

// "Stopping..." must be painted both in the time-left label and in the row before the task ends as
// failed. The single log line names the output and gives the time written next to the source's
// full length.
TEST_F(ConversionRunTest, CancelShowsStoppingAtOnceAndLogsWhatTheStoppedOutputHolds)
{
    Start();
    const std::string longClip = Clip("run-60s.avi", 60);
    AddFiles({CopyAs(longClip, "stopped.avi")});
    m_form->show();
    // Offscreen widgets receive paint events only once exposed, so the watchers would see nothing
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    TPaintWatcher timeLeft(Page().LabelTimeLeft, [this] { return Page().LabelTimeLeft->text(); });
    TPaintWatcher row(List().viewport(), [this] { return Cell(0, 2); });
    bool cancelled = false;
    m_onShown = [&](const TShown&)
    {
        if (cancelled)
            return;
        cancelled = true;
        QTimer::singleShot(0, m_form.get(),
                           [&]
                           {
                               TDialogAnswerer answerer(QMessageBox::Yes);
                               m_form->ActionExit->trigger();
                           });
    };
    m_form->PageControlMain->setCurrentIndex(TFormMain::tsStep3);
    m_form->ConversionRun().StartConversion();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->CurrentPage() == TFormMain::tsStep4; }, WaitMs));

    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(timeLeft.Painted().contains(u"Stopping..."_qs)) << timeLeft.Painted().join(u", ").toStdString();
    EXPECT_TRUE(row.Painted().contains(u"Stopping..."_qs)) << row.Painted().join(u", ").toStdString();
    EXPECT_EQ(Cell(0, 2), u"Failed."_qs);
    const QString output = ToQ(OutputDir() + "stopped.avi");
    const int64_t written = ProbedDuration(FromQ(output));
    ASSERT_GT(written, 0);
    EXPECT_LT(written, ProbedDuration(longClip));
    QStringList stoppedLines;
    for (const QString& line : m_log->Lines())
        if (line.startsWith(u"Conversion stopped: "_qs))
            stoppedLines << line;
    ASSERT_EQ(stoppedLines.size(), 1) << m_log->Lines().join(u"\n").toStdString();
    const QString& line = stoppedLines.front();
    EXPECT_TRUE(line.startsWith(u"Conversion stopped: "_qs + output + u" ("_qs)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(u" of "_qs + ToQ(FormatDuration(ProbedDuration(longClip))) + u" written)"_qs))
        << line.toStdString();
    // The time the line gives is what the file holds, give or take the last frames.
    const QString time = line.section(u'(', -1).section(u' ', 0, 0);
    const QStringList parts = time.split(u':');
    ASSERT_EQ(parts.size(), 3) << time.toStdString();
    const double seconds = parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble();
    EXPECT_NEAR(seconds, written / 1e6, 0.5);
}

// Closing the window mid-run stops the encoder but ends no batch. The window stays on the progress
// page, no sound is requested and the second input never starts. The partial output is still valid
// and the sleep lock is released.
TEST_F(ConversionRunTest, ClosingTheWindowDuringARunStopsItQuietly)
{
    Start();
    GlobalVars().PlayASoundWhenFinished = true;
    const std::string longClip = Clip("run-60s.avi", 60);
    AddFiles({CopyAs(longClip, "closing.avi"), CopyAs(longClip, "never.avi")});
    bool closed = false;
    m_onShown = [&](const TShown&)
    {
        if (closed)
            return;
        closed = true;
        QTimer::singleShot(0, m_form.get(), [this] { m_form->close(); });
    };
    m_form->PageControlMain->setCurrentIndex(TFormMain::tsStep3);
    m_form->ConversionRun().StartConversion();
    // Closing is scheduled from the first record; the wait ends only when the run itself reports
    // it stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !m_form->ConversionRun().Running(); }, WaitMs));
    EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep3);
    m_form.reset();                // with whatever end records are still on their way
    EXPECT_TRUE(m_sounds.empty()); // no end-of-batch handling for a window that closed
    const int64_t stopped = ProbedDuration(OutputDir() + "closing.avi");
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, ProbedDuration(longClip));
    EXPECT_FALSE(FileExists(OutputDir() + "never.avi"));
    EXPECT_TRUE(QTest::qWaitFor([] { return s_bus->LocksHeld() == 0; }, WaitMs));
}

// The subtitle file opens and probes but has no stream for the video preset. Its task fails with
// the engine's message, prefixed by the input's index, and that line alone fills the visible error
// memo.
TEST_F(ConversionRunTest, TaskFailingWithAnEngineErrorAddsAnErrorLine)
{
    Start();
    // Opens and probes, but gives the video preset nothing to encode.
    const std::string subtitles = m_root + "in/subtitles.srt";
    std::filesystem::create_directories(m_root + "in");
    std::ofstream(subtitles)
        << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nBye\n";
    AddFiles({CopyAs(Clip("run-1s.avi", 1), "good.avi"), subtitles});
    RunToSummary();

    ExpectSummary(2, 1);
    ASSERT_EQ(GlobalVars().ErrorLines.size(), 1u);
    const std::string& line = GlobalVars().ErrorLines.front();
    EXPECT_EQ(line, "File (1): Output file #0 does not contain any stream");
    EXPECT_FALSE(m_form->TabSheetStep4->MemoErrorLog->isHidden());
    EXPECT_EQ(m_form->TabSheetStep4->MemoErrorLog->toPlainText(), ToQ(line));
    EXPECT_EQ(Cell(0, 2), u"Finish."_qs);
    EXPECT_EQ(Cell(1, 2), u"Failed."_qs);
}

// With the only input deleted nothing can be queued, and StartConversion reaches the summary
// before it returns. A per-file batch counts 0 files, while a join counts its one output. Neither
// mode takes the sleep lock, and afterwards the same window converts a new file normally.
TEST_F(ConversionRunTest, NothingQueuedEndsTheBatchAtOnce)
{
    Start();
    const std::string gone = CopyAs(Clip("run-1s.avi", 1), "gone.avi");
    AddFiles({gone});
    std::filesystem::remove(gone);
    const int inhibitsBefore = static_cast<int>(s_bus->InhibitCalls().size());

    struct TCase
    {
        bool Join;
        int Total;
        const char* Reason;
    };
    // JoinMode is set in the globals directly, so one window tries both modes with the same
    // deleted input.
    for (const TCase& c : {TCase{false, 0, "File load error: "}, TCase{true, 1, "Adding file error: "}})
    {
        SCOPED_TRACE(c.Join);
        GlobalVars().JoinMode = c.Join;
        m_form->PageControlMain->setCurrentIndex(TFormMain::tsStep3);
        m_form->ConversionRun().StartConversion();
        // No encoder run to wait for: the summary is already there.
        EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep4);
        EXPECT_FALSE(m_form->ConversionRun().Running());
        EXPECT_EQ(List().topLevelItemCount(), 0);
        ExpectSummary(c.Total, 0);
        ASSERT_EQ(GlobalVars().ErrorLines.size(), 1u);
        // rfind with position 0 equal to 0 is a starts-with test for the reason prefix.
        EXPECT_EQ(GlobalVars().ErrorLines.front().rfind(c.Reason, 0), 0u) << GlobalVars().ErrorLines.front();
        EXPECT_FALSE(m_form->TabSheetStep4->MemoErrorLog->isHidden());
    }
    // No inhibit call was made in either mode.
    EXPECT_EQ(static_cast<int>(s_bus->InhibitCalls().size()), inhibitsBefore);
    // The encoder is free for the next batch.
    const std::string back = CopyAs(Clip("run-1s.avi", 1), "back.avi");
    // Clear removes the deleted file's row, so AddFiles's row count matches the one new path.
    m_form->TabSheetStep1->Clear();
    GlobalVars().JoinMode = false;
    AddFiles({back});
    RunToSummary();
    ExpectSummary(1, 1);
}

// Inputs a.avi and a.wmv map to the same MP4 name; the first gets a.mp4 and the second a(1).mp4,
// and their 1 s and 2 s lengths show which output belongs to which input.
TEST_F(ConversionRunTest, SameNamePartsGetDistinctOutputs)
{
    Start();
    ChooseOutput(Mp4Format, Mp4Mpeg4Preset);
    TMediaSpec wmv;
    wmv.Name = "run-2s.wmv";
    wmv.Format = "asf";
    wmv.DurationSec = 2;
    AddFiles({CopyAs(Clip("run-1s.avi", 1), "a.avi"), CopyAs(Generate(wmv), "a.wmv")});
    RunToSummary();
    ExpectSummary(2, 2);
    // Each input has its own output, told apart by its length.
    const int64_t fromAvi = ProbedDuration(OutputDir() + "a.mp4");
    const int64_t fromWmv = ProbedDuration(OutputDir() + "a(1).mp4");
    EXPECT_NEAR(fromAvi / 1e6, 1.0, 0.2);
    EXPECT_NEAR(fromWmv / 1e6, 2.0, 0.2);
}

TEST_F(ConversionRunTest, ProgressBarStaysWithinItsRange)
{
    Start();
    AddFiles({CopyAs(Clip("run-1s.avi", 1), "range.avi")});
    RunToSummary();
    // A record of a task whose output runs longer than expected, then one without a total.
    TProgressInfo info;
    info.TaskIndex = 0;
    info.CurrentDuration = 1500000;
    info.TotalDuration = 1000000;
    // Hand-made records after the run: 1.5 s over a 1 s total caps the bar, its label and the row
    // at 100%.
    m_form->ConversionRun().FFEncoderProgress(&m_form->ConversionRun().Encoder(), &info);
    EXPECT_EQ(Page().ProgressBar->value(), 100);
    EXPECT_EQ(Page().LabelProgress->text(), u"100%"_qs);
    EXPECT_EQ(Cell(0, 3), u"100%"_qs);
    // With no total the row shows N/A and the bar keeps 100.
    info.TotalDuration = -1;
    info.CurrentDuration = 200000;
    m_form->ConversionRun().FFEncoderProgress(&m_form->ConversionRun().Encoder(), &info);
    EXPECT_EQ(Page().ProgressBar->value(), 100);
    EXPECT_EQ(Cell(0, 3), u"N/A"_qs);
}
