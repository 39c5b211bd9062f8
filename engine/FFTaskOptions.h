#pragma once
// The option state of one conversion task: everything the option table writes and the task's
// opens consume, read from left to right as on a command line. An open resets the per-file
// settings it consumed; the fields say which open consumes them.
//
// Threads: a task's options are written and read by one thread at a time (the host's thread
// while files are added, then the task's own thread); nothing here locks.

#include "FFLibraryOptions.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kMaxStreams = 20;

// "map": input file/stream and the stream that output stream syncs to.
struct TStreamMap
{
    int FileIndex = 0;
    int StreamIndex = 0;
    int SyncFileIndex = 0;
    int SyncStreamIndex = 0;
};

// One side of a "map_meta_data" entry: type 'g' (global), 's' (stream), 'c' (chapter), 'p' (program).
struct TMetaDataSpec
{
    int FileIndex = 0;
    char Type = 'g';
    int Index = 0;
};

struct TMetaDataMap
{
    TMetaDataSpec Output;
    TMetaDataSpec Input;
};

struct TChapterMap
{
    int OutputFile = 0;
    int InputFile = 0;
};

// What the option table needs from the task that owns the options. The transcoder implements it;
// without a host the options that need open files fail as with no file open.
class TOptionHost
{
public:
    virtual ~TOptionHost() = default;
    virtual int OutputFileCount() const = 0;
    // Adds one stream of that kind to the last output file ("newvideo", "newaudio", "newsubtitle").
    virtual void NewStream(AVMediaType kind) = 0;
    // Frame rates of the video streams of the opened inputs, in input order (the targets' norm
    // detection; the older libraries kept them as the codec time base).
    virtual std::vector<AVRational> InputVideoRates() const = 0;
};

struct TCodecSelection
{
    std::string Name;  // encoder (before an input: decoder) for the next stream of the kind; empty = default
    bool Copy = false; // "copy": stream copy instead of coding
    uint32_t Tag = 0;  // "vtag"/"atag"/"stag"; 0 = none
    bool Disable = false; // "vn"/"an"/"sn"
    std::string Language;  // "vlang"/"alang"/"slang"
    std::vector<std::string> BitstreamFilters; // "vbsf"/"absf"/"sbsf" names, in order
};

struct TTaskOptions
{
    TOptionHost* Host = nullptr;
    bool StrictOptions = true;
    TLibraryOptions Library;

    // Container of the next open ("f"); cleared by it.
    std::string FormatName;

    // Picture settings for the next input/output stream; inputs overwrite them with their own.
    int FrameWidth = 0;
    int FrameHeight = 0;
    AVRational FrameRate{25, 0}; // denominator 0: not set
    double FrameAspectRatio = 0; // 0: not set
    // Given by "s" or "aspect" since the last input took over its own picture settings: a fixed
    // frame gets square pixels unless an aspect is given too, and pictures are fitted into it.
    bool FrameSizeGiven = false;
    bool FrameAspectGiven = false;
    AVPixelFormat FramePixFmt = AV_PIX_FMT_NONE;
    std::string VideoFilters; // "vf"/"vfilters"

    // Audio settings for the next stream.
    int AudioSampleRate = 44100;
    int AudioChannels = 2;
    AVSampleFormat AudioSampleFmt = AV_SAMPLE_FMT_NONE;
    int AudioVolume = 256; // 256 = unchanged

    // Per kind (video, audio, subtitle): codec name, copy, tag, switch, language, bitstream filters.
    TCodecSelection Video;
    TCodecSelection Audio;
    TCodecSelection Subtitle;

    // Fixed quantizers: "qscale" (video) and "aq" (audio); 0 = not set. The transcoder sets
    // AV_CODEC_FLAG_QSCALE and global_quality = q * FF_QP2LAMBDA when it creates the stream.
    double VideoQScale = 0;
    double AudioQScale = 0;

    std::vector<TStreamMap> StreamMaps;
    std::vector<TMetaDataMap> MetaDataMaps;
    std::vector<TChapterMap> ChapterMaps;
    bool MetadataGlobalAutoCopy = true;
    bool MetadataStreamsAutoCopy = true;
    bool MetadataChaptersAutoCopy = true;
    std::vector<std::pair<std::string, std::string>> Metadata; // for the next output; moved into it

    // Times in µs; AV_NOPTS_VALUE = not set.
    int64_t RecordingTime = AV_NOPTS_VALUE; // "t", next output
    int64_t StartTime = 0;                  // "ss"
    int64_t InputTsOffset = 0;              // "itsoffset", next input
    int64_t RecordingTimestamp = 0;         // "timestamp", whole seconds
    int64_t TotalDuration = -1;             // µs, -1 unknown
    int64_t LimitFileSize = 0;              // "fs", bytes
    std::array<double, kMaxStreams> InputTsScale = [] {
        std::array<double, kMaxStreams> scales{};
        scales.fill(1.0);
        return scales;
    }(); // "itsscale", next input

    // Switches.
    bool DoDump = false;      // "dump"
    bool DoHexDump = false;   // "hex"
    bool RateEmulation = false; // "re"
    bool LoopInput = false;   // "loop_input"
    bool CopyTs = false;      // "copyts"
    bool CopyTb = false;      // "copytb"
    bool Shortest = false;    // "shortest"
    bool ExitOnError = false; // "xerror"
    bool IntraOnly = false;   // "intra"
    bool SameQuality = false; // "sameq"
    bool Deinterlace = false; // "deinterlace"
    bool DoPsnr = false;      // "psnr"
    bool QpHistogram = false; // "qphist"
    bool ForceFps = false;    // "force_fps"
    bool InputSync = false;   // "isync"
    bool DoVStats = false;    // "vstats"

    // Counters and numbers.
    std::array<int, 4> MaxFrames{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}; // by AVMediaType: "vframes", "aframes", "dframes"
    int LoopOutput = 0;       // AVFMT_NOOUTPUTLOOP = -1, 0 = infinite
    int Verbosity = 1;        // "v"
    int ThreadCount = 1;      // "threads"
    int VideoSync = -1;       // "vsync", -1 automatic
    int AudioSync = 0;        // "async"
    int UseGlobalHeader = 0;  // "vglobal"
    int ProgramId = 0;        // "programid", 0 = none
    int CopyInitialNonKeyframes = 0; // "copyinkf"
    int VideoDiscard = 0;     // "vdt"
    int MeThreshold = 0;      // "me_threshold"
    int TopFieldFirst = -1;   // "top", -1 automatic
    int IntraDcPrecision = 8; // "dc"
    int VideoChannel = 0;     // "vc"
    int Pass = 0;             // "pass", 0 = single pass

    double AudioDriftThreshold = 0.1; // "adrift_threshold"
    double DtsDeltaThreshold = 10;    // "dts_delta_threshold"
    double MuxMaxDelay = 0.7;         // "muxdelay", s
    double MuxPreload = 0.5;          // "muxpreload", s

    std::string PassLogFileName;   // "passlogfile"
    std::string VStatsFileName;    // "vstats_file"; "vstats" names one in the program folder
    std::string ForcedKeyFrames;   // "force_key_frames", next output
    std::string VideoRcOverride;   // "rc_override"
    std::string TvStandard;        // "tvstd"

    std::map<int, int> StreamIds;            // "streamid": output stream index -> id, next output
    std::vector<uint16_t> IntraMatrix;       // "intra_matrix": 64 coefficients or empty
    std::vector<uint16_t> InterMatrix;       // "inter_matrix"

    // From the output record: which hooks run, and the bit depth of hook and preview bitmaps.
    bool AudioHook = false;
    bool VideoInputHook = false;
    bool VideoOutputHook = false;
    int BitsPixel = 24;
};
