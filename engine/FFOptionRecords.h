#pragma once
// The records a host describes a task's inputs and outputs with, and how they become options of
// the task (FFOptions.h): which fields apply under which guard and in which order, and how the
// free option text ExtraOptions is read.
//
// Order for an output, later wins: target, encoder names, presets, ExtraOptions, typed fields,
// frame size and filter chain. With a target the record's bit rates are left out, except the
// audio bit rate when the record names an audio encoder other than the target's.
//
// Threads: records are plain values; the Apply functions run in the thread that adds files to
// the task.

#include "FFOptions.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TStreamInfo
{
    double Timestamp = -1.0; // local date-time in days since 1899-12-30; -1 not set, 0 now
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

struct TInputOptions
{
    std::string FileName;
    std::string FormatName;
    int64_t StartTime = AV_NOPTS_VALUE; // µs
    int32_t ProgramID = -1;
    std::string ExtraOptions;
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
};

struct TOutputOptions
{
    std::string FileName;
    std::string FileExt;
    std::string FormatName;
    int32_t PacketSize = -1;
    int32_t MuxRate = -1;
    float MuxDelay = -1.0f;   // s
    float MuxPreload = -1.0f; // s
    std::string AudioCodec;
    std::string AudioPreset;
    bool DisableAudio = false;
    int32_t AudioVolume = -1;
    int32_t AudioChannels = -1;
    int32_t AudioSampleRate = -1;
    int32_t AudioBitrate = -1;
    int32_t AudioBitrateTolerance = -1;
    std::string AudioLanguage;
    int32_t AudioSync = 0;
    std::string AudioTag;
    std::string VideoCodec;
    std::string VideoPreset;
    bool DisableVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string AspectRatio;
    int32_t GopSize = -1;
    int32_t VideoBitrate = -1;
    int32_t VideoMaxRate = -1;
    int32_t VideoMinRate = -1;
    int32_t VideoBitrateTolerance = -1;
    int32_t VideoBufSize = -1;
    int32_t VideoSync = -1;
    std::string VideoTag;
    std::string VideoFilters;
    std::string VideoLanguage;
    std::string SubtitleCodec;
    std::string SubtitlePreset;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;
    bool InputSync = false;
    bool CopyTimestamps = false;
    int64_t StartTime = AV_NOPTS_VALUE;     // µs
    int64_t RecordingTime = AV_NOPTS_VALUE; // µs
    TStreamInfo Metadata;
    int32_t TargetType = 0;        // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
    int32_t TargetNorm = 0;        // 0 auto, 1 "pal", 2 "ntsc"
    int32_t TargetDefaultNorm = 1; // 1 "pal", otherwise "ntsc"
    bool AudioHook = false;
    bool VideoInputHook = false;
    bool VideoOutputHook = false;
    int32_t BitsPixel = 24;
    bool JoinInputs = false;
    std::string ExtraOptions;
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
};

// Name/value lines in order.
using TOptionLines = std::vector<std::pair<std::string, std::string>>;

// ExtraOptions as lines: the text is trimmed, line breaks and "<CRLF>" become line feeds; the name
// is the part before the first "=" in lower case, the value the rest; neither is trimmed.
TOptionLines ExtraOptionLines(const std::string& text);

// Before an input is opened. `stored` is the task's copy for that input; without a record it is
// reset. An empty record FileName is filled with fileName.
void ApplyInputOptions(TFFOptions& table, TInputOptions& stored, TInputOptions* record, const std::string& fileName);

// Before an output is opened; returns the encoder/preset/size/filter lines for
// ApplyNewStreamLines. Without a record `stored` is reset and nothing is applied.
TOptionLines ApplyOutputOptions(TFFOptions& table, TOutputOptions& stored, TOutputOptions* record,
                                const std::string& fileName);

// After the output was opened: the "newaudio", "newvideo", "newsubtitle" lines of ExtraOptions,
// each preceded by its kind's encoder, preset, size and filter lines from `lines`.
void ApplyNewStreamLines(TFFOptions& table, const TOutputOptions* record, TOptionLines lines);

// A TStreamInfo Timestamp (local days since 1899-12-30) as seconds since 1970 UTC.
int64_t LocalDaysToUnixSeconds(double days);
