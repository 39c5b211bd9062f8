#pragma once
// The encoder component: a queue of conversion tasks (TFFmpeg) that run one after another or a
// few at a time on worker threads, with progress records, one end record per task and a final end
// record for the whole queue.
//
// Threads: the operations (AddTask ... ClearTasks, the setters, LoadLibraries) are called by the
// host's thread; Stop may be called from any thread, also from inside an event handler.
// OnProgress runs on the main thread when TriggerEventInMainThread is set (the task waits until
// it returns), otherwise in the task's thread. OnTerminate never runs on the main thread when the
// queue runs on worker threads: each record comes from a short-lived delivery thread, and the
// final record (TaskIndex -1) always comes last. With StartTask(0) the records are delivered in
// the thread that called StartTask. OnBeforeFindStreamInfo runs in the thread that adds the file.
// OnPreviewBitmap is delivered like OnProgress. OnAudioHook, OnVideoInputHook and
// OnVideoOutputHook always run in the task's thread, serialised over all tasks (the two video
// hooks share one lock); the bitmap and the record are valid only during the call.

#include "FFDecode.h"
#include "FFOptionRecords.h"
#include "FFUtils.h"
#include "FFmpeg.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVFormatContext;
class TFFEncoder;

struct TProgressInfo
{
    int32_t TaskIndex = 0;
    int32_t FileIndex = 0;       // input read last; -1 in the task's last report
    int32_t CurrentFrame = -1;   // frames written on the first video stream; -1 without video
    int32_t CurrentFPS = -1;     // 0 during the first second; -1 without video
    float Quality = -1.0f;       // quantizer of the last coded picture; -1 without video or for copy
    float BitRate = 0.0f;        // kbit/s
    int64_t CurrentSize = 0;     // bytes written to the first output
    int64_t CurrentDuration = 0; // µs, smallest output time over all streams, at least 10 ms;
                                 // in the last report of a task that ran to its end at least TotalDuration
    int64_t TotalDuration = -1;  // µs, -1 unknown
};
using PProgressInfo = TProgressInfo*;

struct TTerminateInfo
{
    int32_t TaskIndex = -1;      // -1: the final record of the queue
    bool Finished = false;       // the loop ran to its end without a stop request or an error
    bool Exception = false;      // an error ended the task or prevented its start
    std::string ExceptionMsg;
};

struct TPreviewInfo
{
    int32_t TaskIndex = 0;
    const TBitmap* Bitmap = nullptr;
    int32_t FrameNumber = 0;     // 1-based, on its output stream
    int64_t PTS = 0;             // µs
};

struct THookInfo
{
    int32_t TaskIndex = 0;
    TBitmap* Bitmap = nullptr;
    int32_t FrameNumber = 0;
    int64_t PTS = 0;
    bool Update = true;
    bool StopHook = false;
};
using PHookInfo = THookInfo*;

using TProgressEvent = std::function<void(TFFEncoder* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent = std::function<void(TFFEncoder* Sender, const TTerminateInfo& ATerminateInfo)>;
using TBeforeFindStreamInfoEvent = std::function<void(TFFmpeg* Sender, AVFormatContext* AFormatContext)>;
using TPreviewBitmapEvent = std::function<void(TFFEncoder* Sender, const TPreviewInfo& APreviewInfo)>;
using TVideoHookEvent = std::function<void(TFFEncoder* Sender, PHookInfo AHookInfo)>;
// ASample: interleaved samples of ASampleFormat (a packed format), ASize bytes; the handler may
// change them in place.
using TAudioHookEvent = std::function<void(TFFEncoder* Sender, int32_t ATaskIndex, int64_t APTS, uint8_t* ASample,
                                           int32_t ASize, int32_t ASampleRate, int32_t AChannels,
                                           AVSampleFormat ASampleFormat)>;

class TFFEncoder : public TFFBaseComponent
{
public:
    static constexpr int kTaskCapacity = 20;

    TFFEncoder();
    ~TFFEncoder() override;

    std::string Version() const { return "3.9"; }

    bool LibrariesLoaded() const;
    // False with LastErrorMessage() when a library of the folder does not serve.
    bool LoadLibraries(const std::string& path);
    TFFDecoder& Decoder() { return m_decoder; }
    const std::string& LastErrorMessage() const { return m_lastErrorMessage; }

    // Task index or -1 (LastErrorMessage). options may be nullptr; an empty FileName in it is filled.
    int AddTask(const std::string& fileName, TInputOptions* options = nullptr);
    bool AddInputFile(int taskIndex, const std::string& fileName, TInputOptions* options = nullptr);
    bool SetOutputFile(int taskIndex, const std::string& fileName, TOutputOptions* options = nullptr);
    void RemoveTask(int taskIndex);
    int TaskCount() const;
    // The task object, for the host to read its totals; nullptr for a bad index.
    TFFmpeg* Task(int taskIndex) const;

    // count > 0: at most `count` tasks at once on worker threads, returns at once. count <= 0:
    // all tasks in the calling thread, returns when the last has ended.
    void StartTask(int count);
    // Stops the queue: running tasks end at their next packet (outputs still finalised), queued
    // tasks end without running; every task reports its end and the final record follows.
    void Stop(bool wait);
    void ClearTasks();

    bool Preview() const { return m_preview.load(); }
    void SetPreview(bool value);
    bool PreviewBitmap() const { return m_previewBitmap.load(); }
    void SetPreviewBitmap(bool value);
    int ProgressInterval() const { return m_progressInterval.load(); }
    void SetProgressInterval(int ms) { m_progressInterval.store(ms <= 100 ? 100 : ms); }
    // Longest blocking open or read of a task's files, ms (0: no limit); copied into each task.
    int IOTimeout() const { return m_ioTimeout.load(); }
    // Runs every task's stages on one thread (off: reading/decoding and each output stream's
    // encoding overlap on their own threads). The output's packets are the same either way.
    bool SerialLoop() const { return m_serialLoop.load(); }
    void SetSerialLoop(bool serial) { m_serialLoop.store(serial); }
    void SetIOTimeout(int ms) { m_ioTimeout.store(ms); }
    TThreadPriority ThreadPriority() const { return m_threadPriority; }
    void SetThreadPriority(TThreadPriority priority) { m_threadPriority = priority; }
    bool TriggerEventInMainThread() const { return m_triggerInMainThread.load(); }
    void SetTriggerEventInMainThread(bool value) { m_triggerInMainThread.store(value); }

    void SetOnProgress(TProgressEvent handler);
    void SetOnTerminate(TTerminateEvent handler);
    void SetOnBeforeFindStreamInfo(TBeforeFindStreamInfoEvent handler);
    void SetOnPreviewBitmap(TPreviewBitmapEvent handler);
    void SetOnVideoInputHook(TVideoHookEvent handler);
    void SetOnVideoOutputHook(TVideoHookEvent handler);
    void SetOnAudioHook(TAudioHookEvent handler);

protected:
    // The relays the tasks call.
    virtual void DoVideoInputHook(TFFmpeg& task, TBitmap& bitmap, bool& update, bool& stopHook, int64_t pts,
                                  int32_t frameNumber);
    virtual void DoVideoOutputHook(TFFmpeg& task, TBitmap& bitmap, bool& update, bool& stopHook, int64_t pts,
                                   int32_t frameNumber);
    virtual void DoPreviewBitmap(TFFmpeg& task, const TBitmap& bitmap, int32_t frameNumber, int64_t pts);
    virtual void DoProgress(TFFmpeg& task, const TTaskProgress& progress);
    virtual void DoTerminate(TFFmpeg& task);
    void DoAudioHook(TFFmpeg& task, int64_t pts, uint8_t* samples, int32_t size, int32_t sampleRate, int32_t channels,
                     AVSampleFormat format);
    void DoBeforeFindStreamInfo(TFFmpeg& task, AVFormatContext* context);

private:
    struct TDeliveryState;

    void Guard(const char* operation) const;
    std::shared_ptr<TFFmpeg> TaskAt(int taskIndex) const;
    int IndexOf(const TFFmpeg& task) const;
    std::vector<std::shared_ptr<TFFmpeg>> Snapshot() const;
    int PreviewFlags() const { return (m_preview ? 1 : 0) | (m_previewBitmap ? 2 : 0); }
    // Takes the next queued task and starts it; false when none is pending.
    bool StartNextTask();
    void DeliverTerminate(const TTerminateInfo& info, bool final);
    // Connects the task's hooks that its options switch on to the relays.
    void ConnectHooks(TFFmpeg& task);
    void RelayVideoHook(TVideoHookEvent TFFEncoder::*event, TFFmpeg& task, TBitmap& bitmap, bool& update,
                        bool& stopHook, int64_t pts, int32_t frameNumber);

    TFFDecoder m_decoder;
    std::string m_lastErrorMessage; // host thread only

    mutable std::mutex m_listLock; // guards m_tasks; held only to look up or copy
    std::vector<std::shared_ptr<TFFmpeg>> m_tasks;

    // Guards the queue counters and flags; never held while a task runs or an event is delivered.
    mutable std::recursive_mutex m_queueLock;
    int m_finishedCount = 0;
    int m_nextTaskIndex = -1;
    int m_pendingCount = 0;
    bool m_working = false;
    bool m_async = false;
    bool m_allDoneDelivered = false;
    bool m_finalScheduled = false;

    std::atomic<bool> m_preview{false};
    std::atomic<bool> m_previewBitmap{false};
    std::atomic<int> m_progressInterval{500};
    std::atomic<int> m_ioTimeout{10000};
    std::atomic<bool> m_serialLoop{false};
    std::atomic<bool> m_triggerInMainThread{true};
    TThreadPriority m_threadPriority = TThreadPriority::Normal;

    mutable std::mutex m_eventLock; // guards the handlers; held only to copy one
    template <class THandler>
    void AssignEvent(THandler& slot, THandler handler)
    {
        std::lock_guard lock(m_eventLock);
        slot = std::move(handler);
    }
    TProgressEvent m_onProgress;
    TTerminateEvent m_onTerminate;
    TBeforeFindStreamInfoEvent m_onBeforeFindStreamInfo;
    TPreviewBitmapEvent m_onPreviewBitmap;
    TVideoHookEvent m_onVideoInputHook;
    TVideoHookEvent m_onVideoOutputHook;
    TAudioHookEvent m_onAudioHook;

    std::recursive_mutex m_progressLock; // serialises OnProgress calls made in worker threads
    TProgressInfo m_progressInfo;        // the one record handed to OnProgress
    std::mutex m_previewLock;            // serialises OnPreviewBitmap; guards m_previewInfo
    TPreviewInfo m_previewInfo;
    std::mutex m_videoHookLock;          // serialises both video hooks; guards m_hookInfo
    THookInfo m_hookInfo;
    std::mutex m_audioHookLock;          // serialises OnAudioHook

    std::shared_ptr<TDeliveryState> m_delivery; // shared with the delivery threads, which may outlive a call
};
