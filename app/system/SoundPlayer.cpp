/*
 * Plays WAV files through ALSA on a worker thread that Play starts on first use and the destructor
 * stops. Play and Stop only post a request under the mutex: they bump the request counter, set or
 * clear the pending path and notify. The worker takes the newest request and plays it outside the
 * lock, checking between chunks whether a newer request or quit has arrived. Only a request that
 * is still current writes the outcome, and WaitUntilIdle waits on the same condition variable for
 * it to leave Playing.
 */
#include "SoundPlayer.h"

#include "WavFile.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr unsigned LatencyUs = 200'000;
// The cancel check runs once per chunk; at 44100 Hz a chunk of 2048 frames lasts about 46 ms.
constexpr snd_pcm_uframes_t ChunkFrames = 2048;

// alsa-lib prints its open failures to stderr; a machine without sound is normal for us.
extern "C" void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce()
{
    static std::once_flag once;
    // The error handler is process-wide in alsa-lib, so setting it once covers every player.
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
}

snd_pcm_format_t AlsaFormat(TWavSampleFormat format)
{
    switch (format) {
    case TWavSampleFormat::UInt8: return SND_PCM_FORMAT_U8;
    case TWavSampleFormat::Int16: return SND_PCM_FORMAT_S16_LE;
    case TWavSampleFormat::Int24: return SND_PCM_FORMAT_S24_3LE;
    case TWavSampleFormat::Int32: return SND_PCM_FORMAT_S32_LE;
    case TWavSampleFormat::Float32: return SND_PCM_FORMAT_FLOAT_LE;
    case TWavSampleFormat::None: break;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

struct TPcmCloser
{
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using TPcm = std::unique_ptr<snd_pcm_t, TPcmCloser>;

// Opens without blocking, so a busy device fails instead of hanging, then writes blocking.
TPcm OpenDevice(const std::string& device, const TWavSound& sound)
{
    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    TPcm pcm(raw);
    if (snd_pcm_nonblock(pcm.get(), 0) < 0)
        return nullptr;
    if (snd_pcm_set_params(pcm.get(), AlsaFormat(sound.Format), SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(sound.Channels), static_cast<unsigned>(sound.SampleRate),
                           1 /* resample when the device needs it */, LatencyUs) < 0)
        return nullptr;
    return pcm;
}
} // namespace

TSoundPlayer::TSoundPlayer(std::string device) : m_device(std::move(device)) {}

TSoundPlayer::~TSoundPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        // Quit is set under the lock so the worker cannot miss it between testing its wait
        // condition and sleeping.
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void TSoundPlayer::Play(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_pendingPath = path;
        // A sound in progress compares this counter with its own number and stops at its next
        // chunk.
        ++m_requested;
        // Setting Playing here means a WaitUntilIdle right after Play waits rather than returning
        // the previous outcome.
        m_outcome = TSoundOutcome::Playing;
        if (!m_worker.joinable())
            m_worker = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

void TSoundPlayer::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_pendingPath.clear();
        ++m_requested;
        // A finished outcome such as Played or BadFile is kept; only a sound still in progress
        // becomes Stopped.
        if (m_outcome == TSoundOutcome::Playing)
            m_outcome = TSoundOutcome::Stopped;
    }
    m_changed.notify_all();
}

TSoundOutcome TSoundPlayer::Outcome() const
{
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

TSoundOutcome TSoundPlayer::WaitUntilIdle(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return m_outcome != TSoundOutcome::Playing; });
    return m_outcome;
}

bool TSoundPlayer::Cancelled(uint64_t request) const
{
    std::lock_guard lock(m_mutex);
    return m_quit || m_requested != request;
}

void TSoundPlayer::Run()
{
    SilenceAlsaOnce();
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Several Play calls before the worker wakes collapse into the last one, because only the
        // newest path is kept.
        m_changed.wait(lock, [this] { return m_quit || m_requested != m_taken; });
        if (m_quit)
            return;
        m_taken = m_requested;
        const std::string path = m_pendingPath;
        if (path.empty())
            continue; // a Stop with nothing newer to play
        const uint64_t request = m_taken;
        // The lock is released while playing, so Play, Stop and Outcome never wait for a sound to
        // end.
        lock.unlock();
        const TSoundOutcome outcome = PlayFile(path, request);
        lock.lock();
        // A newer request owns the outcome now.
        if (m_requested == request) {
            m_outcome = outcome;
            m_changed.notify_all();
        }
    }
}

TSoundOutcome TSoundPlayer::PlayFile(const std::string& path, uint64_t request)
{
    TWavSound sound;
    std::string error;
    if (!ReadWavFile(path, sound, error))
        return TSoundOutcome::BadFile;
    TPcm pcm = OpenDevice(m_device, sound);
    if (!pcm)
        return TSoundOutcome::NoDevice;
    const size_t frames = sound.FrameCount();
    size_t done = 0;
    while (done < frames) {
        if (Cancelled(request)) {
            snd_pcm_drop(pcm.get());
            return TSoundOutcome::Stopped;
        }
        const snd_pcm_uframes_t count = std::min<snd_pcm_uframes_t>(ChunkFrames, frames - done);
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm.get(), sound.Frames.data() + done * static_cast<size_t>(sound.BytesPerFrame), count);
        if (written < 0) {
            // An underrun or a suspended device is recoverable; anything else ends the sound.
            if (snd_pcm_recover(pcm.get(), static_cast<int>(written), 1) < 0)
                return TSoundOutcome::NoDevice;
            continue;
        }
        // snd_pcm_writei may write fewer frames than asked, and only those advance done.
        done += static_cast<size_t>(written);
    }
    // Draining blocks until the buffered tail has played, so Played means the sound ran to its
    // end.
    snd_pcm_drain(pcm.get());
    return TSoundOutcome::Played;
}
