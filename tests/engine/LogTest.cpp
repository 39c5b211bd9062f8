// The engine logger with the real av_log hook and real threads.
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "MainThread.h"

#include <QElapsedTimer>
#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

namespace
{
struct TLine
{
    // The test's own address or the logger's, as the tests below expect.
    const void* sender;
    uint32_t threadId;
    TLogLevel level;
    std::string text;
    // Recorded when the handler runs, so it tells where delivery happened, not where av_log was
    // called.
    bool onMainThread;
};

// Collects delivered lines; the handler runs on the main thread or the caller's.
class TCollector
{
public:
    TLogEvent Handler()
    {
        return [this](const void* sender, uint32_t threadId, TLogLevel level, const std::string& text) {
            // The lock is needed because, with direct delivery, several writer threads run this
            // handler at the same time.
            std::lock_guard lock(m_lock);
            m_lines.push_back({sender, threadId, level, text, MainThread().IsMainThread()});
        };
    }
    std::vector<TLine> Lines()
    {
        std::lock_guard lock(m_lock);
        // Returns a copy, so callers can walk the lines while workers still append.
        return m_lines;
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const TLine& line : Lines())
            texts.push_back(line.text);
        return texts;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_lines.clear();
    }

private:
    std::mutex m_lock;
    std::vector<TLine> m_lines;
};

// Main-thread deliveries only happen while the main thread processes pending work, so this pumps
// that queue until pred holds or 20000 ms pass. It then returns pred's final value.
template <class Pred> bool PumpUntil(Pred pred)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < 20000)
        MainThread().ProcessPending();
    return pred();
}

// An FFmpeg-style object with a parent, so the hook builds both prefixes.
struct TFakeContext
{
    // This must be the first member, because av_log reads a context's class from there.
    const AVClass* avClass;
    void* parent;
};

const char* ParentName(void*)
{
    return "parent";
}
const char* ChildName(void*)
{
    return "child";
}

AVClass MakeClass(const char* name, const char* (*itemName)(void*), int parentOffset)
{
    AVClass avClass{};
    avClass.class_name = name;
    avClass.item_name = itemName;
    avClass.version = LIBAVUTIL_VERSION_INT;
    // The child's class points at its parent member so the hook can prefix both objects. Offset 0,
    // as given to the parent class, marks no parent.
    avClass.parent_log_context_offset = parentOffset;
    return avClass;
}

const AVClass kParentClass = MakeClass("Parent", &ParentName, 0);
const AVClass kChildClass = MakeClass("Child", &ChildName, offsetof(TFakeContext, parent));

std::string Hex(const void* pointer)
{
    // Pads to two upper-case hex digits per pointer byte, matching the address in the hook's
    // "[name @ address]" prefix.
    return FormatText("%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2), reinterpret_cast<uintptr_t>(pointer));
}

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_logger = std::make_unique<TFFLogger>();
        // The handler is set before Hook so that no line is lost.
        m_logger->SetOnLog(m_collector.Handler());
        m_logger->Hook();
        m_logger->SetLogLevel(llVerbose);
    }
    // Destroying the logger lets the next test's SetUp create one without the one-instance
    // exception.
    void TearDown() override { m_logger.reset(); }

    std::unique_ptr<TFFLogger> m_logger;
    TCollector m_collector;
};
} // namespace

TEST(LogLevels, ConversionsBothWays)
{
    // Engine levels are FFmpeg's numbers. A value between two bands takes the more severe one: 20
    // gives error and -1 gives panic. Anything from 48 upward is debug, and anything at or below
    // -8 is quiet.
    const std::pair<int32_t, TLogLevel> toLevel[] = {{-8, llQuiet}, {-1, llPanic}, {0, llPanic},  {8, llFatal},
                                                     {16, llError}, {20, llError}, {24, llWarning}, {32, llInfo},
                                                     {40, llVerbose}, {48, llDebug}, {56, llDebug}, {200, llDebug},
                                                     {-100, llQuiet}};
    for (const auto& [engine, level] : toLevel)
        EXPECT_EQ(EngineToLogLevel(engine), level) << engine;
    for (int32_t ordinal = 0; ordinal <= 7; ++ordinal)
    {
        const auto level = static_cast<TLogLevel>(ordinal);
        // Ordinals 0 to 7 run from quiet to debug, and ordinal n maps to (n - 1) * 8: quiet is -8,
        // panic 0 and debug 48. Each maps back to itself.
        EXPECT_EQ(LogLevelToEngine(level), (ordinal - 1) * 8);
        EXPECT_EQ(EngineToLogLevel(LogLevelToEngine(level)), level);
    }
}

TEST_F(LoggerTest, OnlyOneLoggerButOnDemandOneIsReplaced)
{
    try
    {
        TFFLogger second;
        FAIL() << "a second logger was allowed";
    }
    catch (const FFmpegException& error)
    {
        EXPECT_STREQ(error.what(), "Allow creating only one instance of TFFLogger.");
    }
    EXPECT_EQ(&Logger(), m_logger.get());

    // Once the fixture's logger is gone, Logger() creates one on demand.
    m_logger.reset();
    EXPECT_FALSE(LoggerExists());
    TFFLogger& onDemand = Logger(); // engine code asks before the application made one
    EXPECT_TRUE(LoggerExists());
    EXPECT_EQ(&Logger(), &onDemand);
    m_logger = std::make_unique<TFFLogger>(); // replaces it without complaint
    EXPECT_EQ(&Logger(), m_logger.get());
}

TEST_F(LoggerTest, LevelFilterLetsVerboseThroughAboveQuiet)
{
    m_logger->SetLogLevel(llError);
    m_logger->Log(this, llWarning, "warning");
    m_logger->Log(this, llVerbose, "verbose");
    m_logger->Log(this, llFatal, "fatal");
    m_logger->Log(this, llError, "error");
    m_logger->Log(this, llQuiet, "quiet");
    m_logger->LogFmt(this, llInfo, "info %d", 1);
    m_logger->LogFmt(this, llError, "formatted %d %s", 42, "x");
    // Verbose passes even at the error level; warning and info are dropped.
    EXPECT_EQ(m_collector.Texts(), (std::vector<std::string>{"verbose", "fatal", "error", "quiet", "formatted 42 x"}));

    m_collector.Clear();
    // At quiet, only quiet lines pass and verbose is dropped as well.
    m_logger->SetLogLevel(llQuiet);
    m_logger->Log(this, llVerbose, "verbose");
    m_logger->Log(this, llQuiet, "quiet");
    EXPECT_EQ(m_collector.Texts(), (std::vector<std::string>{"quiet"}));

    const std::vector<TLine> lines = m_collector.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].sender, this);
    EXPECT_EQ(lines[0].threadId, CurrentThreadID());
    EXPECT_EQ(lines[0].level, llQuiet);
}

TEST_F(LoggerTest, LevelByNameAndItsEffectOnTheHook)
{
    // Names are matched regardless of case. A number is read as an engine level and converted like
    // the table above, so "20" gives error.
    m_logger->SetLogLevelByName("WaRnInG");
    EXPECT_EQ(m_logger->LogLevel(), llWarning);
    m_logger->SetLogLevelByName("20");
    EXPECT_EQ(m_logger->LogLevel(), llError);
    // Setting the level also sets av_log's own level.
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    EXPECT_THROW(m_logger->SetLogLevelByName("loud"), FFmpegException);
    EXPECT_THROW(m_logger->SetLogLevelByName(""), FFmpegException);
    // A name that fails to parse throws and keeps the previous level.
    EXPECT_EQ(m_logger->LogLevel(), llError);

    // Engine level 16: a warning from the library is dropped, an error goes through.
    av_log(nullptr, AV_LOG_WARNING, "dropped warning\n");
    av_log(nullptr, AV_LOG_ERROR, "kept error\n");
    const std::vector<TLine> lines = m_collector.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The trailing line break is removed.
    EXPECT_EQ(lines[0].text, "kept error");
    EXPECT_EQ(lines[0].level, llError);
    // Without a context, the logger itself is the sender.
    EXPECT_EQ(lines[0].sender, m_logger.get());
}

TEST_F(LoggerTest, HookJoinsPiecesUnderOnePrefix)
{
    TFakeContext parent{&kParentClass, nullptr};
    TFakeContext child{&kChildClass, &parent};
    av_log(&child, AV_LOG_INFO, "abc");
    // A piece without a line break is held for its thread and not delivered.
    EXPECT_TRUE(m_collector.Lines().empty());
    // The line break in this piece completes the line, and "ghi" then starts the next one under
    // the same prefix.
    av_log(&child, AV_LOG_INFO, "def%s\n", "");
    av_log(&child, AV_LOG_INFO, "ghi");
    EXPECT_EQ(m_collector.Texts(),
              (std::vector<std::string>{"[parent @ " + Hex(&parent) + "] [child @ " + Hex(&child) + "]abcdef"}));
    // A bare line break delivers the held "ghi".
    av_log(&child, AV_LOG_INFO, "\n");
    EXPECT_EQ(m_collector.Texts().back(), "[parent @ " + Hex(&parent) + "] [child @ " + Hex(&child) + "]ghi");

    // Without a parent only the object's own prefix; without an object none. Several lines in
    // one call come out as several lines; a long message is not cut.
    m_collector.Clear();
    av_log(&parent, AV_LOG_INFO, "one\ntwo\n");
    const std::string longText(5000, 'x');
    av_log(nullptr, AV_LOG_INFO, "%s\n", longText.c_str());
    // Only the first line of a multi-line call carries the prefix.
    EXPECT_EQ(m_collector.Texts(), (std::vector<std::string>{"[parent @ " + Hex(&parent) + "]one", "two", longText}));
}

TEST_F(LoggerTest, RepeatedLinesAreCounted)
{
    for (int i = 0; i < 3; ++i)
        av_log(nullptr, AV_LOG_WARNING, "same line %d\n", 7);
    // The two repeats after the first are held and counted instead of being delivered.
    EXPECT_EQ(m_collector.Texts(), (std::vector<std::string>{"same line 7"}));
    av_log(nullptr, AV_LOG_WARNING, "another line\n");
    // A different line first flushes the count of held repeats, then is delivered itself.
    EXPECT_EQ(m_collector.Texts(),
              (std::vector<std::string>{"same line 7", "    Last message repeated 2 times", "another line"}));
}

TEST_F(LoggerTest, ThreadsKeepSeparatePendingTextsAndDeliverOnMainThread)
{
    // Two threads write halves of their lines alternately: a1, b1, a2+LF, b2+LF.
    std::atomic<int> step{0};
    std::atomic<uint32_t> idA{0}, idB{0};
    // The steps interleave the threads: a logs a1 at step 0, b logs b1 at 1, a logs a2 at 2, and b
    // logs b2 at 3. Each pending text must therefore stay with its own thread.
    auto writer = [&step](std::atomic<uint32_t>& id, int first, const char* part1, const char* part2) {
        id = CurrentThreadID();
        while (step.load() != first)
            std::this_thread::yield();
        av_log(nullptr, AV_LOG_INFO, "%s", part1);
        ++step;
        while (step.load() != first + 2)
            std::this_thread::yield();
        av_log(nullptr, AV_LOG_INFO, "%s\n", part2);
        ++step;
    };
    std::thread a(writer, std::ref(idA), 0, "a1", "a2");
    std::thread b(writer, std::ref(idB), 1, "b1", "b2");
    // Delivery waits for the main thread, so the main thread pumps here instead of joining first.
    EXPECT_TRUE(PumpUntil([&] { return step.load() == 4; }));
    a.join();
    b.join();

    const std::vector<TLine> lines = m_collector.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "a1a2");
    EXPECT_EQ(lines[0].threadId, idA.load());
    EXPECT_EQ(lines[1].text, "b1b2");
    EXPECT_EQ(lines[1].threadId, idB.load());
    EXPECT_NE(idA.load(), idB.load());
    for (const TLine& line : lines)
        EXPECT_TRUE(line.onMainThread);
}

TEST_F(LoggerTest, MainThreadMayLogWhileWorkersWaitForIt)
{
    // Workers block in main-thread delivery while the main thread logs through the same hook;
    // the hook must not hold its lock while a delivery waits.
    constexpr int kThreads = 3;
    constexpr int kLines = 100;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t, &finished] {
            for (int i = 0; i < kLines; ++i)
                av_log(nullptr, AV_LOG_INFO, "worker %d line %d\n", t, i);
            ++finished;
        });
    for (int i = 0; i < kLines; ++i)
    {
        av_log(nullptr, AV_LOG_INFO, "main line %d\n", i);
        Logger().LogFmt(nullptr, llInfo, "main direct %d", i);
    }
    EXPECT_TRUE(PumpUntil([&] { return finished.load() == kThreads; }));
    for (std::thread& worker : workers)
        worker.join();

    // Every line arrived whole, each thread's in order, all on the main thread.
    const std::vector<TLine> lines = m_collector.Lines();
    // Each worker writes kLines lines, and every main iteration writes two (one av_log, one
    // LogFmt): (3 + 2) * 100 = 500.
    EXPECT_EQ(lines.size(), static_cast<size_t>((kThreads + 2) * kLines));
    std::vector<int> next(kThreads, 0);
    for (const TLine& line : lines)
    {
        EXPECT_TRUE(line.onMainThread);
        int thread = -1, index = -1;
        // Only worker lines are checked for order; main-thread lines are only counted in the
        // total.
        if (std::sscanf(line.text.c_str(), "worker %d line %d", &thread, &index) == 2)
        {
            ASSERT_TRUE(thread >= 0 && thread < kThreads) << line.text;
            EXPECT_EQ(index, next[thread]++) << line.text;
        }
    }
    for (int count : next)
        EXPECT_EQ(count, kLines);
}

TEST_F(LoggerTest, WithoutMainThreadDeliveryTheWorkerCallsTheHandler)
{
    m_logger->SetTriggerEventInMainThread(false);
    // With main-thread delivery off, the worker calls the handler itself, so the join needs no
    // pumping.
    std::thread worker([] { av_log(nullptr, AV_LOG_ERROR, "from worker\n"); });
    worker.join();
    const std::vector<TLine> lines = m_collector.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].onMainThread);

    // Without a handler nothing is delivered, but a begun line is still kept for its thread.
    m_collector.Clear();
    m_logger->SetOnLog(nullptr);
    av_log(nullptr, AV_LOG_ERROR, "begun ");
    m_logger->SetOnLog(m_collector.Handler());
    av_log(nullptr, AV_LOG_ERROR, "ended\n");
    // The piece logged while no handler was set is joined with the next one.
    EXPECT_EQ(m_collector.Texts(), (std::vector<std::string>{"begun ended"}));
}

TEST_F(LoggerTest, ManyThreadsBuildWholeLinesFromPieces)
{
    // Direct delivery, so the handler runs on the writing threads at the same time.
    m_logger->SetTriggerEventInMainThread(false);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            TFakeContext parent{&kParentClass, nullptr};
            for (int i = 0; i < kLines; ++i)
            {
                // Each line is built from three pieces, followed by a direct line that must not
                // join them.
                av_log(&parent, AV_LOG_INFO, "t%d ", t);
                av_log(&parent, AV_LOG_INFO, "piece %d", i);
                av_log(&parent, AV_LOG_INFO, " end\n");
                Logger().LogFmt(nullptr, llInfo, "direct t%d %d", t, i);
            }
        });
    for (std::thread& worker : workers)
        worker.join();

    std::vector<int> nextPiece(kThreads, 0), nextDirect(kThreads, 0);
    for (const TLine& line : m_collector.Lines())
    {
        int thread = -1, index = -1;
        // The "[parent @ address]" prefix is skipped before parsing.
        const size_t prefixEnd = line.text.find(']');
        if (prefixEnd != std::string::npos &&
            std::sscanf(line.text.c_str() + prefixEnd + 1, "t%d piece %d end", &thread, &index) == 2)
            EXPECT_EQ(index, nextPiece.at(thread)++) << line.text;
        else if (std::sscanf(line.text.c_str(), "direct t%d %d", &thread, &index) == 2)
            EXPECT_EQ(index, nextDirect.at(thread)++) << line.text;
        else
            ADD_FAILURE() << "mixed-up line: " << line.text;
    }
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(nextPiece[t], kLines);
        EXPECT_EQ(nextDirect[t], kLines);
    }
}
