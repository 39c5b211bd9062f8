// Engine log lines reach the log window of a real main window: from worker threads, in the
// "#tid.level: text" form, filtered at the main window's level (errors, plus verbose notes).

#include "FFLog.h"
#include "FFUtils.h"
#include "Log.h"
#include "Main.h"
#include "MainThread.h"
#include "UtilFuncs.h"
#include "globals.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace
{
template <class Pred> bool PumpUntil(Pred pred)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < 5000)
        MainThread().ProcessPending();
    return pred();
}
} // namespace

TEST(EngineLog, WorkerLinesReachTheLogWindowAtTheMainWindowsLevel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString() + "/";
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "config"));
    GlobalVars() = TGlobalVars{};
    std::ofstream(root + "lame.dll") << "[SYSTEM]\nName=Log Test Edition\n";
    SetApplicationTitle("Log Test Edition");

    TFormLog formLog;
    TMainSetup setup;
    setup.EditionFile = root + "lame.dll";
    setup.ProgramFolder = root;
    // The program's own loader: it checks the libraries and installs the library log hook.
    setup.LoadEngineLibraries = DefaultMainSetup().LoadEngineLibraries;
    {
        TFormMain form(&formLog, setup);
        EXPECT_EQ(Logger().LogLevel(), llError);

        std::atomic<uint32_t> workerId{0};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            workerId = CurrentThreadID();
            Logger().Log(nullptr, llError, "disk full");
            Logger().Log(nullptr, llInfo, "not for the main window");
            Logger().Log(nullptr, llVerbose, "verbose note");
            // A library message in pieces becomes one line.
            av_log(nullptr, AV_LOG_ERROR, "broken ");
            av_log(nullptr, AV_LOG_ERROR, "frame\n");
            done = true;
        });
        ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
        worker.join();

        const QString id = QString::number(workerId.load());
        const QStringList lines = formLog.Lines();
        EXPECT_TRUE(lines.contains(QStringLiteral("#") + id + QStringLiteral(".3: disk full"))) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("#") + id + QStringLiteral(".6: verbose note")));
        EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("not for the main window")));
        EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("broken frame")));
    }
}
