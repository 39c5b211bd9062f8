#pragma once
// How vantorix-cli convert reports a batch: as text for a person (progress on standard error,
// "OK"/"FAILED"/"STOPPED" lines and a summary on standard output) or as JSON lines on standard
// output for a script, one object per progress step, per result and for the summary.
//
// Threads: main thread only.

#include "TerminalProgress.h"

#include <memory>
#include <string>
#include <vector>

enum class TTaskStatus
{
    Converted,
    Failed,
    Stopped,
};

struct TTaskResult
{
    TTaskStatus Status = TTaskStatus::Failed;
    int TaskNumber = 0;              // from 1; 0 for an input that could not be queued
    std::vector<std::string> Inputs; // one, or every input of a join
    bool Joined = false;
    std::string Output;      // empty when nothing was written
    std::string Error;       // a failure's message
    std::string FailedInput; // the part of a join that the failure names; empty otherwise
    bool Shortened = false;  // stopped while it ran: the output holds what was written
};

struct TBatchSummary
{
    int Converted = 0;
    int Failed = 0;
    int Stopped = 0;
    double ElapsedSeconds = -1; // -1 when no task was started
    int ExitCode = 0;
};

class TConvertReport
{
public:
    virtual ~TConvertReport() = default;
    virtual void Progress(const TProgressSample& sample) = 0;
    virtual void Result(const TTaskResult& result) = 0;
    virtual void Summary(const TBatchSummary& summary) = 0;
};

std::unique_ptr<TConvertReport> MakeConvertReport(bool json, TTerminal& terminal);
