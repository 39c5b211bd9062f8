// Whole download runs against a double of the video service on loopback: resolution, quality
// order and fallback, resuming, cancelling, naming, and hostile answers.
#include "DownloadRun.h"
#include "PageResolver.h"
#include "Quality.h"
#include "VideoServiceDouble.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
using TBehaviour = TServiceStream::TBehaviour;


// Reads a whole file as raw bytes. A file that cannot be read gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test gets a video service double on loopback, a temporary output folder, at most one run at
// a time, and a history of status and quality texts.
class DownloadRunTest : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = m_dir.path().toStdString() + "/"; }

    TDownloadRun& MakeRun()
    {
        TDownloadRunSetup setup;
        // The run builds its page resolvers through this factory. Each resolver targets the
        // double's host with a 1500 ms timeout.
        setup.MakeResolver = [this] { return std::make_unique<TPageResolver>(m_service.Host(), 1500); };
        setup.ReceiveTimeoutMs = 1500;
        setup.InhibitSleep = false;
        m_run = std::make_unique<TDownloadRun>(std::move(setup));
        // Only changes are recorded: a text is appended when it differs from the last entry, so A,
        // B, A stays three entries. The first speed that is not the "..." placeholder is also
        // kept.
        QObject::connect(m_run.get(), &TDownloadRun::StatusChanged, [this] {
            const TDownloadStatus& status = m_run->Status();
            if (m_statuses.empty() || m_statuses.back() != status.Status)
                m_statuses.push_back(status.Status);
            if (m_qualities.empty() || m_qualities.back() != status.Quality)
                m_qualities.push_back(status.Quality);
            if (m_firstSpeed.empty() && status.Speed != "...")
                m_firstSpeed = status.Speed;
        });
        return *m_run;
    }

    // Runs the links to the end; `during` is called on every status change.
    void Run(const std::vector<std::string>& links, bool prefer = true,
             std::vector<uint8_t> order = {DefaultQualityOrder.begin(), DefaultQualityOrder.end()},
             const std::function<void()>& during = {})
    {
        // A run made earlier by MakeRun is reused. This lets a test attach its own handlers before
        // the run starts.
        TDownloadRun& run = m_run ? *m_run : MakeRun();
        QEventLoop loop;
        bool finished = false;
        // The 60 s timer at 308 also quits the loop, so only `finished` tells a real end from a
        // timeout.
        QObject::connect(&run, &TDownloadRun::RunFinished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QMetaObject::Connection watch;
        // The loop is the context object, so the `during` connection is removed when the loop is
        // destroyed. It therefore cannot fire in a later Run.
        if (during)
            watch = QObject::connect(&run, &TDownloadRun::StatusChanged, &loop, during);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // The run starts only after every connection exists, so no early signal is lost.
        run.StartDownloadRun(links, {m_folder, prefer, std::move(order)});
        loop.exec();
        ASSERT_TRUE(finished) << "the run did not end";
    }

    // Only files are listed, sorted by name, so comparisons see a fixed order. A leftover .part
    // file would show up here too.
    std::vector<std::string> Saved() const
    {
        std::vector<std::string> names;
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files, QDir::Name))
            names.push_back(name.toStdString());
        return names;
    }

    // Both helpers search the whole recorded history, so a text counts if it appeared at any
    // point.
    bool SawStatus(const std::string& text) const
    {
        return std::find(m_statuses.begin(), m_statuses.end(), text) != m_statuses.end();
    }
    bool SawQuality(const std::string& text) const
    {
        return std::find(m_qualities.begin(), m_qualities.end(), text) != m_qualities.end();
    }

    TVideoServiceDouble m_service;
    QTemporaryDir m_dir;
    std::string m_folder;
    std::unique_ptr<TDownloadRun> m_run;
    std::vector<std::string> m_statuses;
    std::vector<std::string> m_qualities;
    std::string m_firstSpeed;
};

// The second page answers 404. The run must go on to the third link and count it.
TEST_F(DownloadRunTest, ThreeLinksWithTheSecondFailing)
{
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "First", {PatternStream(18, 300000)}));
    TServiceVideo missing = ServiceVideo("bbbbbbbbbbb", "Second", {PatternStream(18)});
    missing.PageStatus = 404;
    m_service.AddVideo(missing);
    m_service.AddVideo(ServiceVideo("ccccccccccc", "Third", {PatternStream(18)}));

    Run({m_service.WatchLink("aaaaaaaaaaa"), m_service.WatchLink("bbbbbbbbbbb"), m_service.WatchLink("ccccccccccc")});

    EXPECT_EQ(m_run->DownloadTotal(), 3);
    EXPECT_EQ(m_run->DownloadSucceeded(), 2);
    EXPECT_EQ(Saved(), (std::vector<std::string>{"First.mp4", "Third.mp4"}));
    EXPECT_EQ(m_run->DownloadedFiles(), (std::vector<std::string>{m_folder + "First.mp4", m_folder + "Third.mp4"}));
    EXPECT_EQ(ReadFile(m_folder + "First.mp4"), TVideoServiceDouble::Body(PatternStream(18, 300000)));
    const TDownloadRow& failed = m_run->Rows()[1];
    EXPECT_EQ(failed.Status, "Failed.");
    EXPECT_EQ(failed.FailReason, "The video page answered HTTP 404");
    EXPECT_EQ(m_run->Rows()[0].Status, "Finish.");
    // 300000 bytes / 1048576 = 0.286, shown as "0.29MB". This means sizes are in units of 1024²
    // with two decimals.
    EXPECT_EQ(m_run->Rows()[0].Size, "0.29MB");
    EXPECT_EQ(m_run->Rows()[0].Progress, "100%");
    // The row's URL is the double's get_video_info address for that id, not the watch link.
    EXPECT_EQ(m_run->Rows()[2].URL, "http://" + m_service.Host() + "/get_video_info?video_id=ccccccccccc&");
    EXPECT_TRUE(SawStatus("Getting YouTube URLs, please wait..."));
    EXPECT_TRUE(SawStatus("Analyzing finished, ready to download..."));
    EXPECT_EQ(m_firstSpeed, "0.00 KB/s") << "no time elapsed yet: nothing to divide by";
}

// Both itags 34 and 18 are offered, but 18 comes earlier in the default order. The first attempt
// succeeds with a single stream request.
TEST_F(DownloadRunTest, PreferredOrderTakesTheFirstOfferedQuality)
{
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "Clip", {PatternStream(34), PatternStream(18)}));
    Run({m_service.WatchLink("aaaaaaaaaaa")});
    EXPECT_EQ(Saved(), std::vector<std::string>{"Clip.mp4"});
    EXPECT_EQ(m_run->DownloadAttempt(), 1);
    EXPECT_EQ(m_service.RequestCount("/stream/"), 1);
    EXPECT_EQ(m_run->Status().Quality, "[HQ18] - (MP4(H.264), 640 x 360, Stereo 44KHz AAC)");
}

// Only itag 5 is offered, so with preferences every quality in the order is missing. Only the page
// is fetched, with no stream request. The last transition names [HQ37], and that one's failure
// ends the row.
TEST_F(DownloadRunTest, OnlyTheDefaultStreamWithPreferencesTriesAllEightAndFails)
{
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "Clip", {PatternStream(5)}));
    Run({m_service.WatchLink("aaaaaaaaaaa")});
    EXPECT_EQ(m_run->DownloadSucceeded(), 0);
    EXPECT_EQ(m_run->Rows()[0].Status, "Failed.");
    EXPECT_EQ(m_qualities.back(), "[HQ34] failed, try next: [HQ37]");
    EXPECT_TRUE(SawQuality("[HQ18] failed, try next: [HQ35]"));
    EXPECT_EQ(m_service.RequestCount("/stream/"), 0);
    EXPECT_TRUE(Saved().empty());
}

// Without preferences, the default stream is taken even though 18 is offered. The "&amp;" in the
// title becomes "&". The second save of the same title gets "(1)". "(1).flv" sorts first because
// '(' precedes '.'.
TEST_F(DownloadRunTest, WithoutPreferencesTheDefaultStreamIsSavedAsFlvAndAgainUnderANewName)
{
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "Tom &amp; Jerry", {PatternStream(18), PatternStream(5)}));
    Run({m_service.WatchLink("aaaaaaaaaaa"), m_service.WatchLink("aaaaaaaaaaa")}, false);
    EXPECT_EQ(Saved(), (std::vector<std::string>{"Tom & Jerry(1).flv", "Tom & Jerry.flv"}));
    EXPECT_EQ(m_run->Rows()[0].Name, "Tom & Jerry");
    EXPECT_EQ(m_run->Status().Quality, DefaultQualityDescription);
    EXPECT_EQ(m_service.RequestCount("/stream/aaaaaaaaaaa/18"), 0);
}

TEST_F(DownloadRunTest, FailedStreamsFallBackToTheNextQuality)
{
    // Four fallbacks are chained in default order: 18 answers 404, 35 stalls after 1000 bytes, 22
    // drops after 5000 bytes, and 6 is served intact.
    TServiceStream notFound = PatternStream(18);
    notFound.Behaviour = TBehaviour::NotFound;
    TServiceStream stalled = PatternStream(35);
    stalled.Behaviour = TBehaviour::Stall;
    stalled.StallAfter = 1000;
    TServiceStream dropped = PatternStream(22);
    dropped.Behaviour = TBehaviour::Drop;
    dropped.DropAfter = 5000;
    dropped.DropTimes = 4; // one more than the resumes allowed
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "Clip", {notFound, stalled, dropped, PatternStream(6)}));

    Run({m_service.WatchLink("aaaaaaaaaaa")});

    EXPECT_EQ(Saved(), std::vector<std::string>{"Clip.flv"}) << "[HQ6] is fourth in the default order";
    EXPECT_TRUE(SawQuality("[HQ18] failed, try next: [HQ35]"));
    EXPECT_TRUE(SawQuality("[HQ35] failed, try next: [HQ22]"));
    EXPECT_TRUE(SawQuality("[HQ22] failed, try next: [HQ6]"));
    // The four requests are the first one plus three resumes. The fourth drop then fails [HQ22].
    EXPECT_EQ(m_service.RequestCount("/stream/aaaaaaaaaaa/22"), 4);
}

TEST_F(DownloadRunTest, DroppedConnectionsResumeOrStartOverOnce)
{
    const struct
    {
        bool RangeSupport;
        int DropTimes;
        int Requests;
        bool Saved;
    } cases[] = {
        {true, 3, 4, true},   // three resumes from the bytes on disk
        {false, 1, 2, true},  // the server ignores Range: the stream starts over once
        {false, 2, 2, false}, // and when it drops again the attempt fails
    };
    // Each case builds its own service, folder and run. m_run is replaced, so Run uses the new one
    // instead of calling MakeRun.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "range " << c.RangeSupport << ", drops " << c.DropTimes);
        TVideoServiceDouble service;
        TServiceStream stream = PatternStream(18, 300000);
        stream.Behaviour = TBehaviour::Drop;
        stream.DropAfter = 70000;
        stream.DropTimes = c.DropTimes;
        stream.RangeSupport = c.RangeSupport;
        service.AddVideo(ServiceVideo("aaaaaaaaaaa", "Clip", {stream}));
        QTemporaryDir dir;
        // Run saves into m_folder, so it is repointed at this case's folder. Saved() still reads
        // m_dir, so files are checked through `dir` below.
        m_folder = dir.path().toStdString() + "/";
        m_statuses.clear();
        TDownloadRunSetup setup;
        setup.MakeResolver = [&service] { return std::make_unique<TPageResolver>(service.Host(), 1500); };
        setup.InhibitSleep = false;
        m_run = std::make_unique<TDownloadRun>(std::move(setup));
        // Unlike MakeRun's handler, this one records every status, repeats included, and tracks no
        // quality or speed.
        QObject::connect(m_run.get(), &TDownloadRun::StatusChanged, [this] { m_statuses.push_back(m_run->Status().Status); });
        Run({service.WatchLink("aaaaaaaaaaa")}, true, {1});

        // With Range, 3 drops give 4 requests, each resuming. Without Range, one drop gives one
        // restart (2 requests). A second drop fails the attempt and leaves no file.
        EXPECT_EQ(service.RequestCount("/stream/"), c.Requests);
        EXPECT_TRUE(SawStatus("Connection lost, resuming..."));
        EXPECT_EQ(m_run->DownloadSucceeded(), c.Saved ? 1 : 0);
        // The files are listed first so that a failing case can print whatever was left behind.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        if (c.Saved)
            EXPECT_EQ(ReadFile(m_folder + "Clip.mp4"), TVideoServiceDouble::Body(stream));
        else
            EXPECT_TRUE(files.isEmpty()) << files.join(u',').toStdString();
        const std::vector<TLoopbackRequest> requests = service.Requests();
        if (c.RangeSupport)
            EXPECT_EQ(requests.back().Header("Range"), "bytes=" + std::to_string(3 * 70000) + "-");
    }
}

TEST_F(DownloadRunTest, CancelDuringTheSecondOfFiveKeepsNoPartialFile)
{
    // 4000000 bytes at 200000 B/s take about 20 s. That leaves time to cancel mid-body.
    TServiceStream slow = PatternStream(18, 4000000);
    slow.BytesPerSecond = 200000;
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "One", {PatternStream(18)}));
    m_service.AddVideo(ServiceVideo("bbbbbbbbbbb", "Two", {slow}));
    std::vector<std::string> links = {m_service.WatchLink("aaaaaaaaaaa"), m_service.WatchLink("bbbbbbbbbbb")};
    for (int i = 0; i < 3; ++i)
        links.push_back(m_service.WatchLink("aaaaaaaaaaa"));
    MakeRun();
    bool sawPart = false;
    Run(links, true, {DefaultQualityOrder.begin(), DefaultQualityOrder.end()}, [&] {
        // The cancel fires once the second link (index 1) is downloading and past 2%, which is
        // over 80000 bytes. Just before cancelling, exactly one .part file must exist.
        if (m_run->DownloadIndex() == 1 && m_run->Status().Status == "Downloading..." && m_run->Status().Percent > 2)
        {
            sawPart = QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).size() == 1;
            m_run->Cancel();
        }
    });
    EXPECT_TRUE(sawPart) << "the body was not written as it arrived";
    // The total stays 5, but nothing after the cancelled link is saved. Only the first link's file
    // remains, and the .part file is gone.
    EXPECT_EQ(m_run->DownloadTotal(), 5);
    EXPECT_EQ(m_run->DownloadSucceeded(), 1);
    EXPECT_EQ(Saved(), std::vector<std::string>{"One.mp4"});
}

// An empty title falls back to the video id. A 300-character title is cut to 236 characters, so
// with ".mp4" the name is 240 characters long.
TEST_F(DownloadRunTest, NamesFromTitlesThatAreMissingOrTooLong)
{
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "", {PatternStream(18)}));
    m_service.AddVideo(ServiceVideo("bbbbbbbbbbb", std::string(300, 'x'), {PatternStream(18)}));
    Run({m_service.WatchLink("aaaaaaaaaaa"), m_service.WatchLink("bbbbbbbbbbb")});
    EXPECT_EQ(Saved(), (std::vector<std::string>{"aaaaaaaaaaa.mp4", std::string(236, 'x') + ".mp4"}));
    EXPECT_EQ(m_run->Rows()[0].Name, m_service.WatchLink("aaaaaaaaaaa")) << "an untitled row keeps its link";
}

TEST_F(DownloadRunTest, HostileOrOversizedAnswersFailOnlyTheirVideo)
{
    // The first answer is one byte past MaxAnswerBytes. The second decodes to an empty url and an
    // itag of "%2". The third page has no video id. The fourth is ordinary and must still be
    // saved.
    TServiceVideo huge = ServiceVideo("aaaaaaaaaaa", "Huge", {});
    huge.InfoAnswer = "url_encoded_fmt_stream_map=" + std::string(TPageResolver::MaxAnswerBytes + 1, 'u');
    TServiceVideo hostile = ServiceVideo("bbbbbbbbbbb", "Hostile", {});
    hostile.InfoAnswer = "url_encoded_fmt_stream_map=url%3D%26itag%3D%252";
    TServiceVideo noId = ServiceVideo("ccccccccccc", "No id", {PatternStream(18)});
    noId.WithVideoId = false;
    m_service.AddVideo(huge);
    m_service.AddVideo(hostile);
    m_service.AddVideo(noId);
    m_service.AddVideo(ServiceVideo("ddddddddddd", "Fine", {PatternStream(18)}));

    Run({m_service.WatchLink("aaaaaaaaaaa"), m_service.WatchLink("bbbbbbbbbbb"), m_service.WatchLink("ccccccccccc"),
         m_service.WatchLink("ddddddddddd")});

    EXPECT_EQ(m_run->DownloadSucceeded(), 1);
    EXPECT_EQ(Saved(), std::vector<std::string>{"Fine.mp4"});
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(m_run->Rows()[static_cast<size_t>(row)].Status, "Failed.") << row;
}

TEST_F(DownloadRunTest, ClosingMidDownloadLeavesNothingAndReportsNothing)
{
    TServiceStream slow = PatternStream(18, 4000000);
    slow.BytesPerSecond = 200000;
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "Slow", {slow}));
    TDownloadRun& run = MakeRun();
    bool finished = false;
    // This handler has no context object, so it outlives the local loop and would still see a late
    // RunFinished.
    QObject::connect(&run, &TDownloadRun::RunFinished, [&] { finished = true; });
    QEventLoop loop;
    // The loop quits once the download passes 2%; the 30 s timer is the fallback.
    QObject::connect(&run, &TDownloadRun::StatusChanged, &loop, [&] {
        if (run.Status().Percent > 2)
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    run.StartDownloadRun({m_service.WatchLink("aaaaaaaaaaa")}, {m_folder, true, {1}});
    loop.exec();
    // This confirms that the loop ended through progress rather than the timer.
    ASSERT_GT(run.Status().Percent, 2);
    run.Close();
    // Queued events are delivered so that a RunFinished posted by Close would be caught. Close
    // must emit none, stop the run and leave no file, not even a .part.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(Saved().empty());
}
} // namespace
