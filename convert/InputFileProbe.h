#pragma once
// What the input list knows about one media file: the texts of its columns and its thumbnail,
// read with the engine's probe; the extension check for dropped files; and the worker that
// probes a batch of files away from the main thread.
//
// Threads: the free functions run on any thread with their own decoder. TInputFileProber: the
// constructor, TakeResult, Stop, Finished and the destructor on the owner's thread (the main
// thread); the probing itself on the prober's worker thread.

#include "FFDecode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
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
    std::array<std::string, InputColumnCount> Cells; // icMainImage and icFileMinName stay empty
};

// Opens the file with the decoder, fills every text column and takes the thumbnail, then closes
// the file. Never throws: a missing engine library is reported as a load failure.
TInputFileInfo ProbeInputFile(TFFDecoder& decoder, const std::string& fileName);

// Probes names in order on one worker thread with its own decoder. Each result is queued and
// `resultReady` is called on the worker thread right after; the owner takes the results in
// order. The engine may log through blocking hops to the main thread while a file is probed, so
// the main thread must keep processing events until Finished() before destroying the prober.
class TInputFileProber
{
public:
    TInputFileProber(std::vector<std::string> names, std::function<void()> resultReady);
    ~TInputFileProber(); // stops and joins
    TInputFileProber(const TInputFileProber&) = delete;
    TInputFileProber& operator=(const TInputFileProber&) = delete;

    // The next result in name order; false when none is ready yet.
    bool TakeResult(TInputFileInfo& info);
    // Skips the files not yet started.
    void Stop() { m_stop.store(true, std::memory_order_relaxed); }
    // True once the worker has queued its last result (or stopped).
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }

private:
    void Run();

    std::vector<std::string> m_names;
    std::function<void()> m_resultReady;
    std::atomic<bool> m_stop{false};     // set by the owner, read by the worker between files
    std::atomic<bool> m_finished{false}; // set by the worker after its last result
    std::mutex m_lock;                   // guards m_results
    std::deque<TInputFileInfo> m_results;
    std::thread m_worker;
};
