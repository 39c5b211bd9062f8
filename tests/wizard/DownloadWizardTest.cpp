// The download mode through the real main window (offscreen) against a double of the video
// service: the progress page follows the run, the summary counts it, Cancel and closing leave no
// partial file, the session is kept awake meanwhile, and downloaded files reach the input list.

#include "DialogAnswerer.h"
#include "DownloadRun.h"
#include "FFLoad.h"
#include "InputFileList.h"
#include "InputFileProbe.h"
#include "Log.h"
#include "Main.h"
#include "MediaFixtures.h"
#include "PageLinks.h"
#include "PageMode.h"
#include "PagesConvert.h"
#include "PagesDownload.h"
#include "PrivateLoginBus.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "VideoServiceDouble.h"
#include "globals.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

namespace
{
constexpr int WaitMs = 60000; // a safety net against hangs, not a measurement

// Reads the file as raw bytes through stream buffer iterators, so line endings stay untouched; a
// file that cannot be opened yields an empty string.
std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each test gets its own temporary folder, configuration home, reset globals and main window, so
// settings and downloaded files never carry over from one test to the next.
class DownloadWizardTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite: the engine libraries load a single time, and one login bus
    // records wake locks for every test.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); // the input list probes with the engine
        s_bus = new TPrivateLoginBus;
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    // The configuration home is redirected before the main window is built, so the window reads
    // and writes its settings under the temporary folder and not the user's.
    void SetUp() override
    {
        // A bus that failed to come up would make every wake lock check meaningless, so each test
        // stops here instead.
        ASSERT_TRUE(s_bus->Error().isEmpty()) << s_bus->Error().toStdString();
        // The trailing slash lets every other path be formed by plain concatenation, as in m_root
        // + "lame.dll".
        m_root = m_dir.path().toStdString() + "/";
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_root + "config"));
        GlobalVars() = TGlobalVars{};
        // The edition file turns on Download=1, without which the download mode is not offered.
        std::ofstream(m_root + "lame.dll") << "[SYSTEM]\nName=Download Test Edition\nDownload=1\n";
        SetApplicationTitle("Download Test Edition");
        TMainSetup setup;
        setup.EditionFile = m_root + "lame.dll";
        setup.ProgramFolder = m_root;
        m_log = std::make_unique<TFormLog>();
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        // Every watch link the tests add is built from this host, so downloads reach the service
        // double and not the network.
        GlobalVars().VideoServiceHost = m_service.Host();
    }

    void TearDown() override
    {
        // The window is destroyed before the log window whose pointer it was given.
        m_form.reset();
        m_log.reset();
    }

    static TServiceVideo Video(const std::string& id, const std::string& title, TServiceStream stream)
    {
        TServiceVideo video;
        video.Id = id;
        video.Title = title;
        video.Streams = {std::move(stream)};
        return video;
    }
    // Every stream uses itag 18, the format whose quality caption the first test checks.
    static TServiceStream Stream(int64_t size, int64_t bytesPerSecond = 0)
    {
        TServiceStream stream;
        stream.Itag = 18;
        stream.Size = size;
        stream.BytesPerSecond = bytesPerSecond;
        return stream;
    }

    // The link page as the user leaves it: links listed, a folder typed, Download pressed.
    void Download(const std::vector<std::string>& ids)
    {
        // Two Next presses walk mode page, link page, progress page; the second press starts the
        // run.
        m_form->TabSheetMode->RadioButtonDownloadVideo->setChecked(true);
        m_form->ActionNextExecute();
        ASSERT_EQ(m_form->CurrentPage(), TFormMain::tsStep5);
        for (const std::string& id : ids)
            m_form->TabSheetStep5->ListViewInputURL->addItem(ToQ(m_service.WatchLink(id)));
        // The output folder sits two levels deep inside the temporary folder, which starts out
        // without it.
        m_form->TabSheetStep5->EditURLOutput->setText(ToQ(OutputDir()));
        m_form->ActionNextExecute();
        ASSERT_EQ(m_form->CurrentPage(), TFormMain::tsStep6);
    }

    bool WaitForSummary() const
    {
        // Returns false instead of hanging once WaitMs passes without the summary page appearing.
        return QTest::qWaitFor([this] { return m_form->CurrentPage() == TFormMain::tsStep7; }, WaitMs);
    }

    void ExpectSummary(int total, int succeeded) const
    {
        const TPageDownloadSummary& summary = *m_form->TabSheetStep7;
        EXPECT_EQ(summary.LabelURLTotalFiles->text(), QString::number(total));
        EXPECT_EQ(summary.LabelURLSucedded->text(), QString::number(succeeded));
        // The failed count is derived rather than passed in: ExpectSummary(3, 2) expects "3", "2"
        // and "1".
        EXPECT_EQ(summary.LabelURLFailed->text(), QString::number(total - succeeded));
    }

    // Only files, sorted by name, so expected lists are written alphabetically, as with
    // "Concert.mp4" before "Holiday & sea.mp4".
    QStringList FilesInOutput() const { return QDir(ToQ(OutputDir())).entryList(QDir::Files, QDir::Name); }
    std::string OutputDir() const { return m_root + "videos/new/"; }
    TPageDownload& Page() const { return *m_form->TabSheetStep6; }

    static TPrivateLoginBus* s_bus;
    TVideoServiceDouble m_service;
    QTemporaryDir m_dir;
    std::string m_root;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
};

TPrivateLoginBus* DownloadWizardTest::s_bus = nullptr;

TEST_F(DownloadWizardTest, ProgressPageSummaryAndConversionHandOff)
{
    using namespace MediaFixtures;
    // At 40000 bytes per second the first file takes long enough for the progress page to be
    // checked while it runs.
    TServiceStream first = Stream(0, 40000); // slow enough to be seen under way
    first.Data = ReadWhole(AviMpeg4Mp2());
    TServiceStream second = Stream(0);
    second.Data = ReadWhole(AudioOnlyMp3());
    // The title carries an HTML entity, which the page and the saved file name show decoded as
    // "Holiday & sea".
    m_service.AddVideo(Video("aaaaaaaaaaa", "Holiday &amp; sea", first));
    TServiceVideo missing = Video("bbbbbbbbbbb", "Gone", Stream(1000));
    // A 404 on the watch page makes the second link fail, which gives the summary's 3 total and 2
    // succeeded.
    missing.PageStatus = 404;
    m_service.AddVideo(missing);
    m_service.AddVideo(Video("ccccccccccc", "Concert", second));

    Download({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"});
    QTreeWidget& list = *Page().ListViewURLDownload;
    ASSERT_EQ(list.topLevelItemCount(), 3);
    // Rows exist for every link from the start; the third one still waits and shows zero size.
    EXPECT_EQ(list.topLevelItem(2)->text(1), QStringLiteral("Waiting..."));
    EXPECT_EQ(list.topLevelItem(2)->text(2), QStringLiteral("0 KB"));
    // The first stream is slow enough to be seen under way, with the session kept awake.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page().LabelURLStatus->text() == QStringLiteral("Downloading..."); },
                                WaitMs));
    EXPECT_EQ(Page().LabelURLCurrentFile->text(), QStringLiteral("Holiday & sea"));
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Holiday & sea"));
    EXPECT_EQ(Page().LabelQuality->text(), QStringLiteral("[HQ18] - (MP4(H.264), 640 x 360, Stereo 44KHz AAC)"));
    // One lock is held while downloading, with the reason given to the login bus.
    EXPECT_TRUE(QTest::qWaitFor([] { return s_bus->LocksHeld() == 1; }, WaitMs));
    EXPECT_EQ(s_bus->InhibitCalls().last().Why, QStringLiteral("Downloading videos"));

    ASSERT_TRUE(WaitForSummary());
    ExpectSummary(3, 2);
    // After the run, both the progress list and the link list are emptied.
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(m_form->TabSheetStep5->ListViewInputURL->count(), 0);
    EXPECT_EQ(Page().LabelURLStatus->text(), QStringLiteral("..."));
    EXPECT_EQ(Page().LabelProgressBarDownload->text(), QStringLiteral("0%"));
    EXPECT_EQ(FilesInOutput(), (QStringList{QStringLiteral("Concert.mp4"), QStringLiteral("Holiday & sea.mp4")}));
    // The lock is released once the run ends.
    EXPECT_TRUE(QTest::qWaitFor([] { return s_bus->LocksHeld() == 0; }, WaitMs));

    TDialogAnswerer failedToAdd(QMessageBox::Ok); // closes a "Failed to Add Files" box instead of hanging
    m_form->TabSheetStep7->ButtonConvertDownloaded->click();
    // No answered box means every downloaded file was added without a "Failed to Add Files"
    // dialog.
    EXPECT_EQ(failedToAdd.Answered(), 0);
    EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep1);
    TInputFileList& grid = *m_form->TabSheetStep1->GridInput;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.Adding(); }, WaitMs));
    ASSERT_EQ(m_form->TabSheetStep1->RowCount(), 2) << "both files probed and listed";
    // Rows follow download order, not the alphabetical order of the folder.
    EXPECT_EQ(grid.Model()->Cell(0, icFileFullName), ToQ(OutputDir() + "Holiday & sea.mp4"));
    EXPECT_EQ(grid.Model()->Cell(1, icFileFullName), ToQ(OutputDir() + "Concert.mp4"));
    // A thumbnail shows the file was probed with the engine, not just listed by name.
    EXPECT_FALSE(grid.Model()->Row(0).Thumbnail.isNull());
}

TEST_F(DownloadWizardTest, CancelDuringTheSecondOfFive)
{
    m_service.AddVideo(Video("aaaaaaaaaaa", "One", Stream(20000)));
    // 4000000 bytes at 200000 bytes per second is about 20 seconds, ample time to cancel during
    // the second file.
    m_service.AddVideo(Video("bbbbbbbbbbb", "Two", Stream(4000000, 200000)));
    for (const char* id : {"ccccccccccc", "ddddddddddd", "eeeeeeeeeee"})
        m_service.AddVideo(Video(id, id, Stream(20000)));
    Download({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc", "ddddddddddd", "eeeeeeeeeee"});
    // Waiting for some progress on "Two" ensures the cancel hits a transfer under way, not the gap
    // between files.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page().LabelURLCurrentFile->text() == QStringLiteral("Two") &&
                                                 Page().ProgressBarDownload->value() > 2; },
                                WaitMs));
    TDialogAnswerer answerer(QMessageBox::Yes);
    m_form->ActionExitExecute();
    EXPECT_EQ(answerer.Last().Text, QStringLiteral("Do you really want to cancel the downloading?"));
    ASSERT_TRUE(WaitForSummary());
    // Cancelling counts the interrupted file and the three never started as failed: 5 total, 1
    // succeeded.
    ExpectSummary(5, 1);
    // The partly written "Two" file is removed, so only the first one remains.
    EXPECT_EQ(FilesInOutput(), QStringList{QStringLiteral("One.mp4")});
}

TEST_F(DownloadWizardTest, ClosingMidDownloadKeepsNoPartialFileAndConvertWithoutFilesSaysSo)
{
    m_service.AddVideo(Video("aaaaaaaaaaa", "Slow", Stream(4000000, 200000)));
    Download({"aaaaaaaaaaa"});
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page().ProgressBarDownload->value() > 2; }, WaitMs));
    // One file already exists here, so the empty folder checked after closing proves it was
    // deleted, not just never created.
    ASSERT_EQ(FilesInOutput().size(), 1); // the body goes to disk as it arrives
    m_form->close();
    EXPECT_TRUE(FilesInOutput().isEmpty());
    // Closing the window ends the run without advancing to the summary page.
    EXPECT_NE(m_form->CurrentPage(), TFormMain::tsStep7) << "no summary after the window closed";
    EXPECT_TRUE(QTest::qWaitFor([] { return s_bus->LocksHeld() == 0; }, WaitMs));

    // The summary's hand-off with nothing downloaded.
    GlobalVars().DownloadedFiles.clear();
    // Ok closes the message box so the click does not block.
    TDialogAnswerer answerer(QMessageBox::Ok);
    m_form->TabSheetStep7->ButtonConvertDownloaded->click();
    EXPECT_EQ(answerer.Last().Text, QStringLiteral("No file downloaded! Please try again."));
}
} // namespace
