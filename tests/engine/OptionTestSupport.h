#pragma once
// Helpers of the option tests: a capture of library log lines, a task's option state, and real
// encoders opened with the state's library options on tiny synthetic pictures.

#include "FFOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <string>
#include <vector>

// Collects av_log lines while it lives (restores FFmpeg's default callback afterwards).
class TLogCapture
{
public:
    TLogCapture();
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;
    bool Contains(const std::string& text, int level) const;
    std::vector<std::string> Lines() const;
};

// A task's options plus the table working on them, with an optional fake host.
struct TOptionFixture : TOptionHost
{
    TTaskOptions Options;
    TFFOptions Table{Options};
    int Outputs = 0;
    std::vector<AVRational> InputRates;
    std::vector<std::string> NewStreams; // kind letter + the encoder name in force at that moment

    explicit TOptionFixture(bool withHost = true) { Options.Host = withHost ? this : nullptr; }
    int OutputFileCount() const override { return Outputs; }
    void NewStream(AVMediaType kind) override;
    std::vector<AVRational> InputVideoRates() const override { return InputRates; }
};

struct TCodecContextDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;

// Opens a real encoder as the transcoder will: the encoder named in the task (or `fallback`), the
// task's size (64x48 when unset), rate, tag, sample rate and channels, then the task's library
// options. Empty when it does not open.
TCodecContextPtr OpenVideoForTask(const TTaskOptions& options, const char* fallback = "mpeg4");
TCodecContextPtr OpenAudioForTask(const TTaskOptions& options, const char* fallback = "mp2");

// Encodes a few frames and returns all packet bytes (H.264: Annex B stream).
std::string EncodeVideo(AVCodecContext* context, int frames = 2);

struct TH264Profile
{
    int ProfileIdc = 0;
    int Constraints = 0;
    int LevelIdc = 0;
};
// From the first sequence parameter set of an Annex B stream.
TH264Profile ReadH264Profile(const std::string& stream);
// The x264 settings text ("cabac=0 ref=1 ...") that x264 writes into the stream.
std::string X264Settings(const std::string& stream);
// One "name=value" item of an x264 settings text ("" when absent).
std::string X264Setting(const std::string& settings, const std::string& name);

// Private or generic option value as text, read back with av_opt_get.
std::string OptionText(void* object, const char* name);
