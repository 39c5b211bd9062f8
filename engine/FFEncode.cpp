/*
 * Keeps a list of conversion tasks (TFFmpeg objects) that AddTask, AddInputFile and SetOutputFile
 * build and open, then runs them through StartTask and StartNextTask. In serial mode they run one
 * by one in the calling thread; otherwise a bounded number run at once on worker threads. Tasks
 * call back through lambdas into the Do... relays. Each relay copies the current handler under
 * m_eventLock and calls it without that lock, hopping to the main thread when asked. DoTerminate
 * counts ended tasks, starts the next queued one in async mode and, once all have ended, sends one
 * final record with TaskIndex -1. DeliverTerminate may hand records to detached threads that share
 * a TDeliveryState, so the destructor can wait for them and the final record can wait for earlier
 * task records.
 */
#include "FFEncode.h"

#include "FFLoad.h"
#include "FFLog.h"
#include "FFmpegException.h"
#include "MainThread.h"

#include <chrono>
#include <condition_variable>
#include <thread>

// What the short-lived delivery threads share with the component: they may still be finishing
// while the component is destroyed, which waits for `live` to reach 0.
struct TFFEncoder::TDeliveryState
{
    // lock guards live and pending; changed is notified each time a delivery thread finishes, and
    // every wait on it also times out after 10 ms.
    std::mutex lock;
    std::condition_variable changed;
    int live = 0;    // delivery threads not yet finished
    int pending = 0; // task records not yet handed to the handler
};

// The state is created once and reached through shared_ptr copies, so a detached delivery thread
// holding its own copy keeps it alive even after m_delivery is released.
TFFEncoder::TFFEncoder() : m_delivery(std::make_shared<TDeliveryState>()) {}

TFFEncoder::~TFFEncoder()
{
    {
        // Handlers are emptied first, so the end records raised while Stop and the task teardown
        // below run find no handler and start no new delivery thread.
        std::lock_guard lock(m_eventLock);
        m_onProgress = nullptr;
        m_onTerminate = nullptr;
        m_onBeforeFindStreamInfo = nullptr;
        m_onPreviewBitmap = nullptr;
        m_onVideoInputHook = nullptr;
        m_onVideoOutputHook = nullptr;
        m_onAudioHook = nullptr;
    }
    // Stop asks every task that has not ended to stop; it does nothing if no run was started.
    Stop(true);
    std::vector<std::shared_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard lock(m_listLock);
        // The tasks are swapped out under the lock and destroyed outside it, so no task is
        // destroyed while m_listLock is held.
        tasks.swap(m_tasks);
    }
    tasks.clear();
    // Delivery threads call no handler any more, but still touch the shared state.
    const bool mainThread = MainThread().IsMainThread();
    std::unique_lock lock(m_delivery->lock);
    while (m_delivery->live > 0)
    {
        // On the main thread, waiting alone would block main-thread work that a running delivery
        // handler may wait for, so pending work is processed between the 10 ms waits.
        if (mainThread)
        {
            lock.unlock();
            MainThread().ProcessPending();
            lock.lock();
        }
        m_delivery->changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

bool TFFEncoder::LibrariesLoaded() const
{
    return ::LibrariesLoaded();
}

bool TFFEncoder::LoadLibraries(const std::string& path)
{
    if (::LoadLibraries(path))
        return true;
    // Only the failure path touches m_lastErrorMessage; a success leaves the previous text in
    // place.
    m_lastErrorMessage = LastLoadError();
    return false;
}

void TFFEncoder::Guard(const char* operation) const
{
    std::lock_guard lock(m_queueLock);
    // m_working is set by StartTask and cleared only by ClearTasks, so after a run AddTask,
    // AddInputFile, SetOutputFile, RemoveTask and StartTask stay refused until ClearTasks.
    if (m_working)
        throw FFmpegException(FormatText("Cannot %s while working.", operation));
}

std::shared_ptr<TFFmpeg> TFFEncoder::TaskAt(int taskIndex) const
{
    std::lock_guard lock(m_listLock);
    // Out-of-range indices give nullptr; with 3 tasks, index 3 or -1 both return nullptr.
    if (taskIndex < 0 || taskIndex >= static_cast<int>(m_tasks.size()))
        return nullptr;
    return m_tasks[static_cast<size_t>(taskIndex)];
}

TFFmpeg* TFFEncoder::Task(int taskIndex) const
{
    // The raw pointer stays valid only while the list still holds the task, since the temporary
    // shared_ptr dies at the end of this line.
    return TaskAt(taskIndex).get();
}

int TFFEncoder::IndexOf(const TFFmpeg& task) const
{
    std::lock_guard lock(m_listLock);
    // Search by address; a task that was removed or cleared yields -1, the same index the final
    // terminate record uses.
    for (size_t i = 0; i < m_tasks.size(); ++i)
        if (m_tasks[i].get() == &task)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::shared_ptr<TFFmpeg>> TFFEncoder::Snapshot() const
{
    std::lock_guard lock(m_listLock);
    // Returning a copy lets callers call into tasks without holding m_listLock.
    return m_tasks;
}

int TFFEncoder::TaskCount() const
{
    std::lock_guard lock(m_listLock);
    return static_cast<int>(m_tasks.size());
}

int TFFEncoder::AddTask(const std::string& fileName, TInputOptions* options)
{
    Guard("AddTask");
    try
    {
        // Every task gets kTaskCapacity (20) input and output slots, the bound AddInputFile and
        // SetOutputFile check.
        auto task = std::make_shared<TFFmpeg>(kTaskCapacity);
        task->SetStrictOptions(true);
        task->SetVerbosity(1);
        task->SetPreviewFlags(PreviewFlags());
        // These two callbacks are set before the first open so they already apply to the first
        // input; progress and terminate are attached only after the open succeeds.
        task->SetOnBeforeFindStreamInfo([this](TFFmpeg& t, AVFormatContext* context) { DoBeforeFindStreamInfo(t, context); });
        task->Hooks().SetPreviewBitmap([this, t = task.get()](const TBitmap& bitmap, int32_t frameNumber, int64_t pts) {
            DoPreviewBitmap(*t, bitmap, frameNumber, pts);
        });
        // A new task has no inputs yet, so its first options go into stored slot 0.
        ApplyInputOptions(task->Table(), task->StoredInputOptions(0), options, fileName);
        task->SetIOTimeout(IOTimeout());
        // On failure the task is never listed and is freed when the local shared_ptr leaves scope.
        if (!task->OpenInputFile(fileName))
        {
            m_lastErrorMessage = task->ErrorText();
            return -1;
        }
        task->SetOnProgress([this](TFFmpeg& t, const TTaskProgress& progress) { DoProgress(t, progress); });
        task->SetOnTerminate([this](TFFmpeg& t) { DoTerminate(t); });
        std::lock_guard lock(m_listLock);
        m_tasks.push_back(std::move(task));
        // The index is computed while m_listLock is still held, so it is the position just pushed:
        // with two tasks listed it returns 2.
        return static_cast<int>(m_tasks.size()) - 1;
    }
    catch (const std::exception& error)
    {
        m_lastErrorMessage = error.what();
        return -1;
    }
}

bool TFFEncoder::AddInputFile(int taskIndex, const std::string& fileName, TInputOptions* options)
{
    Guard("AddInputFile");
    const std::shared_ptr<TFFmpeg> task = TaskAt(taskIndex);
    if (!task)
    {
        m_lastErrorMessage = FormatText("Invalid task index %d", taskIndex);
        return false;
    }
    // The next input's slot equals the current input count; with 20 inputs open, index 20 is
    // refused.
    const int index = task->InputCount();
    if (index >= task->Capacity())
    {
        m_lastErrorMessage = FormatText("max input files %d reached", task->Capacity());
        return false;
    }
    try
    {
        ApplyInputOptions(task->Table(), task->StoredInputOptions(index), options, fileName);
        task->SetIOTimeout(IOTimeout());
        if (task->OpenInputFile(fileName))
            return true;
        // The slot's stored options are reset so a later attempt at the same index starts from
        // defaults.
        task->StoredInputOptions(index) = TInputOptions{};
        m_lastErrorMessage = task->ErrorText();
        return false;
    }
    catch (const std::exception& error)
    {
        task->StoredInputOptions(index) = TInputOptions{};
        m_lastErrorMessage = error.what();
        return false;
    }
}

bool TFFEncoder::SetOutputFile(int taskIndex, const std::string& fileName, TOutputOptions* options)
{
    Guard("SetOutputFile");
    const std::shared_ptr<TFFmpeg> task = TaskAt(taskIndex);
    if (!task)
    {
        m_lastErrorMessage = FormatText("Invalid task index %d", taskIndex);
        return false;
    }
    const int index = task->OutputCount();
    if (index >= task->Capacity())
    {
        m_lastErrorMessage = FormatText("max output files %d reached", task->Capacity());
        return false;
    }
    try
    {
        // The returned lines are held back and applied only after the output has been opened.
        TOptionLines lines = ApplyOutputOptions(task->Table(), task->StoredOutputOptions(index), options, fileName);
        task->SetIOTimeout(IOTimeout());
        // Joining needs an options record; a null options pointer means no join.
        const bool join = options && options->JoinInputs;
        if (task->OpenOutputFile(fileName, join) < 0)
        {
            m_lastErrorMessage = task->ErrorText();
            task->StoredOutputOptions(index) = TOutputOptions{};
            return false;
        }
        if (options)
        {
            ApplyNewStreamLines(task->Table(), options, std::move(lines));
            if (join)
                task->PrepareJoin();
        }
        // Only the hooks that the task's options enable are connected to the relays.
        ConnectHooks(*task);
        return true;
    }
    catch (const std::exception& error)
    {
        m_lastErrorMessage = error.what();
        return false;
    }
}

void TFFEncoder::RemoveTask(int taskIndex)
{
    Guard("RemoveTask");
    std::shared_ptr<TFFmpeg> removed;
    {
        std::lock_guard lock(m_listLock);
        if (taskIndex < 0 || taskIndex >= static_cast<int>(m_tasks.size()))
            return;
        // The task is moved into removed, which is declared outside the block, so it is destroyed
        // after m_listLock is released.
        removed = std::move(m_tasks[static_cast<size_t>(taskIndex)]);
        m_tasks.erase(m_tasks.begin() + taskIndex);
    }
}

void TFFEncoder::StartTask(int count)
{
    Guard("StartTask");
    const int tasks = TaskCount();
    {
        std::lock_guard lock(m_queueLock);
        m_finishedCount = 0;
        m_nextTaskIndex = 0;
        // Every listed task starts as pending; StartNextTask takes them in list order from index
        // 0.
        m_pendingCount = tasks;
        m_allDoneDelivered = false;
        m_finalScheduled = false;
        m_async = count > 0;
        m_working = true;
    }
    if (tasks == 0)
    {
        // Nothing will ever end: report the end of the (empty) queue at once so a host waiting
        // for it does not hang.
        {
            std::lock_guard lock(m_queueLock);
            m_finalScheduled = true;
            m_allDoneDelivered = true;
        }
        // With no tasks, DeliverTerminate runs the handler directly when count <= 0 and on a
        // delivery thread when count > 0.
        DeliverTerminate(TTerminateInfo{-1, true, false, {}}, true);
        return;
    }
    if (count > 0)
    {
        // Starts up to count tasks; with 5 tasks and count 2, two start here and each DoTerminate
        // starts one more until none is pending.
        while (count-- > 0 && StartNextTask())
        {
        }
        return;
    }
    // In serial mode DoTerminate never starts a task, so this loop drives the whole queue.
    while (StartNextTask())
    {
    }
}

bool TFFEncoder::StartNextTask()
{
    std::shared_ptr<TFFmpeg> task;
    bool async = false;
    {
        std::lock_guard lock(m_queueLock);
        if (m_pendingCount <= 0)
            return false;
        --m_pendingCount;
        // m_listLock is taken inside m_queueLock here and in DoTerminate, so m_queueLock must
        // never be taken while m_listLock is held.
        task = TaskAt(m_nextTaskIndex++);
        async = m_async;
    }
    if (!task)
        return true;
    // Milliseconds to microseconds: the default 500 ms becomes 500000 µs.
    task->SetProgressIntervalUs(int64_t{ProgressInterval()} * 1000);
    task->SetSerialLoop(SerialLoop());
    // A task that runs or has ended (stopped before it could start) is not started again.
    task->Start(async, m_threadPriority);
    return true;
}

void TFFEncoder::Stop(bool wait)
{
    {
        std::lock_guard lock(m_queueLock);
        // Pending is zeroed even when idle, so no queued task starts afterwards; DoTerminate then
        // sees no pending work and schedules the final record.
        m_pendingCount = 0;
        if (!m_working)
            return;
    }
    // The snapshot lets RequestStop run without m_listLock, even when Stop is called from inside a
    // handler.
    for (const std::shared_ptr<TFFmpeg>& task : Snapshot())
        if (!task->Ended())
            task->RequestStop(wait);
}

void TFFEncoder::ClearTasks()
{
    {
        std::lock_guard lock(m_queueLock);
        // Clearing is allowed when idle or once the final record has been scheduled, which is why
        // DoTerminate sets m_allDoneDelivered before sending it.
        if (m_working && !m_allDoneDelivered)
            throw FFmpegException("Cannot ClearTasks while working.");
    }
    std::vector<std::shared_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard lock(m_listLock);
        tasks.swap(m_tasks);
    }
    tasks.clear();
    m_lastErrorMessage.clear();
    std::lock_guard lock(m_queueLock);
    m_finishedCount = 0;
    m_pendingCount = 0;
    // -1 matches the value the header gives before any run.
    m_nextTaskIndex = -1;
    m_working = m_async = m_allDoneDelivered = m_finalScheduled = false;
}

void TFFEncoder::SetPreview(bool value)
{
    m_preview = value;
    for (const std::shared_ptr<TFFmpeg>& task : Snapshot())
        task->SetPreviewFlags(PreviewFlags());
}

void TFFEncoder::SetPreviewBitmap(bool value)
{
    m_previewBitmap = value;
    for (const std::shared_ptr<TFFmpeg>& task : Snapshot())
        task->SetPreviewFlags(PreviewFlags());
}

void TFFEncoder::SetOnProgress(TProgressEvent handler)
{
    // A relay that already copied the old handler may still call it once after the replacement.
    AssignEvent(m_onProgress, std::move(handler));
}

void TFFEncoder::SetOnTerminate(TTerminateEvent handler)
{
    AssignEvent(m_onTerminate, std::move(handler));
}

void TFFEncoder::SetOnBeforeFindStreamInfo(TBeforeFindStreamInfoEvent handler)
{
    AssignEvent(m_onBeforeFindStreamInfo, std::move(handler));
}

void TFFEncoder::DoProgress(TFFmpeg& task, const TTaskProgress& progress)
{
    TProgressEvent handler;
    {
        std::lock_guard lock(m_eventLock);
        // The copy lets the handler run without m_eventLock, so it may replace handlers itself.
        handler = m_onProgress;
    }
    if (!handler)
        return;
    const int taskIndex = IndexOf(task);
    // handler and progress are captured by reference, which holds only because Send returns after
    // deliver has run.
    auto deliver = [this, &handler, &progress, taskIndex] {
        std::lock_guard lock(m_progressLock);
        m_progressInfo.TaskIndex = taskIndex;
        m_progressInfo.FileIndex = progress.FileIndex;
        m_progressInfo.CurrentFrame = progress.Frame;
        // A negative frame means no video, so FPS and Quality are reported as -1.
        m_progressInfo.CurrentFPS = progress.Frame < 0 ? -1 : progress.Fps;
        m_progressInfo.Quality = progress.Frame < 0 ? -1.0f : progress.Quality;
        m_progressInfo.BitRate = progress.BitRate;
        m_progressInfo.CurrentSize = progress.Size;
        m_progressInfo.CurrentDuration = progress.TimeUs;
        m_progressInfo.TotalDuration = progress.TotalDuration;
        handler(this, &m_progressInfo);
    };
    // No lock of ours is held across the hop; the main thread serialises the calls it runs.
    if (TriggerEventInMainThread() && !MainThread().IsMainThread())
        MainThread().Send(deliver);
    else
        deliver();
}

void TFFEncoder::DoTerminate(TFFmpeg& task)
{
    bool startNext = false;
    bool final = false;
    // The task's record goes out before it is counted, so the final record cannot overtake it.
    DeliverTerminate(TTerminateInfo{IndexOf(task), task.Finished(), task.ErrorOccurred(), task.ErrorMessage()}, false);
    {
        std::lock_guard lock(m_queueLock);
        ++m_finishedCount;
        // With 3 tasks and count 2, the first end starts the third task, the second end does
        // nothing, and the third end (finished 3 >= 3) schedules the final record.
        if (m_pendingCount > 0 && m_async)
            startNext = true;
        else if (m_pendingCount <= 0 && m_finishedCount >= TaskCount() && !m_finalScheduled)
        {
            final = true;
            // m_finalScheduled keeps a run to one final record even when several tasks end at
            // once.
            m_finalScheduled = true;
            // Set before the record leaves: its handler may call ClearTasks at once.
            m_allDoneDelivered = true;
        }
    }
    if (startNext)
        StartNextTask();
    if (final)
        DeliverTerminate(TTerminateInfo{-1, true, false, {}}, true);
}

void TFFEncoder::DeliverTerminate(const TTerminateInfo& info, bool final)
{
    TTerminateEvent handler;
    {
        std::lock_guard lock(m_eventLock);
        handler = m_onTerminate;
    }
    if (!handler)
        return;
    bool viaThread = false;
    {
        std::lock_guard lock(m_queueLock);
        // A serial run delivers in the task's own thread; async runs and calls outside a run go
        // through a delivery thread.
        viaThread = m_async || !m_working;
    }
    if (!viaThread)
    {
        handler(this, info);
        return;
    }
    // The thread takes its own copy of the state pointer so it can still use the state after the
    // component is gone.
    std::shared_ptr<TDeliveryState> state = m_delivery;
    {
        std::lock_guard lock(state->lock);
        ++state->live;
        // Only task records count as pending, since the final record waits for them.
        if (!final)
            ++state->pending;
    }
    std::thread([this, state, handler = std::move(handler), info, final] {
        if (final)
        {
            // The final record follows every task record already handed out.
            std::unique_lock lock(state->lock);
            // The final record waits until every task record already handed out has reached the
            // handler.
            while (state->pending > 0)
                state->changed.wait_for(lock, std::chrono::milliseconds(10));
        }
        handler(this, info);
        std::lock_guard lock(state->lock);
        if (!final)
            --state->pending;
        --state->live;
        state->changed.notify_all();
    }).detach();
}

void TFFEncoder::SetOnPreviewBitmap(TPreviewBitmapEvent handler)
{
    AssignEvent(m_onPreviewBitmap, std::move(handler));
}

void TFFEncoder::SetOnVideoInputHook(TVideoHookEvent handler)
{
    AssignEvent(m_onVideoInputHook, std::move(handler));
}

void TFFEncoder::SetOnVideoOutputHook(TVideoHookEvent handler)
{
    AssignEvent(m_onVideoOutputHook, std::move(handler));
}

void TFFEncoder::SetOnAudioHook(TAudioHookEvent handler)
{
    AssignEvent(m_onAudioHook, std::move(handler));
}

void TFFEncoder::ConnectHooks(TFFmpeg& task)
{
    const TTaskOptions& options = task.Options();
    // The closures keep a raw pointer, not a shared_ptr, so a task's own hooks do not keep that
    // task alive.
    TFFmpeg* t = &task;
    if (options.AudioHook)
        task.Hooks().SetAudioHook([this, t](uint8_t* samples, int32_t size, int32_t sampleRate, int32_t channels,
                                            AVSampleFormat format, int64_t pts) {
            DoAudioHook(*t, pts, samples, size, sampleRate, channels, format);
        });
    if (options.VideoInputHook)
        task.Hooks().SetVideoInputHook(
            [this, t](TBitmap& bitmap, bool& update, bool& stopHook, int64_t pts, int32_t frameNumber) {
                DoVideoInputHook(*t, bitmap, update, stopHook, pts, frameNumber);
            });
    if (options.VideoOutputHook)
        task.Hooks().SetVideoOutputHook(
            [this, t](TBitmap& bitmap, bool& update, bool& stopHook, int64_t pts, int32_t frameNumber) {
                DoVideoOutputHook(*t, bitmap, update, stopHook, pts, frameNumber);
            });
}

void TFFEncoder::DoVideoInputHook(TFFmpeg& task, TBitmap& bitmap, bool& update, bool& stopHook, int64_t pts,
                                  int32_t frameNumber)
{
    // The member pointer picks which handler slot the shared relay reads.
    RelayVideoHook(&TFFEncoder::m_onVideoInputHook, task, bitmap, update, stopHook, pts, frameNumber);
}

void TFFEncoder::DoVideoOutputHook(TFFmpeg& task, TBitmap& bitmap, bool& update, bool& stopHook, int64_t pts,
                                   int32_t frameNumber)
{
    RelayVideoHook(&TFFEncoder::m_onVideoOutputHook, task, bitmap, update, stopHook, pts, frameNumber);
}

void TFFEncoder::RelayVideoHook(TVideoHookEvent TFFEncoder::*event, TFFmpeg& task, TBitmap& bitmap, bool& update,
                                bool& stopHook, int64_t pts, int32_t frameNumber)
{
    TVideoHookEvent handler;
    {
        std::lock_guard lock(m_eventLock);
        handler = this->*event;
    }
    if (!handler)
        return;
    const int taskIndex = IndexOf(task);
    std::lock_guard lock(m_videoHookLock);
    // The record starts from the task's flags; the handler may change Update and StopHook, which
    // are copied back below.
    m_hookInfo = THookInfo{taskIndex, &bitmap, frameNumber, pts, update, stopHook};
    // A handler's exception passes to the task, which logs it and keeps the picture.
    handler(this, &m_hookInfo);
    update = m_hookInfo.Update;
    stopHook = m_hookInfo.StopHook;
}

void TFFEncoder::DoPreviewBitmap(TFFmpeg& task, const TBitmap& bitmap, int32_t frameNumber, int64_t pts)
{
    TPreviewBitmapEvent handler;
    {
        std::lock_guard lock(m_eventLock);
        handler = m_onPreviewBitmap;
    }
    if (!handler)
        return;
    const int taskIndex = IndexOf(task);
    // bitmap is captured by reference and is valid only until the task's callback returns, which
    // Send awaits.
    auto deliver = [this, &handler, &bitmap, taskIndex, frameNumber, pts] {
        std::lock_guard lock(m_previewLock);
        m_previewInfo = TPreviewInfo{taskIndex, &bitmap, frameNumber, pts};
        handler(this, m_previewInfo);
    };
    if (TriggerEventInMainThread() && !MainThread().IsMainThread())
        MainThread().Send(deliver);
    else
        deliver();
}

void TFFEncoder::DoAudioHook(TFFmpeg& task, int64_t pts, uint8_t* samples, int32_t size, int32_t sampleRate,
                             int32_t channels, AVSampleFormat format)
{
    TAudioHookEvent handler;
    {
        std::lock_guard lock(m_eventLock);
        handler = m_onAudioHook;
    }
    if (!handler)
        return;
    const int taskIndex = IndexOf(task);
    // One lock for all tasks, so audio handlers never run at the same time.
    std::lock_guard lock(m_audioHookLock);
    handler(this, taskIndex, pts, samples, size, sampleRate, channels, format);
}

void TFFEncoder::DoBeforeFindStreamInfo(TFFmpeg& task, AVFormatContext* context)
{
    TBeforeFindStreamInfoEvent handler;
    {
        std::lock_guard lock(m_eventLock);
        handler = m_onBeforeFindStreamInfo;
    }
    // The handler receives the task itself rather than the component, in the thread that is
    // opening the file.
    if (handler)
        handler(&task, context);
}
