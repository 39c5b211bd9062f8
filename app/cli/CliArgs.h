#pragma once
// The command line of vantorix-cli: its commands, their options and the help text.
//
// Threads: main thread only (pure functions).

#include "ResolverChoice.h"

#include <cstdint>
#include <string>
#include <vector>

// Exit codes, as documented in the help text.
enum TCliExitCode : int
{
    ceSuccess = 0,      // every task succeeded (probe: every file opened)
    ceFailed = 1,       // some task or file failed, or nothing could be queued
    ceUsage = 2,        // the command line was wrong, or the output folder cannot be written
    ceInterrupted = 130 // stopped by Ctrl+C (SIGINT); SIGTERM gives 143
};

enum class TCliCommand
{
    Help,
    Version,
    Formats,
    Probe,
    Convert,
    Download,
};

struct TCliArguments
{
    TCliCommand Command = TCliCommand::Help;
    std::vector<std::string> Files;
    bool Json = false; // probe, convert: JSON lines on standard output instead of text
    // convert
    uint8_t FormatClass = 0;
    int32_t Format = 0;
    int32_t Preset = -1; // validated against the format's list
    bool Join = false;
    std::string OutputDir; // download: empty for the current folder
    // download
    std::vector<std::string> Links;
    bool PreferQuality = true;
    std::vector<uint8_t> QualityOrder; // quality indices in the order tried; empty: the default order
    std::string ServiceHost;
    TResolverKind Resolver = TResolverKind::rkAuto;
    std::string ExtractorPath;
};

struct TCliParseResult
{
    bool Ok = false;
    std::string Error; // one line, without the program name
    TCliArguments Arguments;
};

// A path of the command line as a full, normalised path (the input list holds full paths).
std::string FullPath(const std::string& path);

// `args` are the arguments after the program name.
TCliParseResult ParseCommandLine(const std::vector<std::string>& args);

std::string CliHelpText();
std::string CliVersionText();
// The catalogue: classes, formats with their extension, presets with index and caption.
std::string CliFormatsText();
