#pragma once
// One conversion task: its options, its opened inputs and outputs, and its run (set-up, packet
// loop, end). The encoder component (FFEncode.h) queues TFFmpeg objects and relays their
// callbacks.
//
// Threads: options, OpenInputFile, OpenOutputFile, PrepareJoin and the setters run in the thread
// that adds files (the host's), before Start. The run (PrepareRun, the loop, cleanup) runs in the
// task's worker thread, or in the thread that called Start when not threaded. While the loop runs,
// each encoder of sound or pictures has a worker of its own (FFStreamWorker.h) that scales,
// encodes and writes; the methods that run there say so. RequestStop,
// SetPreviewFlags and the state queries may be called from any thread. OnProgress and OnTerminate
// are called in the thread that runs the task (OnTerminate of a task stopped before it ran: in a
// short-lived thread of its own).

#include "FFDecode.h"
#include "FFOptionRecords.h"
#include "FFOptions.h"
#include "FFStreamWorker.h"
#include "FFStreams.h"
#include "FFTaskOptions.h"
#include "FrameHook.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Scheduling priority of a task's worker thread.
enum class TThreadPriority
{
    Idle,
    Lowest,
    Lower,
    Normal,
    Higher,
    Highest,
    TimeCritical,
};

// What a task reports about its progress (the component turns it into TProgressInfo).
struct TTaskProgress
{
    int32_t FileIndex = 0;       // input read last; -1 in the last report
    int32_t Frame = -1;          // frames written on the first encoded video stream; -1 without video
    int32_t Fps = -1;
    float Quality = -1.0f;
    float BitRate = 0.0f;        // kbit/s
    int64_t Size = 0;            // bytes of the first output
    int64_t TimeUs = 10000;      // smallest output time over all streams
    int64_t TotalDuration = -1;  // µs, -1 unknown
};

class TFFmpeg : public TOptionHost
{
public:
    using TProgressCallback = std::function<void(TFFmpeg& task, const TTaskProgress& progress)>;
    using TTerminateCallback = std::function<void(TFFmpeg& task)>;
    using TBeforeFindStreamInfoCallback = std::function<void(TFFmpeg& task, AVFormatContext* context)>;

    // capacity: most inputs and most outputs (1 to 512).
    explicit TFFmpeg(int capacity);
    ~TFFmpeg() override;
    TFFmpeg(const TFFmpeg&) = delete;
    TFFmpeg& operator=(const TFFmpeg&) = delete;

    int Capacity() const { return m_capacity; }
    TTaskOptions& Options() { return m_options; }
    TFFOptions& Table() { return m_table; }
    void ApplyOption(const std::string& name, const std::string& value) { m_table.ApplyOption(name, value); }

    // Stored copies of the records the inputs and outputs were added with (index < Capacity()).
    // Made as they are first used: a queue of thousands of tasks holds one or two each.
    TInputOptions& StoredInputOptions(int index);
    TOutputOptions& StoredOutputOptions(int index);

    // False with ErrorText() when the file cannot be opened; the task stays as it was.
    bool OpenInputFile(const std::string& fileName);
    // Index of the new output, or -1 with ErrorText().
    int OpenOutputFile(const std::string& fileName, bool join);
    // Adds one stream of the kind to output `output` (throws FFmpegException).
    void CreateStream(AVMediaType kind, int output);
    // With a joined output: one output entry per further input and the summed duration.
    void PrepareJoin();

    int InputCount() const { return static_cast<int>(m_inputs.size()); }
    int OutputCount() const { return static_cast<int>(m_outputs.size()); }
    bool Joined() const { return m_joined; }
    TFFDecoder* InputDecoder(int index) const;

    // Runs the task; false when it is running or has ended already. threaded: in a new worker
    // thread; otherwise in the calling thread, returning when the task has ended.
    bool Start(bool threaded, TThreadPriority priority = TThreadPriority::Normal);
    // Ends the loop at the next packet (the output is still finalised). A task that never ran
    // ends at once from a short-lived thread. wait: returns when the task's thread has finished;
    // on the main thread, keeps running its pending calls meanwhile.
    void RequestStop(bool wait);

    bool Running() const { return m_running.load(); }
    bool Ended() const { return m_ended.load(); }
    bool Finished() const { return m_finished.load(); }
    bool ErrorOccurred() const { return m_errorOccurred.load(); }
    std::string ErrorMessage() const;
    const std::string& ErrorText() const { return m_errorText; }
    // The input of a joined task whose part failed the set-up (its file is named in the error
    // message); -1 when the error concerned no single part.
    int FailedInput() const { return m_failedInput.load(); }
    int64_t TotalDuration() const { return m_options.TotalDuration; }

    void SetOnProgress(TProgressCallback callback) { m_onProgress = std::move(callback); }
    void SetOnTerminate(TTerminateCallback callback) { m_onTerminate = std::move(callback); }
    void SetOnBeforeFindStreamInfo(TBeforeFindStreamInfoCallback callback) { m_onBeforeFindStreamInfo = std::move(callback); }
    // Bit 0: preview window, bit 1: preview bitmaps. Any thread.
    void SetPreviewFlags(int flags) { m_hooks.SetPreviewFlags(flags); }
    int PreviewFlags() const { return m_hooks.PreviewFlags(); }
    // The hook and preview callbacks; set them before the task starts.
    TFrameHooks& Hooks() { return m_hooks; }
    void SetProgressIntervalUs(int64_t us) { m_progressIntervalUs = us; }
    int64_t ProgressIntervalUs() const { return m_progressIntervalUs; }
    // One thread does every stage of the run, as the loop did before it was pipelined; for
    // comparing both loops' output. Set before the task starts.
    void SetSerialLoop(bool serial) { m_serialLoop = serial; }
    bool SerialLoop() const { return m_serialLoop; }
    void SetIOTimeout(int ms) { m_ioTimeoutMs.store(ms); }
    int IOTimeout() const { return m_ioTimeoutMs.load(); }
    void SetVerbosity(int verbosity) { m_options.Verbosity = verbosity; }
    void SetStrictOptions(bool strict) { m_options.StrictOptions = strict; }

    // TOptionHost
    int OutputFileCount() const override { return OutputCount(); }
    void NewStream(AVMediaType kind) override;
    std::vector<AVRational> InputVideoRates() const override;

private:
    // One frame slot of a video stream, numbered and timed by the task thread.
    struct TVideoSlot
    {
        int64_t Pts = 0;         // encoder time base
        int64_t TimeUs = 0;
        int32_t Number = 0;      // counted from 1
        bool KeyFrame = false;   // "force_key_frames"
        float SourceQuality = 0; // "sameq"
    };
    // What scaling a picture needs of its input stream, taken by the task thread (the demuxer
    // owns the stream).
    struct TPictureSource
    {
        TPictureRect Rect;       // where the picture goes in the encoder's frame
        int Width = 0, Height = 0, Format = -1; // the stream's picture at set-up
        int FileIndex = 0, StreamIndex = 0;
    };

    // Opening (FFmpeg.cpp).
    void OpenInputStreams(TInputFile& input);
    void TakePictureSettings(const AVStream& stream, unsigned index);
    bool EarlierInputHas(AVMediaType kind) const;
    void DecideOutputKinds(AVFormatContext* context, bool kinds[3]);
    void ConfigureVideoEncoder(TOutputStream& ost, AVFormatContext* output, const AVCodec* codec);
    void ConfigureAudioEncoder(TOutputStream& ost, const AVCodec* codec);
    const AVCodec* ChooseEncoder(AVMediaType kind, AVFormatContext* output, const std::string& name);
    void RemoveLastOutput();
    void StartIOTimer();
    void StopIOTimer();
    static int TimeoutCheck(void* task);
    static int StopCheck(void* task);
    static int OutputCheck(void* task);

    // The run (FFmpeg.cpp).
    void Body();
    void EndRoutine();
    void SetDone(bool done);
    void WaitUntil(const std::function<bool()>& done);

    // Set-up at the start of the run (FFTranscodeSetup.cpp).
    void PrepareRun();
    void BuildInputStreams();
    void CheckOutputs();
    void ChooseSources();
    void SetupStreamCopy(TOutputStream& ost, TInputStream& ist);
    void SetupEncoding(TOutputStream& ost, TInputStream* ist);
    void SetupFiller(TOutputStream& ost);
    void CheckJoinedParts();
    [[noreturn]] void JoinedInputError(int input, const std::string& reason);
    void SetupFilterGraph(TOutputStream& ost, TInputStream& ist);
    // Filter graphs (FFFilterGraph.cpp).
    void SetupJoinedFilterGraph(TOutputStream& ost, TInputStream& ist);
    void BuildFilterGraph(TInputStream& ist, const std::string& chain, AVPixelFormat format);
    void SetupPassLog(TOutputStream& ost);
    void OpenEncoders();
    void ShareJoinedBuffers();
    void OpenDecoders();
    void CopyMetadataAndChapters();
    void WriteHeaders();
    void LogStreamMapping();

    // The loop (FFTranscodeLoop.cpp).
    void Transcode();
    int ChooseInput();
    bool SwitchJoinedInput(int fileIndex);
    int OutputPacket(TInputStream& ist, const AVPacket* packet);
    void HandleFrame(TInputStream& ist, AVFrame* frame);
    void CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* packet);
    void DoAudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void EncodeAudioFromFifo(TOutputStream& ost, bool flush);
    // The encoders' stages (FFStreamWorker.h): one worker per encoder, none on the serial loop.
    void StartWorkers();
    // Runs `job` on the encoder's worker in order with the stream's earlier jobs, or here.
    void ToEncoder(TOutputStream& ost, TStreamWorker::TJob job);
    // Returns when every worker has done its queue; rethrows a worker's error.
    void WaitWorkers();
    void StopWorkers();
    // "async" (FFAudioSync.cpp).
    int SyncAudio(TOutputStream& ost, const AVFrame* frame);
    void InsertSilence(TOutputStream& ost, const AVFrame* like, int64_t count);
    void DoVideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    TPictureRect PictureRect(const TOutputStream& ost, const TInputStream& ist, const AVFrame* picture, int frameWidth,
                             int frameHeight);
    TPictureSource PictureSource(const TOutputStream& ost, const TInputStream& ist, const AVFrame* picture);
    AVFrame* ScaledPicture(TOutputStream& ost, const TPictureSource& source, AVFrame* frame);
    TVideoSlot NextVideoSlot(TOutputStream& ost, float sourceQuality);
    void EncodeVideoSlot(TOutputStream& ost, AVFrame* picture, const TVideoSlot& slot);
    void DrainEncoder(TOutputStream& ost);
    // Writes what the encoder hands out, until it wants input or `deadline` (av_gettime µs) passed.
    // On the stream's worker.
    void ReceivePackets(TOutputStream& ost, int64_t deadline = INT64_MAX);
    // With the output lock held.
    void WritePacket(TOutputStream& ost, AVPacket* packet);
    void WriteVStats(TOutputStream& ost, const AVPacket* packet);
    void DoSubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle& subtitle);
    // The filled parts of a join (FFJoinFill.cpp).
    static bool IsFiller(const TOutputStream& ost) { return ost.SourceIndex < 0; }
    int64_t StreamEndUs(const TOutputStream& ost) const;
    void FillJoinedGaps();
    int64_t FinishJoinedPart(int entry);
    void FillUpTo(TOutputStream& ost, int64_t endUs);
    void FillPictures(TOutputStream& ost, int64_t endUs);
    void FillSilence(TOutputStream& ost, int64_t endUs);
    AVFrame* BlackPicture(TOutputStream& ost);
    void DrainDecoder(TInputStream& ist);
    void FlushInputs();
    void FinishStoppedOutputs();
    std::vector<TOutputStream*> CurrentEntryStreams();
    void DeliverFrame(TInputStream& ist, AVFrame* frame);
    void DeliverFilteredFrames(TInputStream& ist);
    void Report(bool last, int fileIndex);
    std::string QualityReportText(const TOutputStream& video, bool last);
    // av_read_frame under the I/O time-out; a time-out is an error, not the end of the input.
    int ReadPacket(TInputFile& input, AVPacket* packet);
    int64_t OutputSize() const;

    // Cleanup.
    void CloseCodecs();
    void CloseFiles();

    TTaskOptions m_options;
    TFFOptions m_table{m_options};
    const int m_capacity;
    std::deque<TInputOptions> m_inputOptions; // a deque keeps handed-out references valid
    std::deque<TOutputOptions> m_outputOptions;
    std::vector<std::unique_ptr<TFFDecoder>> m_inputDecoders;

    std::vector<std::unique_ptr<TInputFile>> m_inputs;
    std::vector<std::unique_ptr<TOutputFile>> m_outputs;
    std::vector<TInputStream> m_inputStreams;
    std::vector<TOutputStream*> m_outputStreams; // all output entries' streams, in order
    bool m_joined = false;
    int m_currentInput = 0;
    std::string m_errorText;

    // The encoders' workers, and the lock of what they share with each other and the task thread:
    // the muxers, the byte counts, the quality figures and the "vstats" file.
    std::vector<std::unique_ptr<TStreamWorker>> m_workers;
    int m_videoWorkers = 0;
    mutable std::mutex m_outputLock;
    // The output hook and the preview keep one state for all video streams.
    std::mutex m_outputPictureLock;

    // Statistics of the run.
    int64_t m_videoBytes = 0, m_audioBytes = 0, m_extraBytes = 0; // output lock
    int64_t m_dupFrames = 0, m_dropFrames = 0;
    bool m_dupDropChanged = false;
    int64_t m_timerStart = 0;
    int64_t m_lastReport = 0;
    FILE* m_vstats = nullptr; // output lock
    TQpHistogram m_qpHistogram;

    std::atomic<int64_t> m_ioTimerStart{INT64_MAX}; // µs of the blocking call under way; INT64_MAX stopped
    std::atomic<bool> m_ioTimeoutLogged{false};
    std::atomic<int> m_ioTimeoutMs{10000};
    TFrameHooks m_hooks{this};
    int64_t m_progressIntervalUs = 500000;
    bool m_serialLoop = false;

    TProgressCallback m_onProgress;
    TTerminateCallback m_onTerminate;
    TBeforeFindStreamInfoCallback m_onBeforeFindStreamInfo;

    // Run state. m_stateLock guards the transitions between queued, running and ended and the
    // worker and terminating threads; the flags are atomics so that queries need no lock.
    mutable std::mutex m_stateLock;
    std::condition_variable m_doneSignal;
    bool m_done = true;              // guarded by m_stateLock: set while not running
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_errorOccurred{false};
    std::atomic<int> m_failedInput{-1};
    std::string m_errorMessage;      // guarded by m_stateLock
    std::thread m_worker;
    bool m_threaded = false;
    std::thread m_terminator;
    std::atomic<bool> m_terminatorDone{false};
};
