// The link extractor as resolver: a stand-in program of the test prints answers shaped as the
// extractor prints them, with addresses on the service double; the run downloads from them.
#include "DownloadRun.h"
#include "MediaFixtures.h"
#include "ExtractorResolver.h"
#include "ResolverChoice.h"
#include "VideoServiceDouble.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
// QProcess starts the stand-in extractor with a clone that shares memory, which the sanitizer
// takes for a fork of a threaded process; the joins run FFmpeg's own (uninstrumented) threads.
extern "C" const char* __tsan_default_options()
{
    // Lets the test keep running after QProcess starts the extractor script, instead of the
    // sanitizer stopping the process at what it takes for a fork.
    return "die_after_fork=0";
}
extern "C" const char* __tsan_default_suppressions()
{
    // One pattern per line: races reported inside these three FFmpeg libraries are not counted
    // against the test.
    return "race:libavcodec.so\nrace:libavutil.so\nrace:libavformat.so\n";
}
#endif

namespace
{
// Each test gets its own temporary folder. It holds the extractor script, the `args` record the
// script writes, the answer files and the `out` download folder. The answers point at addresses on
// m_service. Run leaves the finished run in m_run, so the test can check its rows, counters and
// the lines gathered in m_log afterwards.
class ExtractorResolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ends with a slash because the tests append file names straight onto it, as in m_folder +
        // "Pair.mp4".
        m_folder = m_dir.path().toStdString() + "/out/";
        QDir().mkpath(QString::fromStdString(m_folder));
    }

    // A stand-in extractor: records its arguments, then runs `body` (shell).
    std::string StandIn(const std::string& body)
    {
        // The script always has this one path, so each call replaces the previous script; tests
        // that loop over cases rewrite it for every case.
        const std::string path = m_dir.path().toStdString() + "/extractor";
        // The script first writes each argument on its own line into `args`, then runs the body.
        // Because of that order, `args` exists even when the body fails or is killed, and a test
        // can compare the exact command line the resolver used.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_dir.path().toStdString() << "/args'\n"
                            << body << "\n";
        // Owner read, write and execute are set explicitly; without the execute bit QProcess could
        // not start the file as a program.
        QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Writes the JSON to one fixed path and returns that path, so a later call replaces the
    // earlier answer.
    std::string AnswerFile(const std::string& json)
    {
        const std::string path = m_dir.path().toStdString() + "/answer.json";
        std::ofstream(path) << json;
        return path;
    }

    // Holds three formats, and only the last is downloadable. The first has protocol mhtml with no
    // video or audio codec, and the second is an m3u8_native (HLS) format. Both point at port 1,
    // so the test would fail if either were used. The title's quotes become underscores in the
    // saved file name ("Tom & Jerry _live_.mp4"). Format 18 has a null filesize and a
    // filesize_approx of 40000. Its headers include a name with an escaped line break.
    std::string Answer(const std::string& streamUrl) const
    {
        return R"({"id": "aBcDeFgHiJk", "title": "Tom & Jerry \"live\"", "duration": 2, "formats": [
            {"format_id": "sb0", "ext": "mhtml", "protocol": "mhtml", "vcodec": "none", "acodec": "none",
             "url": "http://127.0.0.1:1/sb"},
            {"format_id": "95", "ext": "mp4", "protocol": "m3u8_native", "url": "http://127.0.0.1:1/hls"},
            {"format_id": "18", "ext": "mp4", "protocol": "http", "vcodec": "avc1.42001E",
             "acodec": "mp4a.40.2", "width": 640, "height": 360, "filesize": null, "filesize_approx": 40000,
             "url": ")" + streamUrl + R"(", "http_headers": {"User-Agent": "StandIn/1.0", "Accept": "*/*",
             "Bad\nName": "x"}}]})";
    }

    // Runs one link to the end with the extractor at `program`.
    void Run(const std::string& program, const std::function<void(TDownloadRun&)>& during = {}, int timeoutMs = 20000)
    {
        // InhibitSleep is turned off for every run these tests start.
        TDownloadRunSetup setup;
        setup.InhibitSleep = false;
        // The run builds its resolver through this factory. Program and timeout are captured by
        // value, so the lambda stays valid after Run returns.
        setup.MakeResolver = [program, timeoutMs] {
            TResolverSettings settings;
            settings.Kind = TResolverKind::rkExtractor;
            settings.ExtractorPath = program;
            // Twenty seconds by default. The bad-answer test passes 1500 ms and expects the reason
            // to read "within 1 s".
            settings.ExtractorTimeoutMs = timeoutMs;
            return MakeResolver(settings);
        };
        // Keeps every log line so a test can look for one, such as the count of resolved streams.
        setup.LogLine = [this](const std::string& line) { m_log.push_back(line); };
        m_run = std::make_unique<TDownloadRun>(std::move(setup));
        // A nested event loop lets the run's signals and the extractor process make progress while
        // the test waits; RunFinished ends it.
        QEventLoop loop;
        QObject::connect(m_run.get(), &TDownloadRun::RunFinished, &loop, &QEventLoop::quit);
        if (during)
            QObject::connect(m_run.get(), &TDownloadRun::StatusChanged, &loop, [this, during] { during(*m_run); });
        // A 60 s safety quit; if it fires first, the assertion below reports that the run never
        // ended.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        m_run->StartDownloadRun({"https://www.youtube.com/watch?v=-aBcDeFgHiJk"}, {m_folder, true, {1}, {}});
        loop.exec();
        ASSERT_FALSE(m_run->Running()) << "the run did not end";
    }

    // Lists only regular files in the download folder. Tests use it both for the saved name and to
    // prove that no parts or leftovers remain.
    QStringList Saved() const { return QDir(QString::fromStdString(m_folder)).entryList(QDir::Files); }

    // Declaration order makes m_run destroyed before m_dir, so the run is gone before its
    // temporary folder is removed.
    TVideoServiceDouble m_service;
    QTemporaryDir m_dir;
    std::string m_folder;
    std::unique_ptr<TDownloadRun> m_run;
    std::vector<std::string> m_log;
};

TEST_F(ExtractorResolverTest, AnswerGivesTheStreamsAndTheirHeaders)
{
    // The double is told to require the User-Agent that the answer's http_headers carry. A
    // successful download therefore shows that the answer's headers reached the request.
    TServiceStream stream = PatternStream(18);
    stream.RequiredUserAgent = "StandIn/1.0";
    m_service.AddVideo(ServiceVideo("aBcDeFgHiJk", "", {stream}));
    // The script just prints the answer file, whose format 18 URL is the double's address for that
    // stream.
    Run(StandIn("cat '" + AnswerFile(Answer(m_service.StreamUrl("aBcDeFgHiJk", 18))) + "'"));

    ASSERT_EQ(m_run->DownloadSucceeded(), 1) << m_run->Rows()[0].FailReason;
    EXPECT_EQ(Saved(), QStringList{QStringLiteral("Tom & Jerry _live_.mp4")});
    std::ifstream args(m_dir.path().toStdString() + "/args");
    // The exact argument list, one per line as the script's printf records it; "--" comes before
    // the link.
    const std::string expected = "--dump-single-json\n--no-playlist\n--no-warnings\n--skip-download\n--\n"
                                 "https://www.youtube.com/watch?v=-aBcDeFgHiJk\n";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}), expected);
    const std::vector<TLoopbackRequest> requests = m_service.Requests();
    // Exactly one request: the storyboard and HLS addresses were never tried, and the stream came
    // in a single request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_TRUE(std::find(m_log.begin(), m_log.end(), "Resolved by the extractor resolver: 1 stream(s)") != m_log.end());

    // The same answer is parsed directly with a dummy URL, so no network is involved in checking
    // the parsed fields.
    TResolvedVideo video;
    std::string reason;
    ASSERT_TRUE(ParseExtractorAnswer(QByteArray::fromStdString(Answer("http://x/v")), video, reason));
    ASSERT_EQ(video.Streams.size(), 1u) << "storyboards and HLS are left out";
    // at() throws if format 18 is missing, which fails the test instead of reading a default.
    const TResolvedStream& parsed = video.Streams.at(18);
    EXPECT_EQ(parsed.UserAgent, "StandIn/1.0");
    // User-Agent is kept in its own field and the line-broken name is dropped, so only Accept
    // remains in Headers.
    EXPECT_EQ(parsed.Headers, std::vector<std::string>{"Accept: */*"}) << "a header name with a line break is dropped";
    EXPECT_EQ(parsed.FileSize, 40000);
    EXPECT_EQ(parsed.Width, 640);
}

std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps the bytes exact for comparisons with served data; a missing file gives an
    // empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// "codec_type,codec_name,width,height" lines and the duration, as the ffmpeg tools read the file.
std::string Probe(const std::string& path)
{
    // csv=p=0 prints bare comma-separated values: one line per stream, then the duration on the
    // last line. The wait is capped at 30 s, and whatever output exists is returned.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=codec_type,codec_name,width,height:format=duration"),
                                            QStringLiteral("-of"), QStringLiteral("csv=p=0"), QString::fromStdString(path)});
    probe.waitForFinished(30000);
    return probe.readAllStandardOutput().toStdString();
}

// Each packet's size, flags and data hash of the file's video or audio stream ("v" or "a").
std::string Packets(const std::string& path, const char* stream)
{
    // One line per packet with size, flags and MD5 of its data. Equal lists for two files mean the
    // packets were copied unchanged rather than re-encoded.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QLatin1String(stream),
                 QStringLiteral("-show_entries"), QStringLiteral("packet=size,flags,data_hash"),
                 QStringLiteral("-show_data_hash"), QStringLiteral("md5"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), QString::fromStdString(path)});
    probe.waitForFinished(30000);
    return probe.readAllStandardOutput().toStdString();
}

TEST_F(ExtractorResolverTest, SeparateVideoAndAudioStreamsAreJoinedIntoTheRowsContainer)
{
    using namespace MediaFixtures;
    // A 1 s 1280x720 libx264 file and a 1 s AAC file are generated. The double serves their bytes
    // as formats 136 and 140.
    TMediaSpec video;
    video.Name = "v136.mp4";
    video.Width = 1280;
    video.Height = 720;
    video.VideoCodec = "libx264";
    video.SampleRate = 0;
    video.DurationSec = 1;
    TMediaSpec audio;
    audio.Name = "a140.m4a";
    audio.Width = 0;
    audio.AudioCodec = "aac";
    audio.DurationSec = 1;
    TServiceStream videoStream = PatternStream(136);
    const std::string videoFile = Generate(video);
    videoStream.Data = ReadWhole(videoFile);
    TServiceStream audioStream = PatternStream(140);
    const std::string audioFile = Generate(audio);
    audioStream.Data = ReadWhole(audioFile);
    m_service.AddVideo(ServiceVideo("aBcDeFgHiJk", "", {videoStream, audioStream}));
    // Builds one format entry whose filesize equals the bytes the double will serve for that itag.
    const auto format = [this](int itag, const char* vcodec, const char* acodec, size_t size) {
        return "{\"format_id\": \"" + std::to_string(itag) + "\", \"protocol\": \"http\", \"vcodec\": \"" + vcodec +
               "\", \"acodec\": \"" + acodec + "\", \"filesize\": " + std::to_string(size) + ", \"url\": \"" +
               m_service.StreamUrl("aBcDeFgHiJk", itag) + "\"}";
    };
    const std::string answer = "{\"id\": \"aBcDeFgHiJk\", \"title\": \"Pair\", \"formats\": [" +
                               format(136, "avc1.4d401f", "none", videoStream.Data.size()) + ", " +
                               format(140, "none", "mp4a.40.2", audioStream.Data.size()) + "]}";
    const std::string extractor = StandIn("cat '" + AnswerFile(answer) + "'");

    TDownloadRunSetup setup;
    setup.InhibitSleep = false;
    // Only kind and path are given, so the extractor timeout keeps its default.
    setup.MakeResolver = [extractor] { return MakeResolver({TResolverKind::rkExtractor, extractor}); };
    m_run = std::make_unique<TDownloadRun>(std::move(setup));
    QEventLoop loop;
    QObject::connect(m_run.get(), &TDownloadRun::RunFinished, &loop, &QEventLoop::quit);
    // Safety quit after 60 s, as in Run.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // [HQ37] (neither 37 nor 137 offered) falls back to [HQ22], offered as 136 + 140.
    m_run->StartDownloadRun({"https://www.youtube.com/watch?v=aBcDeFgHiJk"}, {m_folder, true, {7, 3}, {}});
    loop.exec();

    // FailReason is printed on failure to show why the link failed.
    ASSERT_EQ(m_run->DownloadSucceeded(), 1) << m_run->Rows()[0].FailReason;
    EXPECT_EQ(Saved(), QStringList{QStringLiteral("Pair.mp4")}) << "the parts and the joining file are gone";
    const std::string probed = Probe(m_folder + "Pair.mp4");
    EXPECT_NE(probed.find("h264,video,1280,720"), std::string::npos) << probed;
    EXPECT_NE(probed.find("aac,audio"), std::string::npos) << probed;
    // The output ends with a line break, so the search starts at size - 2 to find the break before
    // the last line. For "…\n1.000000\n" the substring is "1.000000\n", and stod reads 1.0.
    const double duration = std::stod(probed.substr(probed.find_last_of('\n', probed.size() - 2) + 1));
    // A 0.1 s tolerance allows for container rounding of the duration.
    EXPECT_NEAR(duration, 1.0, 0.1);
    // Stream copy: every packet as the service sent it.
    EXPECT_EQ(Packets(m_folder + "Pair.mp4", "v"), Packets(videoFile, "v"));
    EXPECT_EQ(Packets(m_folder + "Pair.mp4", "a"), Packets(audioFile, "a"));
    // Guards the two packet comparisons above, which would also pass if ffprobe printed nothing
    // for either file.
    EXPECT_FALSE(Packets(videoFile, "v").empty());
}

TEST_F(ExtractorResolverTest, CancelDuringTheSecondStreamOfAPairLeavesNothing)
{
    // 400000 bytes at 50000 bytes/s take about 8 s. That leaves time to cancel while the second
    // part is still arriving. The 30000-byte video part finishes first.
    TServiceStream audio = PatternStream(140, 400000);
    audio.BytesPerSecond = 50000;
    m_service.AddVideo(ServiceVideo("aBcDeFgHiJk", "", {PatternStream(134, 30000), audio})); // [HQ18] as 134 + 140
    const std::string answer = R"({"id": "aBcDeFgHiJk", "title": "Pair", "formats": [
        {"format_id": "134", "protocol": "http", "acodec": "none", "url": ")" +
                               m_service.StreamUrl("aBcDeFgHiJk", 134) + R"("},
        {"format_id": "140", "protocol": "http", "vcodec": "none", "url": ")" +
                               m_service.StreamUrl("aBcDeFgHiJk", 140) + R"("}]})";
    bool cancelled = false;
    // Cancels once, when the audio stream has been requested and the run reports more than 10
    // percent.
    Run(StandIn("cat '" + AnswerFile(answer) + "'"), [&](TDownloadRun& run) {
        if (!cancelled && m_service.RequestCount("/stream/aBcDeFgHiJk/140") > 0 && run.Status().Percent > 10)
        {
            cancelled = true;
            // Two files on disk means the finished video part and the growing audio part are both
            // present at the moment of cancelling.
            EXPECT_EQ(Saved().size(), 2) << "both parts on disk while the second arrives";
            run.Cancel();
        }
    });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(m_run->DownloadSucceeded(), 0);
    // After the cancel, both parts are removed; the list of leftovers is printed if any remain.
    EXPECT_TRUE(Saved().isEmpty()) << Saved().join(u',').toStdString();
}

TEST_F(ExtractorResolverTest, ChunkedStreamsAndAnAddressThatExpiresPartWay)
{
    // ExpireAfter 0 expects 4 stream requests: 100000 bytes in 30000-byte ranges is 30000 + 30000
    // + 30000 + 10000. With 40000 the address stops working part-way, and 5 requests are expected,
    // one more than the four chunks.
    const struct
    {
        int64_t ExpireAfter;
        int StreamRequests;
    } cases[] = {{0, 4}, {40000, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ExpireAfter);
        // A fresh double per case keeps request counts apart; m_service is not used here.
        TVideoServiceDouble service;
        TServiceStream stream = PatternStream(18, 100000);
        stream.MaxRangeLength = 30000; // whole-stream requests are refused
        stream.ExpireAfterBytes = c.ExpireAfter;
        service.AddVideo(ServiceVideo("aBcDeFgHiJk", "", {stream}));
        const auto answer = [&service](const std::string& query) {
            return R"({"id": "aBcDeFgHiJk", "title": "Chunked", "formats": [{"format_id": "18", "protocol": "http",
                "filesize": 100000, "downloader_options": {"http_chunk_size": 30000}, "url": ")" +
                   service.StreamUrl("aBcDeFgHiJk", 18) + query + "\"}]}";
        };
        // The marker makes the script print the first answer on its first start and the `?fresh=1`
        // answer on every later start. This models resolving the link again after the address
        // expires.
        const std::string marker = m_dir.path().toStdString() + "/resolved-once";
        // Removed so each case starts with the first answer.
        std::remove(marker.c_str());
        const std::string first = AnswerFile(answer(""));
        const std::string second = first + ".fresh";
        std::ofstream(second) << answer("?fresh=1");
        Run(StandIn("if [ -e '" + marker + "' ]; then cat '" + second + "'; else touch '" + marker + "'; cat '" +
                    first + "'; fi"));

        ASSERT_EQ(m_run->DownloadSucceeded(), 1) << m_run->Rows()[0].FailReason;
        EXPECT_EQ(ReadWhole(m_folder + "Chunked.mp4"), TVideoServiceDouble::Body(stream));
        EXPECT_EQ(service.RequestCount("/stream/"), c.StreamRequests);
        // Every stream request must carry a Range with a dash, so no request asked for the whole
        // stream.
        for (const TLoopbackRequest& request : service.Requests())
            if (request.Target.rfind("/stream/", 0) == 0)
                EXPECT_NE(request.Header("Range").find('-'), std::string::npos) << request.Header("Range");
        // 100000 bytes are shown as "0.10MB", taken from the answer's filesize rather than from
        // one 30000-byte chunk.
        EXPECT_EQ(m_run->Rows()[0].Size, "0.10MB") << "the size of the whole stream, not of a chunk";
        // Deletes the file so the next case saves into an empty folder under the same name.
        std::remove((m_folder + "Chunked.mp4").c_str());
    }
}

TEST_F(ExtractorResolverTest, EveryBadAnswerFailsTheLinkWithAReason)
{
    // The types are wrong throughout: a numeric id, an array title, and formats as an object
    // instead of an array. It must still end as a reasoned failure.
    const std::string hostile = AnswerFile(R"({"id": 5, "title": [1], "formats": {"18": {"url": "http://x"}}})");
    const struct
    {
        std::string Body;
        std::string Reason;
    } cases[] = {
        {"echo 'WARNING: old' >&2; echo 'ERROR: [youtube] x: Sign in to confirm your age' >&2; exit 1",
         "The link extractor failed: ERROR: [youtube] x: Sign in to confirm your age"},
        {"exit 0", "The link extractor's answer is not a JSON object"},
        {"printf '{\"id\": \"a\", \"formats\": [{\"format_id\": \"18\", '", "The link extractor's answer is not a JSON object"},
        {"cat '" + hostile + "'", "The link extractor found no stream that can be downloaded"},
        {"echo '{\"formats\": [{\"format_id\": \"95\", \"protocol\": \"m3u8_native\", \"url\": \"http://x\"}]}'",
         "The link extractor found no stream that can be downloaded"},
        {"printf '[' ; head -c 17000000 /dev/zero | tr '\\0' ' '", "The link extractor's answer is larger than 16 MiB"},
        {"exec sleep 30", "The link extractor gave no answer within 1 s"},
        {"kill -9 $$", "The link extractor failed"},
    };
    // The cases cover: the ERROR line is taken from stderr and the WARNING line ignored; empty
    // output; cut-off JSON; only HLS formats; more than 16 MiB (16777216 bytes) of output; no
    // answer in time; and the script killing itself.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Body.substr(0, 60));
        // A 1500 ms timeout makes the `exec sleep 30` case end quickly. Exec replaces the shell,
        // so the waited-for process is sleep itself.
        Run(StandIn(c.Body), {}, 1500);
        EXPECT_EQ(m_run->DownloadSucceeded(), 0);
        EXPECT_EQ(m_run->Rows()[0].Status, "Failed.");
        EXPECT_EQ(m_run->Rows()[0].FailReason, c.Reason);
        EXPECT_TRUE(Saved().isEmpty());
    }
}

TEST_F(ExtractorResolverTest, MissingExtractorAndCancelDuringExtraction)
{
    // Nothing exists at this path; the row's reason names the missing extractor.
    Run(m_dir.path().toStdString() + "/no-such-extractor");
    EXPECT_EQ(m_run->Rows()[0].FailReason, "No link extractor found: install yt-dlp, or set ExtractorPath");

    bool cancelled = false;
    // The script sleeps. Once the row shows the wait message, a cancel is scheduled 200 ms later,
    // while the extractor is still running.
    Run(StandIn("exec sleep 30"), [&](TDownloadRun& run) {
        if (!cancelled && run.Status().Status == "Getting YouTube URLs, please wait...")
        {
            cancelled = true;
            QTimer::singleShot(200, &run, [&run] { run.Cancel(); });
        }
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(m_run->DownloadSucceeded(), 0);
    // A cancel leaves the row at its last status instead of turning it into "Failed.".
    EXPECT_EQ(m_run->Rows()[0].Status, "Getting YouTube URLs, please wait...") << "ended by the cancel, not failed";
}

TEST(ResolverChoice, AutoTakesTheExtractorOnlyForTheServiceItself)
{
    QTemporaryDir dir;
    const std::string extractor = dir.path().toStdString() + "/yt";
    std::ofstream(extractor) << "#!/bin/sh\n";
    // Owner read and execute are enough for FindExtractor to accept the file.
    QFile::setPermissions(QString::fromStdString(extractor), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(FindExtractor(extractor), extractor);
    EXPECT_EQ(FindExtractor(dir.path().toStdString() + "/none"), "");
    // A bare name is looked up on PATH; the expected result depends on the test machine having sh
    // at /usr/bin/sh.
    EXPECT_EQ(FindExtractor("sh"), "/usr/bin/sh");

    const struct
    {
        TResolverKind Kind;
        std::string Extractor;
        std::string Host;
        std::string Chosen;
    } cases[] = {
        {TResolverKind::rkAuto, extractor, "www.youtube.com", "extractor"},
        {TResolverKind::rkAuto, extractor, "127.0.0.1:8080", "page"},
        {TResolverKind::rkAuto, dir.path().toStdString() + "/none", "www.youtube.com", "page"},
        {TResolverKind::rkPage, extractor, "www.youtube.com", "page"},
        {TResolverKind::rkExtractor, extractor, "127.0.0.1:8080", "extractor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeResolver({c.Kind, c.Extractor, c.Host})->Name(), c.Chosen) << c.Host;
    // "Extractor" with a capital letter parses; "pages" is not a kind and gives nullopt.
    EXPECT_EQ(ParseResolverKind("Extractor"), TResolverKind::rkExtractor);
    EXPECT_EQ(ParseResolverKind("pages"), std::nullopt);
}
} // namespace
