#pragma once
// The engine logger: the one place where log text of the media engine and of the FFmpeg
// libraries reaches the application.
//
// FFmpeg's own messages arrive through the av_log hook in pieces, on whatever thread the library
// runs; the hook joins them into whole lines per thread, collapses repeated lines and delivers
// each line to OnLog. Engine code logs whole messages with Log/LogFmt.
//
// Threads: create, destroy and configure the logger on the main thread, and only while no engine
// thread runs. Log, LogFmt, the hook and Logger() may be called from any thread. OnLog runs on the
// main thread when TriggerEventInMainThread is set (the caller waits until it has returned),
// otherwise on the calling thread. No lock of the logger is held while OnLog runs.

#include "FFUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Lower is more severe. The ordinals are part of the log line format ("#tid.level: text").
enum TLogLevel : int32_t
{
    llQuiet = 0,
    llPanic = 1,
    llFatal = 2,
    llError = 3,
    llWarning = 4,
    llInfo = 5,
    llVerbose = 6,
    llDebug = 7,
};

// Sender is the component that logged (nullptr when none); lines from the library hook carry
// the logger itself.
using TLogEvent = std::function<void(const void* Sender, uint32_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

// Level conversions between our levels and FFmpeg's AV_LOG_* integers.
int32_t LogLevelToEngine(TLogLevel level);
TLogLevel EngineToLogLevel(int32_t engineLevel);

class TFFLogger : public TFFBaseComponent
{
public:
    // Replaces a logger that engine code created on demand. Throws FFmpegException
    // "Allow creating only one instance of TFFLogger." while another logger exists.
    TFFLogger();
    ~TFFLogger() override;

    TLogLevel LogLevel() const { return m_logLevel.load(std::memory_order_relaxed); }
    // Stores the level and, once hooked, applies it to the libraries.
    void SetLogLevel(TLogLevel level);
    // "quiet" ... "debug" (any case) or a decimal FFmpeg level; throws FFmpegException otherwise.
    void SetLogLevelByName(const std::string& name);

    bool TriggerEventInMainThread() const { return m_triggerInMainThread.load(std::memory_order_relaxed); }
    void SetTriggerEventInMainThread(bool value) { m_triggerInMainThread.store(value, std::memory_order_relaxed); }

    void SetOnLog(TLogEvent handler);
    bool HasOnLog() const;

    // Installs the av_log hook and applies LogLevel to the libraries (the loader calls it).
    void Hook();
    // Makes the libraries' level follow LogLevel (only once hooked).
    void ApplyLevel();

    void Log(const void* sender, TLogLevel level, const std::string& text);
    void LogFmt(const void* sender, TLogLevel level, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // Delivers one line that passed the filters (shared by Log and the hook).
    // Copies the handler so no lock is held while it runs.
    void Deliver(const void* sender, uint32_t threadId, TLogLevel level, const std::string& text) const;

private:
    friend TFFLogger& Logger();
    struct TOnDemand
    {
    };
    // A logger that engine code asked for before the application made its own.
    explicit TFFLogger(TOnDemand);

    bool Passes(TLogLevel level) const;

    std::atomic<TLogLevel> m_logLevel{llInfo};
    std::atomic<bool> m_triggerInMainThread{true};
    mutable std::mutex m_onLogLock; // guards m_onLog; held only to copy it
    TLogEvent m_onLog;
};

// The current logger; engine code that logs asks for it. Creates one on demand when the
// application has none.
TFFLogger& Logger();

// True while the application's or an on-demand logger exists.
bool LoggerExists();
