#include "FFLog.h"

#include "FFmpegException.h"
#include "MainThread.h"

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace
{
// Process-wide state of the logger. Never destroyed: the libraries may still log while static
// objects of other units are being torn down at exit.
struct TLogState
{
    std::mutex loggerLock; // guards current and onDemand
    TFFLogger* current = nullptr;
    std::unique_ptr<TFFLogger> onDemand;

    std::atomic<int32_t> engineLevel{AV_LOG_INFO}; // the libraries' level, read first by every hook call
    std::atomic<bool> hooked{false};

    std::mutex hookLock; // guards lastMessage, repeatCount and pending
    std::string lastMessage;
    int32_t repeatCount = 0;
    std::unordered_map<uint32_t, std::string> pending; // per thread: its line begun but not ended
};

TLogState& State()
{
    static TLogState* state = new TLogState;
    return *state;
}

const char* ItemName(void* object)
{
    const AVClass* avClass = *static_cast<AVClass**>(object);
    const char* name = avClass->item_name ? avClass->item_name(object) : av_default_item_name(object);
    return name ? name : "";
}

std::string PointerText(const void* pointer)
{
    return FormatText("%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2), reinterpret_cast<uintptr_t>(pointer));
}

// "[parent @ ptr] [item @ ptr]" for an FFmpeg object whose first field is its AVClass.
std::string ContextPrefix(void* context)
{
    if (!context || !*static_cast<AVClass**>(context))
        return {};
    const AVClass* avClass = *static_cast<AVClass**>(context);
    std::string prefix;
    // The parent offset exists since libavutil 50.15.3.
    constexpr int32_t parentOffsetVersion = (50 << 16) | (15 << 8) | 3;
    if (avClass->version >= parentOffsetVersion && avClass->parent_log_context_offset != 0)
    {
        void* parent = *reinterpret_cast<void**>(static_cast<uint8_t*>(context) + avClass->parent_log_context_offset);
        if (parent && *static_cast<AVClass**>(parent))
            prefix = "[" + std::string(ItemName(parent)) + " @ " + PointerText(parent) + "] ";
    }
    prefix += "[" + std::string(ItemName(context)) + " @ " + PointerText(context) + "]";
    return prefix;
}

std::string FormatArgs(const char* format, va_list args)
{
    char buffer[2048] = {};
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof buffer)
        return std::string(buffer); // up to the first zero byte
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    return std::string(big.c_str());
}

void LogHook(void* context, int level, const char* format, va_list args)
{
    TLogState& state = State();
    if (level >= 0)
        level &= 0xff; // the high bits carry a colour hint
    if (level > state.engineLevel.load(std::memory_order_relaxed))
        return;
    const uint32_t threadId = CurrentThreadID();
    // Lines are collected under the lock and delivered after it is released: delivery may wait
    // for the main thread, which may itself be logging.
    std::vector<std::string> lines;
    {
        std::lock_guard lock(state.hookLock);
        const std::string message = FormatArgs(format, args);
        std::string& pending = state.pending[threadId];
        const bool startsLine = pending.empty();
        const std::string callText = startsLine ? ContextPrefix(context) + message : message;
        // Only a whole line counts as a repeat: a piece that ends another thread's line may equal
        // the last piece of this thread, and counting it would merge two lines.
        if (startsLine && !callText.empty() && callText.back() == '\n' && callText == state.lastMessage)
        {
            ++state.repeatCount;
            state.pending.erase(threadId);
            return;
        }
        pending += callText;
        if (state.repeatCount > 0)
        {
            lines.push_back(FormatText("    Last message repeated %d times", state.repeatCount));
            state.repeatCount = 0;
        }
        state.lastMessage = callText;
        for (size_t lineEnd = pending.find('\n'); lineEnd != std::string::npos; lineEnd = pending.find('\n'))
        {
            lines.push_back(pending.substr(0, lineEnd));
            pending.erase(0, lineEnd + 1);
        }
        if (pending.empty())
            state.pending.erase(threadId); // keeps the table small as threads come and go
    }
    if (lines.empty())
        return;
    TFFLogger* logger = nullptr;
    {
        std::lock_guard lock(state.loggerLock);
        logger = state.current;
        if (!logger)
            return;
    }
    const TLogLevel logLevel = EngineToLogLevel(level);
    for (const std::string& line : lines)
        logger->Deliver(logger, threadId, logLevel, line);
}
} // namespace

int32_t LogLevelToEngine(TLogLevel level)
{
    return (static_cast<int32_t>(level) - 1) * 8;
}

TLogLevel EngineToLogLevel(int32_t engineLevel)
{
    const int32_t ordinal = engineLevel / 8 + 1;
    if (ordinal < 0)
        return llQuiet;
    if (ordinal >= 7)
        return llDebug;
    return static_cast<TLogLevel>(ordinal);
}

TFFLogger::TFFLogger()
{
    TLogState& state = State();
    std::unique_ptr<TFFLogger> replaced;
    std::lock_guard lock(state.loggerLock);
    if (state.current)
    {
        if (state.current != state.onDemand.get())
            throw FFmpegException("Allow creating only one instance of TFFLogger.");
        replaced = std::move(state.onDemand); // destroyed after the lock is released
        state.current = nullptr;
    }
    m_logLevel.store(EngineToLogLevel(state.engineLevel.load()));
    state.current = this;
}

TFFLogger::~TFFLogger()
{
    TLogState& state = State();
    std::lock_guard lock(state.loggerLock);
    if (state.current == this)
        state.current = nullptr;
}

void TFFLogger::SetLogLevel(TLogLevel level)
{
    if (level == LogLevel())
        return;
    m_logLevel.store(level);
    ApplyLevel();
}

void TFFLogger::SetLogLevelByName(const std::string& name)
{
    static const char* const names[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int32_t engineLevel = 0;
    bool found = false;
    for (int32_t i = 0; i < 8; ++i)
        if (lower == names[i])
        {
            engineLevel = LogLevelToEngine(static_cast<TLogLevel>(i));
            found = true;
        }
    if (!found)
    {
        const char* end = name.data() + name.size();
        const auto [last, error] = std::from_chars(name.data(), end, engineLevel);
        if (name.empty() || error != std::errc() || last != end)
            throw FFmpegException("'" + name + "' is not a valid integer value");
    }
    SetLogLevel(EngineToLogLevel(engineLevel));
}

void TFFLogger::SetOnLog(TLogEvent handler)
{
    std::lock_guard lock(m_onLogLock);
    m_onLog = std::move(handler);
}

bool TFFLogger::HasOnLog() const
{
    std::lock_guard lock(m_onLogLock);
    return static_cast<bool>(m_onLog);
}

void TFFLogger::Hook()
{
    av_log_set_callback(&LogHook);
    State().hooked.store(true);
    ApplyLevel();
}

void TFFLogger::ApplyLevel()
{
    TLogState& state = State();
    if (!state.hooked.load())
        return;
    const int32_t engineLevel = LogLevelToEngine(LogLevel());
    state.engineLevel.store(engineLevel);
    av_log_set_level(engineLevel);
}

bool TFFLogger::Passes(TLogLevel level) const
{
    const TLogLevel current = LogLevel();
    return level <= current || (level == llVerbose && current != llQuiet);
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& text)
{
    if (Passes(level))
        Deliver(sender, CurrentThreadID(), level, text);
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...)
{
    if (!Passes(level) || !HasOnLog())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    Deliver(sender, CurrentThreadID(), level, text);
}

void TFFLogger::Deliver(const void* sender, uint32_t threadId, TLogLevel level, const std::string& text) const
{
    TLogEvent handler;
    {
        std::lock_guard lock(m_onLogLock);
        handler = m_onLog;
    }
    if (!handler)
        return;
    // A failing log handler must not break the engine, and nothing may unwind through FFmpeg.
    try
    {
        if (TriggerEventInMainThread() && !MainThread().IsMainThread())
            MainThread().Send([&] { handler(sender, threadId, level, text); });
        else
            handler(sender, threadId, level, text);
    }
    catch (...)
    {
    }
}

TFFLogger& Logger()
{
    TLogState& state = State();
    std::lock_guard lock(state.loggerLock);
    if (!state.current)
    {
        // The public constructor registers itself under this lock, so build it unregistered.
        state.onDemand.reset(new TFFLogger(TFFLogger::TOnDemand{}));
        state.current = state.onDemand.get();
    }
    return *state.current;
}

bool LoggerExists()
{
    TLogState& state = State();
    std::lock_guard lock(state.loggerLock);
    return state.current != nullptr;
}

TFFLogger::TFFLogger(TOnDemand)
{
    m_logLevel.store(EngineToLogLevel(State().engineLevel.load()));
}
