// vantorix-cli download against a double of the video service in this process: usage errors,
// result lines and exit codes, the quality options, and a signal stopping the run with nothing
// left behind.
#include "CliRunner.h"
#include "VideoServiceDouble.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
// QProcess starts the program through a vfork-like clone whose child shares this process's
// memory, so ThreadSanitizer takes this process for a fork child afterwards and would stop it at
// the next thread the loopback double starts for a connection.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

namespace
{
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}


// An unreadable or missing file yields an empty array, so a comparison with an expected body fails
// instead of the helper throwing.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own service double and a new temporary folder. The fixture never creates the
// "videos" output folder, so a test can check whether the program made it.
class CliDownload : public ::testing::Test
{
protected:
    // The program talks to the loopback double only; a proxy set on the machine must not take part.
    static void SetUpTestSuite()
    {
        // unsetenv edits this process's environment, which QProcess hands to every child started
        // later, so clearing the variables once per suite covers all runs.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }

    // The double builds the link even for an id it does not serve, which the usage-error cases
    // rely on.
    QString Link(const std::string& id) const { return Q(m_service.WatchLink(id)); }
    QString Out() const { return m_dir.filePath(QStringLiteral("videos")); }
    // Hidden entries are listed too, so a leftover dot file would show; sorting by name makes the
    // list comparable with an expected QStringList.
    QStringList FilesInOut() const { return QDir(Out()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Options and links in `rest` follow --out, so every run of a test uses the same service host
    // and output folder.
    QStringList Download(const QStringList& rest) const
    {
        return QStringList{QStringLiteral("download"), QStringLiteral("--service-host"), Q(m_service.Host()),
                           QStringLiteral("--out"), Out()} +
               rest;
    }

    TVideoServiceDouble m_service;
    QTemporaryDir m_dir;
};
} // namespace

// Each case runs on its own and must exit 2, name the problem on standard error and print nothing
// on standard output. The output folder still not existing at the end shows that the arguments are
// checked before it is created.
TEST_F(CliDownload, UsageErrorsExitWithTwoAndSayWhatIsWrong)
{
    const QString link = Link("aaaaaaaaaaa");
    struct TCase
    {
        QStringList Arguments;
        const char* Says;
    };
    const TCase cases[] = {
        {{QStringLiteral("--prefer"), QStringLiteral("22,99"), link},
         "'99' in --prefer is not one of the itags"},
        {{QStringLiteral("--prefer"), QStringLiteral("22"), QStringLiteral("--default-quality"), link},
         "--prefer and --default-quality exclude each other"},
        {{}, "no links given"},
        {{QStringLiteral("http://www.example.com/watch?v=aaaaaaaaaaa")},
         "'http://www.example.com/watch?v=aaaaaaaaaaa' is not a video link of 127.0.0.1:"},
        {{link, link}, "is given twice"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        const TCliRun run = RunCli(Download(c.Arguments));
        ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Says))) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    }
    EXPECT_FALSE(QDir(Out()).exists());
}

// A file sits where the parent folder should be, so making "plain.txt/sub" fails. Exit 1 with the
// message, and no request counted for "/", show that the run ends before the service is asked.
TEST_F(CliDownload, AFolderThatCannotBeMadeExitsOne)
{
    QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "Clip", {PatternStream(18, 1000)}));
    const TCliRun run =
        RunCli({QStringLiteral("download"), QStringLiteral("--service-host"), Q(m_service.Host()),
                QStringLiteral("--out"), plain.fileName() + QStringLiteral("/sub"), Link("aaaaaaaaaaa")});
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Fail to create directory!"))) << run.Err.toStdString();
    EXPECT_EQ(m_service.RequestCount("/"), 0);
}

// The second page answers 404, yet the run still reports the first video as saved with its path
// and the second as failed with the status. It exits 1 because one link failed, and only the first
// video's file is left, byte for byte the double's stream.
TEST_F(CliDownload, ASecondLinkFailingGivesBothResultLinesAndExitOne)
{
    m_service.AddVideo(ServiceVideo("aaaaaaaaaaa", "First", {PatternStream(18, 200000)}));
    TServiceVideo missing = ServiceVideo("bbbbbbbbbbb", "Second", {PatternStream(18, 1000)});
    missing.PageStatus = 404;
    m_service.AddVideo(missing);

    const TCliRun run = RunCli(Download({Link("aaaaaaaaaaa"), Link("bbbbbbbbbbb")}));
    ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
    const QString saved = QDir(Out()).filePath(QStringLiteral("First.mp4"));
    EXPECT_TRUE(
        run.Out.contains(QStringLiteral("OK       ") + Link("aaaaaaaaaaa") + QStringLiteral(" -> ") + saved))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("FAILED   ") + Link("bbbbbbbbbbb") + QStringLiteral(": ")))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("404"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Summary: 1 saved, 1 failed, 0 stopped")))
        << run.Out.toStdString();
    EXPECT_EQ(FilesInOut(), QStringList{QStringLiteral("First.mp4")});
    EXPECT_EQ(ReadAll(saved).toStdString(), TVideoServiceDouble::Body(PatternStream(18, 200000)));
}

// In case one, --prefer 22,18 on a video offering only itag 18 skips 22 and saves 18 as .mp4. In
// case two, --default-quality with itags 5 and 18 offered saves 5 as .flv.
TEST_F(CliDownload, TheQualityOptionsChooseTheStreamAndItsExtension)
{
    struct TCase
    {
        const char* Name;
        std::vector<TServiceStream> Offered;
        QStringList Options;
        const char* File;
        TServiceStream Saved;
    };
    const TCase cases[] = {
        {"a preferred itag the video lacks falls back to the next",
         {PatternStream(18, 30000)},
         {QStringLiteral("--prefer"), QStringLiteral("22,18")},
         "Clip.mp4",
         PatternStream(18, 30000)},
        {"the default stream only",
         {PatternStream(5, 20000), PatternStream(18, 30000)},
         {QStringLiteral("--default-quality")},
         "Clip.flv",
         PatternStream(5, 20000)},
    };
    int video = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // A new id per case keeps each case's video separate in the double while the title stays
        // "Clip", so only the extension tells the cases apart.
        const std::string id = "video" + std::to_string(video++) + "xxxx";
        m_service.AddVideo(ServiceVideo(id, "Clip", c.Offered));
        // Removing the folder keeps the previous case's file out of FilesInOut.
        QDir(Out()).removeRecursively();
        const TCliRun run = RunCli(Download(c.Options + QStringList{Link(id)}));
        ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(FilesInOut(), QStringList{QString::fromUtf8(c.File)});
        EXPECT_EQ(ReadAll(QDir(Out()).filePath(QString::fromUtf8(c.File))).toStdString(),
                  TVideoServiceDouble::Body(c.Saved));
    }
}

TEST_F(CliDownload, ASignalDuringAStreamStopsTheRunAndKeepsNothing)
{
    // 50 MiB at 100 KiB/s needs about 512 seconds, so the first download is still running when the
    // signal arrives.
    TServiceStream slow = PatternStream(18, 50 * 1024 * 1024);
    slow.BytesPerSecond = 100 * 1024;
    m_service.AddVideo(ServiceVideo("slowslowslo", "Slow", {slow}));
    m_service.AddVideo(ServiceVideo("queuedqueue", "Queued", {PatternStream(18, 1000)}));
    // Exit codes follow the 128-plus-signal-number convention: SIGINT is 2, giving 130, and
    // SIGTERM is 15, giving 143. Each round starts a new process against the same double.
    for (const auto& [stop, exitCode] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}})
    {
        SCOPED_TRACE(stop);
        TCliProcess process(Download({Link("slowslowslo"), Link("queuedqueue")}));
        // Waiting for the progress line on standard error makes the signal land during the stream
        // rather than before the first request.
        ASSERT_TRUE(process.WaitForErrLine(QStringLiteral("| Downloading...")));
        process.Signal(stop);
        const TCliRun run = process.Finish();
        ASSERT_FALSE(run.Crashed) << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, exitCode) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_TRUE(run.Out.contains(QStringLiteral("Summary: 0 saved, 0 failed, 2 stopped")))
            << run.Out.toStdString();
        // Neither the partly downloaded video nor its ".part" file stays; the queued one never starts.
        EXPECT_EQ(FilesInOut(), QStringList());
        EXPECT_EQ(m_service.RequestCount("/watch?v=queuedqueue"), 0);
    }
}
