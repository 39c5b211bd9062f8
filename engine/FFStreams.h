#pragma once
// The per-file and per-stream state of a conversion task: opened inputs and outputs and, once the
// run has started, the tables that connect input streams to output streams.
//
// Threads: owned by one TFFmpeg; written by the thread that adds files, then by the task's own
// thread while it runs, except the fields marked as the encoder's: those belong to the worker of
// the stream's encoder (FFStreamWorker.h) while it runs, and the ones also read by the task
// thread are guarded by the task's output lock.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

#include "FFPictureFit.h"
#include "FFQualityStats.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStreamWorker;
struct SwsContext;
struct SwrContext;
struct AVFilterGraph;
struct AVFilterContext;

struct TInputFile
{
    AVFormatContext* Context = nullptr;
    std::string FileName;
    int64_t TsOffset = 0;            // µs added to every packet time
    int64_t StartTime = 0;           // "ss" given for this input, µs
    std::vector<double> TsScale;     // "itsscale" per stream (1 = none)
    std::vector<const AVCodec*> ForcedDecoders; // per stream; nullptr = by codec id
    std::vector<bool> StreamDiscarded; // "vn"/"an"/"sn"/program selection at open
    bool Eof = false;
    bool NoPacketNow = false;        // the last read said "try again"
    int FirstStream = 0;             // index of its first stream in the input-stream table
    int StreamCount = 0;             // streams known at set-up; later ones are ignored
};

struct TInputStream
{
    int FileIndex = 0;
    int StreamIndex = 0;
    AVStream* Stream = nullptr;
    AVCodecContext* Decoder = nullptr;
    bool Discard = true;             // no output uses it
    bool DecodingNeeded = false;
    int64_t NextPts = AV_NOPTS_VALUE; // µs, expected time of the next packet
    int64_t Pts = 0;                 // µs, time of the current frame
    bool IsStart = true;
    int64_t RateEmuStart = 0;        // "re": wall clock of the stream's start, µs
    bool PastRecordingTime = false;
    bool Flushed = false;
    bool MultipleFramesLogged = false;
    int32_t PictureCount = 0;        // decoded pictures, numbering the video input hook's calls
    // With a filter chain: source and sink of the graph that feeds this stream's encoder.
    AVFilterGraph* FilterGraph = nullptr;
    AVFilterContext* FilterSource = nullptr;
    AVFilterContext* FilterSink = nullptr;
};

struct TOutputStream
{
    int FileIndex = 0;
    int Index = 0;                   // stream index inside the output
    AVStream* Stream = nullptr;
    AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
    bool Copy = false;
    AVCodecContext* Encoder = nullptr; // owned by entry 0 of a joined output
    bool SharedEncoder = false;      // joined entries after the first borrow entry 0's encoder
    AVCodecID SavedCodecId = AV_CODEC_ID_NONE;
    int SourceIndex = -1;            // into the input-stream table; -1: filled, the joined part lacks it
    int SyncIndex = -1;
    bool EncodingNeeded = false;
    int64_t FrameNumber = 0;         // pictures or audio frames written
    int64_t SyncOpts = 0;            // next output time stamp, encoder time base
    int64_t LastTimeUs = 0;          // output time reached, µs
    // The encoder's stage: its worker, or none when the task runs all stages on its own thread.
    // Joined entries after the first share entry 0's, as they share its encoder.
    TStreamWorker* Worker = nullptr;
    float LastQuality = -1.0f;       // the encoder's, output lock: lambda of the last coded picture; -1 unknown
    char LastPictType = '?';         // the encoder's, output lock
    TPictureErrors PictureErrors;    // the encoder's, output lock: "psnr", squared errors the encoder reported
    // The encoder's: FrameNumber and SyncOpts as they stood when the encoder took its last
    // picture (the task thread's run ahead by what is queued), for "vstats".
    int64_t EncoderFrameNumber = 0;
    int64_t EncoderSyncOpts = 0;
    bool SeenKeyFrame = false;       // stream copy starts at a key frame
    std::vector<std::string> BitstreamFilterNames;
    std::vector<AVBSFContext*> BitstreamFilters;
    std::vector<int64_t> ForcedKeyFrames; // µs, sorted
    size_t NextForcedKeyFrame = 0;

    // Video conversion when the picture differs from what the encoder takes (the encoder's,
    // FitPicture aside). With FitPicture
    // (a fixed frame) a picture of another shape is scaled into ScalerRect of a black frame.
    bool FitPicture = false;
    SwsContext* Scaler = nullptr;
    AVFrame* ScaledFrame = nullptr;
    int ScalerWidth = 0, ScalerHeight = 0, ScalerFormat = -1;
    TPictureRect ScalerRect;
    AVFrame* FillFrame = nullptr;    // the encoder's: the black picture of a joined part without pictures
    // "vf": the size the chain takes in; every joined input is scaled to it first.
    int FilterInputWidth = 0, FilterInputHeight = 0;

    // Audio conversion into the encoder's format and frame size.
    SwrContext* Resampler = nullptr;
    int ResamplerRate = 0, ResamplerFormat = -1, ResamplerChannels = 0;
    AVAudioFifo* Fifo = nullptr;     // joined entries after the first borrow entry 0's
    bool AudioSyncStarted = false;   // "async": the first samples have been placed

    FILE* PassLog = nullptr;         // the encoder's: pass 1 statistics
    std::string PassStats;           // pass 2 statistics, kept alive while the encoder uses them
};

struct TOutputFile
{
    AVFormatContext* Context = nullptr;
    std::string FileName;
    std::vector<std::unique_ptr<TOutputStream>> Streams;
    AVDictionary* MuxOptions = nullptr; // private muxer options for the header
    bool SharedContext = false;      // joined entries after the first
    bool HeaderWritten = false;
};
