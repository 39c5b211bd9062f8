// A task's life: creation, start on a worker thread or in the caller's, stop, end and cleanup.
#include "FFmpeg.h"

#include "FFFilterLibrary.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "MainThread.h"

extern "C" {
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace
{
// Linux lets an unprivileged thread only lower its own priority, so the higher levels stay normal.
void ApplyPriority(TThreadPriority priority)
{
    int nice = 0;
    switch (priority)
    {
    case TThreadPriority::Idle: nice = 19; break;
    case TThreadPriority::Lowest: nice = 10; break;
    case TThreadPriority::Lower: nice = 5; break;
    default: return;
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

template <typename TRecord>
TRecord& StoredRecord(std::deque<TRecord>& records, int index, int capacity)
{
    if (index < 0 || index >= capacity)
        throw std::out_of_range("stored option record index");
    while (records.size() <= static_cast<size_t>(index))
        records.emplace_back();
    return records[static_cast<size_t>(index)];
}

// The cleanup steps must all run even when one fails.
template <typename F>
void Guarded(const void* sender, F step)
{
    try
    {
        step();
    }
    catch (const std::exception& error)
    {
        Logger().Log(sender, llQuiet, error.what());
    }
}
} // namespace

TFFmpeg::TFFmpeg(int capacity) : m_capacity(std::clamp(capacity, 1, 512))
{
    m_options.Host = this;
    m_options.ThreadCount = 0; // codec threading is automatic unless "threads" says otherwise
}

TFFmpeg::~TFFmpeg()
{
    if (m_running)
        RequestStop(true);
    if (m_worker.joinable())
    {
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();
        else
            m_worker.join();
    }
    if (m_terminator.joinable())
        m_terminator.join();
    CloseCodecs();
    CloseFiles();
}

TInputOptions& TFFmpeg::StoredInputOptions(int index)
{
    return StoredRecord(m_inputOptions, index, m_capacity);
}

TOutputOptions& TFFmpeg::StoredOutputOptions(int index)
{
    return StoredRecord(m_outputOptions, index, m_capacity);
}

std::string TFFmpeg::ErrorMessage() const
{
    std::lock_guard lock(m_stateLock);
    return m_errorMessage;
}

bool TFFmpeg::Start(bool threaded, TThreadPriority priority)
{
    std::unique_lock lock(m_stateLock);
    if (m_running || m_ended)
        return false;
    const char* problem = m_outputs.empty() ? "At least one output file must be specified"
                          : m_inputs.empty() ? "At least one input file must be specified"
                                             : nullptr;
    if (problem)
    {
        m_errorMessage = problem;
        m_errorOccurred = true;
        lock.unlock();
        Guarded(this, [this] { CloseFiles(); });
        Logger().Log(this, llQuiet, problem);
        EndRoutine();
        return false;
    }
    m_running = true;
    m_stopRequested = false;
    m_finished = false;
    m_done = false;
    m_threaded = threaded;
    if (threaded)
    {
        m_worker = std::thread([this, priority] {
            ApplyPriority(priority);
            Body();
        });
        return true;
    }
    lock.unlock();
    Body();
    return true;
}

void TFFmpeg::Body()
{
    m_finished = false;
    try
    {
        Transcode();
    }
    catch (const std::exception& error)
    {
        StopWorkers(); // the error is told once no worker writes any more
        Logger().Log(this, llQuiet, error.what());
        std::lock_guard lock(m_stateLock);
        m_errorMessage = error.what();
        m_errorOccurred = true;
    }
    Guarded(this, [this] { CloseCodecs(); });
    Guarded(this, [this] { CloseFiles(); });
    Guarded(this, [this] { m_hooks.EndRun(); });
    // The codec threads' heap arenas keep the pages of the run's pictures and packets otherwise,
    // so a long batch would hold the high-water mark of every arena it ever used. A sanitizer's
    // allocator has no such arenas, and trimming the unused system ones races with threads that
    // end meanwhile.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
    EndRoutine();
    SetDone(true);
}

void TFFmpeg::EndRoutine()
{
    {
        std::lock_guard lock(m_stateLock);
        m_running = false;
        m_ended = true;
    }
    if (m_onTerminate)
        m_onTerminate(*this);
}

void TFFmpeg::SetDone(bool done)
{
    {
        std::lock_guard lock(m_stateLock);
        m_done = done;
    }
    m_doneSignal.notify_all();
}

void TFFmpeg::RequestStop(bool wait)
{
    std::unique_lock lock(m_stateLock);
    if (m_running)
    {
        m_stopRequested = true;
        if (!m_threaded)
        {
            // Runs in some caller's thread: abort a blocking call at once.
            m_ioTimerStart = 0;
            return;
        }
        if (!wait || m_worker.get_id() == std::this_thread::get_id())
            return;
        lock.unlock();
        WaitUntil([this] { return m_done; });
        return;
    }
    if (m_ended)
        return;
    if (!m_terminator.joinable())
    {
        m_terminatorDone = false;
        m_terminator = std::thread([this] {
            EndRoutine();
            m_terminatorDone = true;
            m_doneSignal.notify_all();
        });
    }
    if (!wait)
        return;
    lock.unlock();
    WaitUntil([this] { return m_terminatorDone.load(); });
}

// Waits in 20 ms steps; the main thread keeps serving the calls a worker may be waiting on.
void TFFmpeg::WaitUntil(const std::function<bool()>& done)
{
    const bool mainThread = MainThread().IsMainThread();
    std::unique_lock lock(m_stateLock);
    while (!done())
    {
        if (mainThread)
        {
            lock.unlock();
            MainThread().ProcessPending();
            lock.lock();
            if (done())
                break;
        }
        m_doneSignal.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void TFFmpeg::CloseCodecs()
{
    for (TInputStream& ist : m_inputStreams)
    {
        avcodec_free_context(&ist.Decoder);
        if (ist.FilterGraph)
            FilterApi().avfilter_graph_free(&ist.FilterGraph);
        ist.FilterSource = ist.FilterSink = nullptr;
    }
    for (auto& output : m_outputs)
        for (auto& ost : output->Streams)
        {
            if (ost->SharedEncoder)
                ost->Encoder = nullptr;
            else if (ost->Encoder)
            {
                av_freep(&ost->Encoder->stats_in); // the pass-2 statistics are ours to free
                avcodec_free_context(&ost->Encoder);
            }
            sws_freeContext(ost->Scaler);
            ost->Scaler = nullptr;
            av_frame_free(&ost->ScaledFrame);
            av_frame_free(&ost->FillFrame);
            swr_free(&ost->Resampler);
            if (ost->Fifo && !ost->SharedEncoder)
                av_audio_fifo_free(ost->Fifo);
            ost->Fifo = nullptr;
            for (AVBSFContext*& filter : ost->BitstreamFilters)
                av_bsf_free(&filter);
            ost->BitstreamFilters.clear();
            if (ost->PassLog)
                std::fclose(ost->PassLog);
            ost->PassLog = nullptr;
        }
}

void TFFmpeg::CloseFiles()
{
    for (auto& output : m_outputs)
    {
        if (output->SharedContext)
            continue;
        AVFormatContext* context = output->Context;
        const bool writesFile = !(context->oformat->flags & AVFMT_NOFILE);
        if (writesFile && context->pb)
            avio_closep(&context->pb);
        av_dict_free(&output->MuxOptions);
        avformat_free_context(context);
        output->Context = nullptr;
        if (writesFile && FileSizeOf(output->FileName) == 0)
        {
            std::error_code ignored;
            std::filesystem::remove(output->FileName, ignored);
        }
    }
    m_outputs.clear();
    m_outputStreams.clear();
    // The attached probes look into the input contexts: they go first.
    m_inputDecoders.clear();
    for (auto& input : m_inputs)
        avformat_close_input(&input->Context);
    m_inputs.clear();
    m_inputStreams.clear();
    if (m_vstats)
        std::fclose(m_vstats);
    m_vstats = nullptr;
}
