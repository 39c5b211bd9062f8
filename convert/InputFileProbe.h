#pragma once
// What the input list knows about one media file: the texts of its columns and its thumbnail,
// read with the engine's probe; the extension check for dropped files; and the worker that
// probes a batch of files away from the main thread.
//
// Threads: the free functions run on any thread with their own decoder. TInputFileProber: the
// constructor, TakeResult, Stop, Finished and the destructor on the owner's thread (the main
// thread); the probing itself, `resultReady` and the finishing step on the prober's workers.

#include "FFDecode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Columns of the input grid, by position. 0 is the thumbnail, 1 to 4 the visible lines, the
// rest hidden values for the conversion run (5, 13 to 16) or for information.
enum TInputColumn : int
{
    icMainImage = 0,
    icFileMinName = 1,
    icDuration = 2,
    icBitrate = 3,
    icDimension = 4,
    icFileFullName = 5,
    icFileSize = 6,
    icVideoEncoder = 7,
    icAudioChannels = 8,
    icAudioSampleRate = 9,
    icAudioBitrate = 10,
    icAudioEncoder = 11,
    icFrameRate = 12,
    icRealDuration = 13,
    icWidth = 14,
    icHeight = 15,
    icAspectRatio = 16,
    InputColumnCount = 17
};

// The open dialog's filter: caption|patterns pairs separated by "|".
extern const char* const InputOpenDialogFilter;

// True when the lower-cased extension (with its dot) is one the list accepts from a drop.
bool IsSupportedExtension(const std::string& fileName);

// "Duration is not preseted" for -1, else FormatDuration.
std::string InputDurationText(int64_t durationUs);
// "%d Kbps" (bit/s div 1000) from 1 bit/s on, else "Bit rate is not preseted".
std::string InputBitRateText(int32_t bitRate);

// Pictures larger than 8K UHD get no thumbnail.
inline constexpr int64_t MaxThumbnailSourcePixels = int64_t(7680) * 4320;

struct TInputFileInfo
{
    std::string FileName;
    bool Loaded = false;
    std::string Error;       // the probe's message when not loaded
    bool AudioOnly = false;  // no video stream
    TBitmap Thumbnail;       // BGR24 picture from the middle; empty for audio or when decoding failed
                             // (a prober's finishing step may shrink it)
    std::array<std::string, InputColumnCount> Cells; // icMainImage and icFileMinName stay empty
};

// Opens the file with the decoder, fills every text column and takes the thumbnail, then closes
// the file. Never throws: a missing engine library is reported as a load failure.
TInputFileInfo ProbeInputFile(TFFDecoder& decoder, const std::string& fileName);

// At least one; as many as the machine has cores.
unsigned DefaultProbeWorkerCount();

// Probes names on several worker threads, each with its own decoder, taking the next name in
// turn; results are handed out strictly in name order, each once all earlier ones are done.
// `resultReady` is called on a worker after each result and once when the last worker ends; it
// may run on several workers at once. The engine may log through blocking hops to the main
// thread while a file is probed, so the main thread must keep processing events until
// Finished() before destroying the prober.
class TInputFileProber
{
public:
    // Runs on the worker right after a file was probed, before its result is queued (the list
    // fits the thumbnail there); must be safe to run on several workers at once.
    using TFinishStep = std::function<void(TInputFileInfo& info)>;

    TInputFileProber(std::vector<std::string> names, std::function<void()> resultReady,
                     unsigned workerCount = DefaultProbeWorkerCount(), TFinishStep finish = {});
    ~TInputFileProber(); // stops and joins
    TInputFileProber(const TInputFileProber&) = delete;
    TInputFileProber& operator=(const TInputFileProber&) = delete;

    size_t Count() const { return m_names.size(); }
    // The next result in name order; false when it is not ready yet (or all were taken).
    bool TakeResult(TInputFileInfo& info);
    // Every worker skips the files not yet started; those being probed still finish, so the
    // results form an unbroken prefix of the names.
    void Stop() { m_stop.store(true, std::memory_order_relaxed); }
    // True once every worker has queued its last result (or stopped).
    bool Finished() const { return m_running.load(std::memory_order_acquire) == 0; }

private:
    void Run();

    const std::vector<std::string> m_names;
    const std::function<void()> m_resultReady;
    const TFinishStep m_finish;
    std::atomic<bool> m_stop{false};    // set by the owner, read by the workers between files
    std::atomic<size_t> m_next{0};      // index of the next name to probe
    std::atomic<unsigned> m_running{0}; // workers not yet ended; each queues its results first
    std::mutex m_lock;                  // guards m_results and m_taken
    std::vector<std::optional<TInputFileInfo>> m_results; // by name index, until taken
    size_t m_taken = 0;                 // results handed out so far
    std::vector<std::thread> m_workers;
};
