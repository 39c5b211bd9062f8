// The encoders' stages of a task's run: the task thread reads, decodes and takes every decision of
// the loop (input choice, limits, frame slots, sync), and hands the pictures and sound each encoder
// gets to that encoder's worker, which scales, encodes and writes them.
#include "FFmpeg.h"

#include "MainThread.h"

namespace
{
// Jobs that may wait per encoder: a few pictures (each holds a decoded frame), a few dozen sound
// frames (small, and the muxer interleaves them with the pictures).
constexpr size_t kVideoJobs = 4;
constexpr size_t kAudioJobs = 32;

bool HasWorker(const TOutputStream& ost)
{
    return !ost.Copy && ost.Encoder && (ost.Kind == AVMEDIA_TYPE_VIDEO || ost.Kind == AVMEDIA_TYPE_AUDIO);
}
} // namespace

// None on the serial loop, nor when the task runs on the main thread: the hooks and the preview
// reach the main thread from the encoder's stage, and would wait for a thread that waits for them.
// The workers need no interrupt scope of their own: writes go through each output's own check,
// which does not abort them while the task runs, whichever thread writes.
void TFFmpeg::StartWorkers()
{
    m_videoWorkers = 0;
    if (m_serialLoop || MainThread().IsMainThread())
        return;
    for (auto& output : m_outputs)
        for (size_t s = 0; s < output->Streams.size(); ++s)
        {
            TOutputStream& ost = *output->Streams[s];
            if (ost.SharedEncoder)
                ost.Worker = m_outputs.front()->Streams[s]->Worker;
            else if (HasWorker(ost))
            {
                m_workers.push_back(std::make_unique<TStreamWorker>(
                    ost.Kind == AVMEDIA_TYPE_VIDEO ? kVideoJobs : kAudioJobs));
                ost.Worker = m_workers.back().get();
                m_videoWorkers += ost.Kind == AVMEDIA_TYPE_VIDEO ? 1 : 0;
            }
        }
}

void TFFmpeg::ToEncoder(TOutputStream& ost, TStreamWorker::TJob job)
{
    if (ost.Worker)
        ost.Worker->Push(std::move(job));
    else
        job();
}

void TFFmpeg::WaitWorkers()
{
    for (auto& worker : m_workers)
        worker->Wait();
}

void TFFmpeg::StopWorkers()
{
    for (auto& output : m_outputs)
        for (auto& ost : output->Streams)
            ost->Worker = nullptr;
    m_workers.clear();
}
