/*
 * Collects what the engine logs so that tests can check it, and gives every engine test the same
 * start. TLogRecorder wires a TFFLogger callback that appends each (level, text) pair to a list
 * under a mutex. Its query methods take the same lock and scan that list. EngineTest first
 * requires the libraries to load from "lib", then makes a fresh recorder for the test, and drops
 * it at tear-down.
 */
#pragma once
// Shared set-up of the engine tests: libraries checked once, and a logger that records lines.
#include "FFLoad.h"
#include "FFLog.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Records every line the engine logs (delivered on the calling thread).
class TLogRecorder
{
public:
    TLogRecorder()
    {
        // Lines arrive on whichever thread logs them, including worker threads, which is why every
        // access to m_lines takes m_lock.
        m_logger.SetTriggerEventInMainThread(false);
        m_logger.SetLogLevel(llInfo);
        m_logger.SetOnLog([this](const void*, uint32_t, TLogLevel level, const std::string& text) {
            std::lock_guard lock(m_lock);
            m_lines.push_back({level, text});
        });
    }
    // Both the level and the whole text must match exactly; ContainsText below ignores the level.
    bool Contains(TLogLevel level, const std::string& text)
    {
        std::lock_guard lock(m_lock);
        for (const auto& [lineLevel, lineText] : m_lines)
            if (lineLevel == level && lineText == text)
                return true;
        return false;
    }
    bool ContainsText(const std::string& text)
    {
        std::lock_guard lock(m_lock);
        for (const auto& line : m_lines)
            if (line.second == text)
                return true;
        return false;
    }
    // A line shorter than the prefix compares only its own length and so never matches; an empty
    // prefix returns every line.
    std::vector<std::string> LinesStartingWith(const std::string& prefix)
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> lines;
        for (const auto& line : m_lines)
            if (line.second.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line.second);
        return lines;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_lines.clear();
    }
    TFFLogger& Logger() { return m_logger; }

private:
    TFFLogger m_logger;
    std::mutex m_lock;
    std::vector<std::pair<TLogLevel, std::string>> m_lines;
};

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The assertion ends the test here, before a recorder exists, and reports the loader's
        // reason.
        ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
        m_log = std::make_unique<TLogRecorder>();
    }
    void TearDown() override { m_log.reset(); }

    std::unique_ptr<TLogRecorder> m_log;
};
