// The input list driven through its real grid (offscreen) on media generated here: the columns a
// probe fills, thumbnails, failures and their dialog, dropped names, the open dialog, the row
// commands with mouse dragging, and large adds on several workers that keep the window alive and
// the rows in order.

#include "AddFailed.h"
#include "DialogAnswerer.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "HelpLinkFuncs.h"
#include "InputFileList.h"
#include "MediaFixtures.h"
#include "UrlCatcher.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace MediaFixtures;

namespace
{
// Four caption and pattern-list pairs are separated by '|'. The open-dialog test checks that they
// become four name filters.
const char* const ExpectedFilter =
    "All Supported Formats|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;"
    "*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WEBM;*.M4V;*.MTS;*.M2TS;*.OGV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;"
    "*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.OPUS;*.OGA;*.AIF;*.AIFF;|All "
    "Video Formats (all types)|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;"
    "*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WEBM;*.M4V;*.MTS;*.M2TS;*.OGV;|All Audio Formats (all types)|"
    "*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;"
    "*.AC3;*.DTS;*.OPUS;*.OGA;*.AIF;*.AIFF;|All Files|*.*";

// A Matroska video whose header claims `durationMs`; only the Info element's Duration is patched,
// so the demuxer reports that duration for a one-second clip.
std::string MkvClaiming(const std::string& name, double durationMs)
{
    // SampleRate 0 leaves out the audio stream, as in the other video-only specs of this file.
    TMediaSpec desc;
    desc.Name = "claim_base.mkv";
    desc.SampleRate = 0;
    // The whole generated file is read into memory so one element can be patched in place.
    std::ifstream in(Generate(desc), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("\x44\x89\x88"); // EBML id of Duration, 8-byte float follows
    if (at == std::string::npos)
        throw std::runtime_error("no Duration element");
    uint64_t bits;
    // memcpy takes the double's bit pattern. The loop writes it most significant byte first, so
    // 3723456.0 comes out as the claimed 01:02:03.456 that the duration test expects.
    std::memcpy(&bits, &durationMs, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i)); // big endian
    const std::string path = FixtureFolder() + name;
    // The patched copy goes under the given name, so the base clip stays as generated.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Red for the first 1.5 s, blue afterwards: the middle picture is blue, the first one red.
std::string RedThenBlue()
{
    TMediaSpec desc;
    desc.Name = "redblue.avi";
    desc.DurationSec = 4;
    desc.VideoSource = "color=c=red";
    desc.SampleRate = 0;
    // drawbox fills the frame blue from 1.5 s on, so at the 2 s middle of the 4-second clip the
    // picture is blue. The -g option sets a keyframe interval of 12 frames.
    desc.ExtraArgs = {"-vf", "scale=160:120,drawbox=c=blue:t=fill:enable='gte(t,1.5)'", "-g", "12"};
    return Generate(desc);
}

// Width 0 leaves out video. 16-bit stereo PCM at 44.1 kHz is what gives the 1411 Kbps checked
// later.
std::string PcmWav()
{
    TMediaSpec desc;
    desc.Name = "tone.wav";
    desc.Width = 0;
    desc.AudioCodec = "pcm_s16le";
    return Generate(desc);
}

// The containers that phones, cameras and browsers write today.
std::vector<TMediaSpec> TodaysContainers()
{
    // Width 0 and an empty video codec mark the audio-only entries. The upper-case ".AIFF" name
    // exercises case-insensitive extension matching.
    struct TCase
    {
        const char* Name;
        const char* Format;
        int Width;
        const char* VideoCodec;
        int SampleRate;
        const char* AudioCodec;
    };
    const TCase cases[] = {{"phone.webm", "webm", 160, "libvpx", 48000, "libopus"},
                           {"camera.m2ts", "mpegts", 160, "libx264", 48000, "aac"},
                           {"browser.ogv", "ogg", 160, "libtheora", 44100, "libvorbis"},
                           {"voice.opus", "opus", 0, "", 48000, "libopus"},
                           {"studio.AIFF", "aiff", 0, "", 44100, "pcm_s16be"}};
    std::vector<TMediaSpec> specs;
    for (const TCase& entry : cases)
    {
        TMediaSpec& desc = specs.emplace_back();
        desc.Name = entry.Name;
        desc.Format = entry.Format;
        desc.Width = entry.Width;
        desc.VideoCodec = entry.VideoCodec;
        desc.SampleRate = entry.SampleRate;
        desc.AudioCodec = entry.AudioCodec;
    }
    return specs;
}

// Copies `source` into `folder` (created) as `name`.
std::string CopyAs(const std::string& source, const std::string& folder, const std::string& name)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first. Repeated
    // calls from several tests therefore succeed.
    QDir().mkpath(ToQ(folder));
    const std::string path = folder + "/" + name;
    QFile::remove(ToQ(path));
    if (!QFile::copy(ToQ(source), ToQ(path)))
        throw std::runtime_error("cannot copy to " + path);
    return path;
}

// A hundred copies of one small clip.
std::vector<std::string> HundredClips()
{
    // Every call copies into the same "hundred" folder with the same names, so the tests that use
    // it share the files.
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back(CopyAs(AviMpeg4Mp2(), FixtureFolder() + "hundred", "clip" + std::to_string(i) + ".avi"));
    return names;
}

// Threads of this process, the workers of a running add among them.
// The names of this process's threads.
QStringList Threads()
{
    // Each entry under /proc/self/task is one thread; its comm file holds the thread's name. The
    // thread id stands in when comm cannot be read, and sorting makes two snapshots comparable.
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : task);
    }
    names.sort();
    return names;
}

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: smoothing a large thumbnail hands its parts to Qt's own
// thread pool, whose hand-offs it cannot see, so accesses made inside Qt are left out.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

// The ffmpeg program started through QProcess hides the starting thread's later locks from
// ThreadSanitizer (races are reported that are not there). A forked child makes the media up
// front; the tests then find them made and start no process.
class TMediaEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        FixtureFolder(); // made here, so the child leaves it to us
        // The child makes the files and leaves with _exit, which skips the exit handlers of its
        // copy of the parent's state.
        const pid_t child = fork();
        if (child == 0)
            _exit(MakeAllMedia());
        int status = 0;
        waitpid(child, &status, 0);
        // Whatever the child could not make, the tests make (and report) themselves.
    }

private:
    static int MakeAllMedia()
    {
        try
        {
            // The same generators as the tests call, including the "onehour.mkv" claim, so the
            // tests find these files already made.
            for (const auto& make : {AviMpeg4Mp2, AudioOnlyMp3, VideoOnlyMpeg, Mp4H264Aac, MkvOddSize,
                                     RawH264NoDuration, PcmWav, RedThenBlue})
                make();
            MkvClaiming("onehour.mkv", 3723456.0);
            for (const TMediaSpec& desc : TodaysContainers())
                Generate(desc);
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        return 0;
    }
};
// Registered during static initialisation, so the media are made before any test runs; gtest owns
// the environment object.
const auto* const kMediaEnvironment = ::testing::AddGlobalTestEnvironment(new TMediaEnvironment);
#endif

// A plain green image of a fixed size, so a row's thumbnail can be compared with it by equality to
// tell audio rows from video rows.
QImage AudioIcon()
{
    QImage icon(118, 78, QImage::Format_RGB32);
    icon.fill(QColor(20, 160, 60));
    return icon;
}

class InputList : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); }

    void SetUp() override
    {
        // Global state is reset so failures, the last open folder and other values from an earlier
        // test do not carry over.
        GlobalVars() = TGlobalVars{};
        m_window = std::make_unique<QWidget>();
        m_window->resize(440, 420);
        auto* layout = new QVBoxLayout(m_window.get());
        // The list is a child of the window, so TearDown's reset deletes it. The destroy test
        // deletes it earlier and sets m_list to null.
        m_list = new TInputFileList(m_window.get());
        layout->addWidget(m_list);
        m_list->SetAudioIcon(AudioIcon());
        m_list->OnLogLine = [this](const QString& line) { m_logLines << line; };
    }

    void TearDown() override { m_window.reset(); }

    QString Cell(int row, TInputColumn column) const { return m_list->Model()->Cell(row, column); }
    const QImage& Thumbnail(int row) const { return m_list->Model()->Row(row).Thumbnail; }
    QStringList FullNames() const
    {
        QStringList names;
        for (int row = 0; row < m_list->RowCount(); ++row)
            names << Cell(row, icFileFullName);
        return names;
    }
    // Needed by tests that use row geometry, mouse input or painting, which require an exposed
    // window.
    void ShowWindow()
    {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    std::unique_ptr<QWidget> m_window;
    TInputFileList* m_list = nullptr;
    QStringList m_logLines;
};

void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons)
{
    // Every event names the left button as the acting one; the buttons argument carries the
    // held-state, which is NoButton on release.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

TEST(InputFileTexts, ExtensionsBitRatesAndDurations)
{
    EXPECT_STREQ(InputOpenDialogFilter, ExpectedFilter);
    for (const char* name : {"a.avi", "B.AVI", "/x/y.Mp3", "c.rmvb", "d.tp", "e.swf", "f.dts", "g.ra", "h.webm",
                             "i.M4V", "j.mts", "k.m2ts", "l.ogv", "m.opus", "n.oga", "o.aif", "p.AIFF"})
        EXPECT_TRUE(IsSupportedExtension(name)) << name;
    // The dialog offers *.MPEG, a drop does not; names without a known extension are refused.
    for (const char* name : {"clip.mpeg", "notes.txt", "noext", "archive.avi.zip", "/dir.avi/file", ".avi.part"})
        EXPECT_FALSE(IsSupportedExtension(name)) << name;

    // Non-positive rates give the text; others are cut to whole Kbps, so 1 gives 0 Kbps and
    // 1411200 gives 1411.
    EXPECT_EQ(InputBitRateText(0), "Bit rate is not preseted");
    EXPECT_EQ(InputBitRateText(-1), "Bit rate is not preseted");
    EXPECT_EQ(InputBitRateText(1), "0 Kbps");
    EXPECT_EQ(InputBitRateText(1411200), "1411 Kbps");
    EXPECT_EQ(InputDurationText(-1), "Duration is not preseted");
    EXPECT_EQ(InputDurationText(0), "00:00:00.000");
    // Durations are in microseconds, so 3723456000 is one hour, two minutes and 3.456 seconds.
    EXPECT_EQ(InputDurationText(3723456000LL), "01:02:03.456");
}

TEST_F(InputList, VideoAndAudioFilesInOneAddEachShowTheirOwnLines)
{
    const std::string avi = AviMpeg4Mp2();
    const std::string mp3 = AudioOnlyMp3();
    const std::string mpeg = VideoOnlyMpeg();
    // All three kinds of file come through one call, so each row must get its own kind of lines.
    m_list->AddFiles({avi, mp3, mpeg});
    ASSERT_EQ(m_list->RowCount(), 3);
    EXPECT_TRUE(m_logLines.isEmpty());
    EXPECT_TRUE(GlobalVars().FailedFiles.empty());

    // Video with audio: video lines, all hidden values filled.
    EXPECT_EQ(Cell(0, icFileFullName), ToQ(avi));
    EXPECT_EQ(Cell(0, icFileMinName), ToQ(avi)); // short enough to show whole
    EXPECT_TRUE(Cell(0, icDuration).startsWith(u"Duration: 00:00:01.")) << Cell(0, icDuration).toStdString();
    EXPECT_TRUE(Cell(0, icBitrate).startsWith(u"Bit rate: ")) << Cell(0, icBitrate).toStdString();
    EXPECT_FALSE(Cell(0, icBitrate).startsWith(u"Audio"));
    EXPECT_EQ(Cell(0, icDimension), u"Dimension: 160 x 120");
    EXPECT_EQ(Cell(0, icFileSize), u"File size: " + QString::number(FileSize(avi)));
    EXPECT_TRUE(Cell(0, icVideoEncoder).startsWith(u"Video encoder: mpeg4(")) << Cell(0, icVideoEncoder).toStdString();
    EXPECT_EQ(Cell(0, icAudioChannels), u"Channels: 2");
    EXPECT_EQ(Cell(0, icAudioSampleRate), u"Sample rate: 44100 Hz");
    EXPECT_TRUE(Cell(0, icAudioEncoder).startsWith(u"Audio encoder: mp2")) << Cell(0, icAudioEncoder).toStdString();
    EXPECT_EQ(Cell(0, icFrameRate), u"Frame rate: 25.00");
    // The real duration is in microseconds; more than 900000 means the one-second clip was read
    // nearly whole.
    EXPECT_GT(Cell(0, icRealDuration).toLongLong(), 900000);
    EXPECT_EQ(Cell(0, icWidth), u"160");
    EXPECT_EQ(Cell(0, icHeight), u"120");
    EXPECT_EQ(Cell(0, icAspectRatio).left(6), u"1.3333");
    EXPECT_EQ(Thumbnail(0).size(), QSize(117, 88)); // 4:3 fitted into the 128 x 88 cell

    // The MP3 after it: audio lines, the audio icon, video values at -1.
    EXPECT_TRUE(Cell(1, icBitrate).startsWith(u"Audio Bit rate: ")) << Cell(1, icBitrate).toStdString();
    EXPECT_TRUE(Cell(1, icBitrate).endsWith(u" Kbps"));
    EXPECT_TRUE(Cell(1, icDimension).startsWith(u"Audio Encoder: mp3")) << Cell(1, icDimension).toStdString();
    EXPECT_EQ(Cell(1, icWidth), u"-1");
    EXPECT_EQ(Cell(1, icHeight), u"-1");
    EXPECT_EQ(Cell(1, icAspectRatio), u"-1");
    EXPECT_EQ(Cell(1, icFrameRate), u"Frame rate: 1.00");
    EXPECT_EQ(Cell(1, icVideoEncoder), u"Video encoder: ");
    EXPECT_EQ(Thumbnail(1), AudioIcon());
    // The slide may elide the encoder line; its tool tip holds the path and every line whole.
    const QString tip = m_list->Model()->index(1, icMainImage).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(tip.split(u'\n'), QStringList({ToQ(mp3), Cell(1, icDuration), Cell(1, icBitrate), Cell(1, icDimension)}));

    // A video after the MP3 gets video lines again; without audio its audio values are -1.
    EXPECT_EQ(Cell(2, icDimension), u"Dimension: 320 x 240");
    EXPECT_TRUE(Cell(2, icBitrate).startsWith(u"Bit rate: "));
    EXPECT_EQ(Cell(2, icAudioChannels), u"Channels: -1");
    EXPECT_EQ(Cell(2, icAudioBitrate), u"Bit rate: Bit rate is not preseted");
    EXPECT_FALSE(Thumbnail(2).isNull());
    EXPECT_NE(Thumbnail(2), AudioIcon());
}

TEST_F(InputList, ThumbnailIsThePictureFromTheMiddleOfTheFile)
{
    // Blue at the centre and little red show the thumbnail came from the middle, not from the red
    // first picture.
    m_list->AddFiles({RedThenBlue()});
    ASSERT_EQ(m_list->RowCount(), 1);
    const QImage& thumbnail = Thumbnail(0);
    ASSERT_FALSE(thumbnail.isNull());
    const QColor centre = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
    EXPECT_GT(centre.blue(), 200);
    EXPECT_LT(centre.red(), 60);
}

TEST_F(InputList, DurationsPastOneDayAndAbsentDurationsAndBitRates)
{
    const std::string hours = MkvClaiming("onehour.mkv", 3723456.0);
    // 360000000 ms is 100 hours, stored as 360000000000 µs and shown with a three-digit hour
    // field.
    const std::string hundred = MkvClaiming("hundred.mkv", 360000000.0);
    const std::string raw = RawH264NoDuration();
    const std::string wav = PcmWav();
    m_list->AddFiles({hours, hundred, raw, wav});
    ASSERT_EQ(m_list->RowCount(), 4);

    EXPECT_EQ(Cell(0, icDuration), u"Duration: 01:02:03.456");
    EXPECT_EQ(Cell(0, icRealDuration), u"3723456000");
    EXPECT_EQ(Cell(1, icDuration), u"Duration: 100:00:00.000");
    EXPECT_EQ(Cell(1, icRealDuration), u"360000000000");
    // No container duration: the text, "0" for the run, and the first picture as thumbnail.
    EXPECT_EQ(Cell(2, icDuration), u"Duration: Duration is not preseted");
    EXPECT_EQ(Cell(2, icRealDuration), u"0");
    EXPECT_EQ(Cell(2, icBitrate), u"Bit rate: Bit rate is not preseted");
    EXPECT_FALSE(Thumbnail(2).isNull());
    // 16-bit stereo at 44.1 kHz: 1411200 bit/s.
    EXPECT_EQ(Cell(3, icBitrate), u"Audio Bit rate: 1411 Kbps");
    EXPECT_EQ(Cell(3, icAudioBitrate), u"Bit rate: 1411 Kbps");
}

TEST_F(InputList, UnreadableFileAmongGoodOnesIsLoggedAndListedInTheDialog)
{
    // The first edition with a support link is made the application's edition, so the dialog's
    // More Information button has an address to open.
    const char* supportEdition = nullptr;
    for (const TEditionRow& row : EditionTable)
        if (!LinkAddress(TLinkKind::Support, row.Name).empty())
        {
            supportEdition = row.Name;
            break;
        }
    ASSERT_NE(supportEdition, nullptr);
    SetApplicationTitle(supportEdition);
    TUrlCatcher catcher;
    // The engine's own lines come from the worker through the main thread, as in the program.
    TFFLogger logger;
    // At error level, only the broken file's error is expected, which makes the count of one
    // meaningful.
    logger.SetLogLevel(llError);
    QStringList engineLines;
    bool engineLinesOnMainThread = true;
    logger.SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string& text) {
        engineLines << ToQ(text);
        engineLinesOnMainThread = engineLinesOnMainThread && QThread::currentThread() == qApp->thread();
    });

    const std::string avi = AviMpeg4Mp2();
    const std::string broken = TextFile("broken.avi", "this is not a video");
    const std::string mp3 = AudioOnlyMp3();
    QString title, header;
    QStringList rows;
    bool stayedOpen = false;
    int waitDepthInDialog = -1;
    // The answerer runs while AddFiles is still inside its failure dialog. It records what the
    // dialog shows and the wait depth, clicks More Information, checks the dialog stays open, then
    // closes it.
    TDialogAnswerer answerer([&](QDialog* dialog) {
        auto* form = qobject_cast<TFormFailedAddFile*>(dialog);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        header = form->ListViewFiles->headerItem()->text(0);
        for (int i = 0; i < form->ListViewFiles->topLevelItemCount(); ++i)
            rows << form->ListViewFiles->topLevelItem(i)->text(0);
        waitDepthInDialog = WaitDepth();
        form->ButtonMoreInformation->click();
        stayedOpen = form->isVisible();
        form->ButtonClose->click();
    });
    m_list->AddFiles({avi, broken, mp3});

    // The broken file leaves no row, and the good files keep their given order around the gap.
    EXPECT_EQ(FullNames(), (QStringList{ToQ(avi), ToQ(mp3)}));
    ASSERT_EQ(GlobalVars().FailedFiles.size(), 1u);
    const QString error = ToQ(GlobalVars().FailedFiles[0]);
    EXPECT_FALSE(error.isEmpty());
    // The failure entry's text appears in the log line and as the dialog's only row.
    EXPECT_EQ(m_logLines, QStringList{u"File load error: " + error});
    ASSERT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(title, u"Failed to Add Files");
    EXPECT_EQ(header, u"File");
    EXPECT_EQ(rows, QStringList{error});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(catcher.Opened, QList<QUrl>{QUrl(ToQ(LinkAddress(TLinkKind::Support, supportEdition)))});
    EXPECT_EQ(waitDepthInDialog, 0); // the dialog gets the normal cursor
    EXPECT_EQ(engineLines.size(), 1) << engineLines.join(u'\n').toStdString();
    EXPECT_TRUE(engineLinesOnMainThread);
    EXPECT_EQ(WaitDepth(), 0);

    // The next add starts with an empty failure list.
    TDialogAnswerer none(QMessageBox::Ok);
    m_list->AddFiles({mp3});
    EXPECT_TRUE(GlobalVars().FailedFiles.empty());
    EXPECT_EQ(none.Answered(), 0);
    EXPECT_EQ(m_list->RowCount(), 3);
}

TEST_F(InputList, RowsOfAnAddOnSeveralWorkersKeepTheGivenOrder)
{
    // Mixed kinds and sizes, so that the workers finish them out of order.
    const std::string folder = FixtureFolder() + "dozen";
    const std::vector<std::string> names = {
        CopyAs(Mp4H264Aac(), folder, "01.mp4"),      CopyAs(AudioOnlyMp3(), folder, "02.mp3"),
        CopyAs(AviMpeg4Mp2(), folder, "03.avi"),     CopyAs(PcmWav(), folder, "04.wav"),
        CopyAs(MkvOddSize(), folder, "05.mkv"),      TextFile("06-broken.avi", "this is not a video"),
        CopyAs(VideoOnlyMpeg(), folder, "07.mpg"),   CopyAs(RawH264NoDuration(), folder, "08.h264"),
        CopyAs(Mp4H264Aac(), folder, "09.mp4"),      CopyAs(AudioOnlyMp3(), folder, "10.mp3"),
        CopyAs(AviMpeg4Mp2(), folder, "11.avi"),     CopyAs(PcmWav(), folder, "12.wav")};
    // Index 5 is "06-broken.avi", the only name expected to fail.
    const size_t broken = 5;
    QStringList expected;
    for (size_t i = 0; i < names.size(); ++i)
        if (i != broken)
            expected << ToQ(names[i]);

    // Two workers come first, then one, with the list cleared in between, so the order must hold
    // either way.
    for (const unsigned workers : {2u, 1u})
    {
        SCOPED_TRACE(workers);
        m_list->Clear();
        m_logLines.clear();
        m_list->SetProbeWorkerCount(workers);
        // Rejecting the failure dialog lets the add finish.
        TDialogAnswerer answerer([](QDialog* dialog) { dialog->reject(); });
        m_list->AddFiles(names);

        EXPECT_EQ(FullNames(), expected);
        EXPECT_EQ(answerer.Answered(), 1);
        ASSERT_EQ(GlobalVars().FailedFiles.size(), 1u);
        EXPECT_EQ(m_logLines, QStringList{u"File load error: " + ToQ(GlobalVars().FailedFiles[0])});
        // Each row carries its own file's kind of lines and picture.
        for (int row = 0; row < m_list->RowCount(); ++row)
        {
            // Audio rows are told apart by extension, since the copies of mp3 and wav sources are
            // the audio files of this set.
            const bool audio = Cell(row, icFileFullName).endsWith(u".mp3") || Cell(row, icFileFullName).endsWith(u".wav");
            EXPECT_EQ(Cell(row, icDimension).startsWith(u"Audio Encoder: "), audio) << row;
            EXPECT_EQ(Thumbnail(row) == AudioIcon(), audio) << row;
            EXPECT_FALSE(Thumbnail(row).isNull()) << row;
        }
    }
}

TEST_F(InputList, DroppedNamesKeepOnlyFilesWithSupportedExtensions)
{
    const std::string folder = FixtureFolder() + "dropped";
    const std::string upper = CopyAs(AviMpeg4Mp2(), folder, "LOUD.AVI");
    const std::string mpeg = CopyAs(VideoOnlyMpeg(), folder, "movie.mpeg");
    const std::string text = CopyAs(AviMpeg4Mp2(), folder, "notes.txt");
    const std::string directory = folder + "/album.avi";
    QDir().mkpath(ToQ(directory));

    TDialogAnswerer none(QMessageBox::Ok);
    // Only "LOUD.AVI" is kept. The folder named like a video, the text file, the ".mpeg" name and
    // the empty name are all refused, and no dialog appears.
    m_list->AddDroppedFiles({directory, text, upper, mpeg, ""});
    EXPECT_EQ(FullNames(), QStringList{ToQ(upper)});
    EXPECT_EQ(none.Answered(), 0);
    // A drop made only of refused names adds nothing.
    m_list->AddDroppedFiles({directory, text});
    EXPECT_EQ(m_list->RowCount(), 1);
}

TEST_F(InputList, DroppedFilesInTodaysContainersAreProbedAndAdded)
{
    const std::vector<TMediaSpec> specs = TodaysContainers();
    std::vector<std::string> dropped;
    for (const TMediaSpec& desc : specs)
        dropped.push_back(Generate(desc));

    TDialogAnswerer none(QMessageBox::Ok);
    m_list->AddDroppedFiles(dropped);
    EXPECT_EQ(none.Answered(), 0);
    ASSERT_EQ(m_list->RowCount(), static_cast<int>(specs.size()));
    for (int row = 0; row < m_list->RowCount(); ++row)
    {
        EXPECT_EQ(Cell(row, icFileFullName), ToQ(dropped[row]));
        // A real duration other than "0" shows the container was probed, not just listed.
        EXPECT_NE(Cell(row, icRealDuration), u"0") << specs[row].Name;
    }
}

TEST_F(InputList, OpenDialogOffersTheFourFiltersAndRemembersTheChosenFolder)
{
    const std::string picked = FixtureFolder() + "picked";
    const std::string first = CopyAs(AudioOnlyMp3(), picked, "b.mp3");
    const std::string second = CopyAs(AviMpeg4Mp2(), picked, "a.avi");
    GlobalVars().LastOpenDir = FixtureFolder();

    QStringList filters;
    QString startFolder;
    TDialogAnswerer answerer([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        filters = files->nameFilters();
        startFolder = files->directory().absolutePath();
        files->setDirectory(ToQ(picked));
        // "fileNameEdit" is the line edit of Qt's own file dialog. Two quoted names select both
        // files, in the typed order.
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"b.mp3\" \"a.avi\""));
        static_cast<QDialog*>(files)->accept(); // QFileDialog::accept checks the typed names
    });
    m_list->ExecuteAddDialog();

    ASSERT_EQ(answerer.Answered(), 1);
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters[0].startsWith(u"All Supported Formats (*.AVI *.AVM *.ASF ")) << filters[0].toStdString();
    EXPECT_TRUE(filters[0].endsWith(u" *.AC3 *.DTS *.OPUS *.OGA *.AIF *.AIFF)"));
    EXPECT_TRUE(filters[1].startsWith(u"All Video Formats (all types) (*.AVI ")) << filters[1].toStdString();
    EXPECT_TRUE(filters[1].contains(u" *.MPEG "));
    EXPECT_TRUE(filters[2].startsWith(u"All Audio Formats (all types) (*.MP3 "));
    EXPECT_EQ(filters[3], u"All Files (*.*)");
    // The dialog opens in LastOpenDir, and after acceptance LastOpenDir becomes the folder the
    // files came from.
    EXPECT_EQ(startFolder, QDir(ToQ(FixtureFolder())).absolutePath());
    EXPECT_EQ(FullNames(), (QStringList{ToQ(first), ToQ(second)}));
    EXPECT_EQ(GlobalVars().LastOpenDir, QDir(ToQ(picked)).absolutePath().toStdString());

    // Cancelled: nothing added, the folder stays.
    TDialogAnswerer cancel([](QDialog* dialog) { dialog->reject(); });
    // On cancel no rows are added and LastOpenDir keeps the picked folder.
    m_list->ExecuteAddDialog();
    EXPECT_EQ(cancel.Answered(), 1);
    EXPECT_EQ(m_list->RowCount(), 2);
}

TEST_F(InputList, RowCommandsAndMouseDraggingReorderTheRows)
{
    // Rows go straight into the model without probing, so the paths need not exist.
    for (const char* name : {"/media/one.avi", "/media/two.avi", "/media/three.avi"})
    {
        TInputFileModel::TRow row;
        row.Cells[icFileFullName] = QString::fromUtf8(name);
        row.Cells[icFileMinName] = QString::fromUtf8(name);
        m_list->Model()->AppendRow(row);
    }
    ShowWindow();
    const auto order = [this] { return FullNames().join(u',').remove(QStringLiteral("/media/")); };

    // The edges do nothing; moving keeps the row selected.
    m_list->SelectRow(0);
    m_list->MoveSelected(-1);
    EXPECT_EQ(order(), u"one.avi,two.avi,three.avi");
    m_list->MoveSelected(1);
    EXPECT_EQ(order(), u"two.avi,one.avi,three.avi");
    EXPECT_EQ(m_list->SelectedRow(), 1);
    m_list->SelectRow(2);
    m_list->MoveSelected(1);
    EXPECT_EQ(order(), u"two.avi,one.avi,three.avi");
    m_list->MoveSelected(-1);
    EXPECT_EQ(order(), u"two.avi,three.avi,one.avi");
    EXPECT_EQ(m_list->SelectedRow(), 1);

    // Dragging the first slide below the last one, then the last one back to the top.
    QWidget* viewport = m_list->viewport();
    // The centre of a row's picture cell is where the drags start and end.
    const auto centre = [this](int row) {
        return m_list->visualRect(m_list->Model()->index(row, icMainImage)).center();
    };
    // Row 0 ("two") is dropped 30 px below the last row's centre, giving "three,one,two" with it
    // selected at row 2.
    SendMouse(viewport, QEvent::MouseButtonPress, centre(0), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, centre(1), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, centre(2) + QPoint(0, 30), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, centre(2) + QPoint(0, 30), Qt::NoButton);
    EXPECT_EQ(order(), u"three.avi,one.avi,two.avi");
    EXPECT_EQ(m_list->SelectedRow(), 2);
    // Dropping 30 px above the first row's centre moves the last row to the top.
    SendMouse(viewport, QEvent::MouseButtonPress, centre(2), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, centre(0) - QPoint(0, 30), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, centre(0) - QPoint(0, 30), Qt::NoButton);
    EXPECT_EQ(order(), u"two.avi,three.avi,one.avi");
    EXPECT_EQ(m_list->SelectedRow(), 0);
    // A drop onto its own place changes nothing.
    SendMouse(viewport, QEvent::MouseButtonPress, centre(1), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, centre(1) + QPoint(0, 20), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, centre(1) + QPoint(0, 20), Qt::NoButton);
    EXPECT_EQ(order(), u"two.avi,three.avi,one.avi");

    // Double click plays the row's file.
    TUrlCatcher catcher;
    // Row 1 now holds "three.avi", so its local file URL is the one expected to open.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(catcher.Opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/three.avi"))});

    // Deleting the last row selects the new last row.
    m_list->SelectRow(2);
    m_list->DeleteSelected();
    EXPECT_EQ(order(), u"two.avi,three.avi");
    EXPECT_EQ(m_list->SelectedRow(), 1);
    m_list->Clear();
    EXPECT_EQ(m_list->RowCount(), 0);
    // With the list cleared and no selection, deletion leaves SelectedRow at -1.
    m_list->DeleteSelected(); // nothing selected: nothing happens
    EXPECT_EQ(m_list->SelectedRow(), -1);
}

TEST_F(InputList, HundredFilesKeepTheWindowPaintingUnderTheBusyCursor)
{
    const std::vector<std::string> names = HundredClips();
    const std::string mp3 = AudioOnlyMp3();
    ShowWindow();

    struct
    {
        int ticks = 0;
        int busyCursor = 0;
        int partialRows = 0;
        int paints = 0;
        bool joined = false;
    } seen;
    QTimer probe;
    // A zero-interval timer fires whenever the event loop runs. Ticks during the add show that the
    // add keeps serving events. Each tick checks the busy cursor and partial rows, and the first
    // tick hands over one more file.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!m_list->Adding())
            return;
        ++seen.ticks;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (WaitDepth() > 0 && cursor && cursor->shape() == Qt::WaitCursor)
            ++seen.busyCursor;
        if (m_list->RowCount() > 0 && m_list->RowCount() < 100)
            ++seen.partialRows;
        if (!seen.joined)
        {
            // Handed over while the add runs (as a finished download would be): joins it.
            seen.joined = true;
            m_list->AddFiles({mp3});
        }
    });
    class TPaintCounter : public QObject
    {
    public:
        TPaintCounter(TInputFileList* list, int& paints) : m_list(list), m_paints(paints) {}
        // Returning false lets every paint go on; paints are counted only while an add runs.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && m_list->Adding())
                ++m_paints;
            return false;
        }

    private:
        TInputFileList* m_list;
        int& m_paints;
    } paintCounter(m_list, seen.paints);
    m_list->viewport()->installEventFilter(&paintCounter);
    probe.start(0);
    m_list->AddFiles(names);
    probe.stop();
    m_list->viewport()->removeEventFilter(&paintCounter);

    // 100 clips plus the mp3 joined during the add, which lands last, after the clips in their
    // given order.
    ASSERT_EQ(m_list->RowCount(), 101);
    EXPECT_EQ(Cell(100, icFileFullName), ToQ(mp3));
    EXPECT_EQ(Cell(99, icFileFullName), ToQ(names.back()));
    EXPECT_GT(seen.ticks, 0);
    // The busy cursor was set on every tick of the add, and after it both the override cursor and
    // the wait depth are gone.
    EXPECT_EQ(seen.busyCursor, seen.ticks);
    EXPECT_GT(seen.partialRows, 0);
    EXPECT_GT(seen.paints, 0);
    EXPECT_EQ(WaitDepth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(m_list->Adding());
}

TEST_F(InputList, StopAddingSkipsTheFilesNotProbedYet)
{
    const std::vector<std::string> names = HundredClips();
    const std::string mp3 = AudioOnlyMp3();
    m_list->SetProbeWorkerCount(2);
    // ThreadSanitizer starts its own helper thread with the process's first thread: not the add's.
    std::thread([] {}).join();
    const QStringList threadsBefore = Threads();
    QTimer stopper;
    // Once three rows exist, one more file is handed over and the add is stopped; the stop must
    // drop the handed-over file too.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (m_list->RowCount() < 3)
            return;
        m_list->AddFiles({mp3}); // handed over, then the window closes: dropped as well
        m_list->StopAdding();
    });
    stopper.start(0);
    TDialogAnswerer none(QMessageBox::Ok);
    m_list->AddFiles(names);
    stopper.stop();
    EXPECT_GE(m_list->RowCount(), 3);
    EXPECT_LT(m_list->RowCount(), 100);
    EXPECT_FALSE(FullNames().contains(ToQ(mp3)));
    // The files probed before the stop, in order, and no worker left.
    QStringList prefix;
    for (size_t i = 0; i < static_cast<size_t>(m_list->RowCount()); ++i)
        prefix << ToQ(names[i]);
    // Rows kept after the stop are exactly a prefix of the given names.
    EXPECT_EQ(FullNames(), prefix);
    // The same thread names as before the add show that every worker has ended.
    EXPECT_EQ(Threads(), threadsBefore);
    EXPECT_EQ(none.Answered(), 0);
    EXPECT_FALSE(m_list->Adding());
    EXPECT_EQ(WaitDepth(), 0);
}

TEST_F(InputList, GridDestroyedWhileAddingEndsTheAddSafely)
{
    const std::vector<std::string> names = HundredClips();
    QTimer destroyer;
    // The list is deleted from inside the add's event processing. m_list is set to null so later
    // ticks do nothing and the test can check it.
    QObject::connect(&destroyer, &QTimer::timeout, [&] {
        if (m_list && m_list->RowCount() >= 2)
        {
            delete m_list;
            m_list = nullptr;
        }
    });
    destroyer.start(0);
    TDialogAnswerer none(QMessageBox::Ok);
    m_list->AddFiles(names);
    destroyer.stop();
    EXPECT_EQ(m_list, nullptr);
    EXPECT_EQ(none.Answered(), 0);
    EXPECT_EQ(WaitDepth(), 0);
}

TEST_F(InputList, EscapeCancelsARunningAddWhileClicksWait)
{
    const std::vector<std::string> names = HundredClips();
    m_list->SetProbeWorkerCount(2);
    auto* clear = new QPushButton(QStringLiteral("Clear"), m_window.get());
    m_window->layout()->addWidget(clear);
    // Clicking this button would clear the list. It is clicked during the add and must not take
    // effect then.
    QObject::connect(clear, &QPushButton::clicked, m_list, &TInputFileList::Clear);
    // A delay of 0 shows the progress label at once, so the first tick can read it.
    m_list->SetAddProgressDelay(0);
    const auto* progress = m_list->findChild<QLabel*>(QStringLiteral("addProgress"));
    ASSERT_NE(progress, nullptr);
    ShowWindow();
    QTimer user;
    QString shown;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (m_list->RowCount() < 3)
            return;
        // The timer is stopped first, so the click and Escape are sent only once.
        user.stop();
        shown = progress->isVisible() ? progress->text() : QString();
        QTest::mouseClick(clear, Qt::LeftButton);
        QTest::keyClick(m_list, Qt::Key_Escape);
    });
    user.start(0);
    TDialogAnswerer none(QMessageBox::Ok);
    m_list->AddFiles(names);
    // The add said how far it was and how to stop it, and says nothing once it has ended.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Adding files: \\d+ of 100\\. Esc stops\\.$")).match(shown).hasMatch())
        << shown.toStdString();
    EXPECT_FALSE(progress->isVisible());
    // Rows remain after the stop, so the click made during the add did not clear them.
    EXPECT_GE(m_list->RowCount(), 3);
    EXPECT_LT(m_list->RowCount(), 100);
    QStringList prefix;
    for (size_t i = 0; i < static_cast<size_t>(m_list->RowCount()); ++i)
        prefix << ToQ(names[i]);
    EXPECT_EQ(FullNames(), prefix);
    EXPECT_FALSE(m_list->Adding());
    // Once the add has ended the window takes clicks again.
    QTest::mouseClick(clear, Qt::LeftButton);
    // After the add, the same click clears the list.
    EXPECT_EQ(m_list->RowCount(), 0);
}
