#pragma once
// Asynchronous playback of WAV files through ALSA (on desktops ALSA's default device is routed to
// the sound server). Like the classic asynchronous system sound call, starting a sound stops the one
// still playing. A missing or unreadable file and a machine without an audio device end silently:
// the outcome is kept for whoever asks, nothing is shown or printed.
//
// Threads: Play, Stop, Outcome and WaitUntilIdle may be called from any thread and never wait for
// the sound (WaitUntilIdle excepted). A private worker thread, started by the first Play, opens the
// device and writes the samples. The destructor stops the sound and joins the worker.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

enum class TSoundOutcome
{
    None,       // nothing requested yet
    Playing,    // a request is queued or playing
    Played,     // the last request played to its end
    Stopped,    // the last request was cut short by Stop, a newer Play or the destructor
    BadFile,    // the last file was missing or not a playable WAV
    NoDevice,   // the audio device could not be opened or configured
};

class TSoundPlayer
{
public:
    // `device` is an ALSA device name; "default" follows the user's configuration.
    explicit TSoundPlayer(std::string device = "default");
    ~TSoundPlayer();
    TSoundPlayer(const TSoundPlayer&) = delete;
    TSoundPlayer& operator=(const TSoundPlayer&) = delete;

    // Starts playing the WAV file at `path` (UTF-8) and returns at once.
    void Play(const std::string& path);
    // Stops the sound being played, if any.
    void Stop();

    TSoundOutcome Outcome() const;
    // Blocks until no request is queued or playing, or until `timeoutMs` has passed; returns the
    // outcome at that moment.
    TSoundOutcome WaitUntilIdle(int timeoutMs) const;

private:
    void Run();
    TSoundOutcome PlayFile(const std::string& path, uint64_t request);
    bool Cancelled(uint64_t request) const;

    const std::string m_device;
    std::thread m_worker;
    // m_mutex guards every field below; m_changed wakes the worker and the waiters.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_pendingPath;
    uint64_t m_requested = 0; // number of the newest Play or Stop request
    uint64_t m_taken = 0;     // the request the worker works on (or finished last)
    bool m_quit = false;
    TSoundOutcome m_outcome = TSoundOutcome::None;
};
