#include "InputFileProbe.h"

#include "FFUtils.h"
#include "UtilFuncs.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>
#include <system_error>

const char* const InputOpenDialogFilter =
    "All Supported Formats|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;"
    "*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WEBM;*.M4V;*.MTS;*.M2TS;*.OGV;*.MP3;*.AAC;*.WAV;*.WMA;"
    "*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.OPUS;"
    "*.OGA;*.AIF;*.AIFF;"
    "|All Video Formats (all types)|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;"
    "*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WEBM;*.M4V;*.MTS;*.M2TS;*.OGV;"
    "|All Audio Formats (all types)|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;"
    "*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.OPUS;*.OGA;*.AIF;*.AIFF;"
    "|All Files|*.*";

namespace
{
// Dropped files are checked against this list; unlike the dialog it has no ".mpeg". The last nine are
// the containers that phones, cameras and browsers write today.
constexpr std::array<std::string_view, 50> SupportedExtensions = {
    ".mp3", ".aac",  ".wav", ".wma", ".cda",  ".flac", ".m4a",  ".mid", ".mka", ".mp2",
    ".mpa", ".mpc",  ".ape", ".ofr", ".ogg",  ".ra",   ".wv",   ".tta", ".ac3", ".dts",
    ".avi", ".avm",  ".asf", ".wmv", ".avs",  ".flv",  ".mkv",  ".mov", ".3gp", ".mp4",
    ".mpg", ".dat",  ".ogm", ".vob", ".rm",   ".rmvb", ".ts",   ".tp",  ".ifo", ".nsv",
    ".swf", ".webm", ".m4v", ".mts", ".m2ts", ".ogv",  ".opus", ".oga", ".aif", ".aiff"};

std::string LowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A video record without a stream holds -1/-1, which reads as 1; a zero denominator reads as 0.
double FrameRate(const TVideoStreamInfo& video)
{
    return video.FrameRateDen == 0 ? 0.0 : static_cast<double>(video.FrameRateNum) / video.FrameRateDen;
}

void TakeThumbnail(TFFDecoder& decoder, TInputFileInfo& info)
{
    TFileStreamInfo container;
    decoder.GetFileStreamInfo(container);
    // Without a duration the file shows its first picture: the demuxer still stands at the start,
    // and raw streams cannot seek there anyway. A failed seek may leave the demuxer anywhere (even
    // at the end), so the file is opened afresh and the first picture is taken instead.
    if (container.Duration > 0 && !decoder.Seek(0, container.Duration / 2) && !decoder.LoadFile(info.FileName))
        return;
    if (!decoder.DecodeVideoFrame(-1))
        return;
    // A file may claim any picture size the decoder accepts (a quarter of a gigapixel); its
    // 24-bit copy would take gigabytes for a picture shown a few dozen pixels wide.
    if (int64_t(decoder.PictureWidth()) * decoder.PictureHeight() > MaxThumbnailSourcePixels)
        return;
    TBitmap bitmap;
    if (decoder.CopyToBitmap(bitmap))
        info.Thumbnail = std::move(bitmap);
}

void FillCells(TFFDecoder& decoder, TInputFileInfo& info)
{
    TFileStreamInfo container;
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    decoder.GetFileStreamInfo(container);
    if (!info.AudioOnly)
        decoder.GetVideoStreamInfo(-1, video);
    if (decoder.FirstAudioStreamIndex() >= 0)
        decoder.GetAudioStreamInfo(-1, audio);

    auto& cells = info.Cells;
    cells[icDuration] = "Duration: " + InputDurationText(container.Duration);
    if (info.AudioOnly)
    {
        cells[icBitrate] = "Audio Bit rate: " + InputBitRateText(audio.BitRate);
        cells[icDimension] = "Audio Encoder: " + audio.CodecName;
    }
    else
    {
        cells[icBitrate] = "Bit rate: " + InputBitRateText(video.BitRate);
        cells[icDimension] = FormatText("Dimension: %d x %d", video.Width, video.Height);
    }
    cells[icFileFullName] = info.FileName;
    cells[icFileSize] = "File size: " + std::to_string(decoder.FileSize());
    cells[icVideoEncoder] = "Video encoder: " + video.CodecName;
    cells[icAudioChannels] = "Channels: " + std::to_string(audio.Channels);
    cells[icAudioSampleRate] = "Sample rate: " + std::to_string(audio.SampleRate) + " Hz";
    cells[icAudioBitrate] = "Bit rate: " + InputBitRateText(audio.BitRate);
    cells[icAudioEncoder] = "Audio encoder: " + audio.CodecName;
    cells[icFrameRate] = FormatText("Frame rate: %.2f", FrameRate(video));
    cells[icRealDuration] = std::to_string(container.Duration >= 0 ? container.Duration : 0);
    cells[icWidth] = std::to_string(video.Width);
    cells[icHeight] = std::to_string(video.Height);
    cells[icAspectRatio] = FormatText("%.15g", static_cast<double>(video.DisplayAspect));
}
} // namespace

bool IsSupportedExtension(const std::string& fileName)
{
    const std::string extension = LowerAscii(ExtractFileExt(fileName));
    return std::find(SupportedExtensions.begin(), SupportedExtensions.end(), extension) != SupportedExtensions.end();
}

std::string InputDurationText(int64_t durationUs)
{
    return durationUs == -1 ? std::string("Duration is not preseted") : FormatDuration(durationUs);
}

std::string InputBitRateText(int32_t bitRate)
{
    return bitRate >= 1 ? FormatText("%d Kbps", bitRate / 1000) : std::string("Bit rate is not preseted");
}

TInputFileInfo ProbeInputFile(TFFDecoder& decoder, const std::string& fileName)
{
    TInputFileInfo info;
    info.FileName = fileName;
    try
    {
        if (!decoder.LoadFile(fileName))
        {
            info.Error = decoder.LastError().empty() ? fileName : decoder.LastError();
            return info;
        }
        info.Loaded = true;
        info.AudioOnly = decoder.FirstVideoStreamIndex() < 0;
        if (!info.AudioOnly)
            TakeThumbnail(decoder, info);
        FillCells(decoder, info);
    }
    catch (const std::exception& error)
    {
        // Only a missing engine library throws here; the file then counts as not loadable.
        info.Loaded = false;
        info.Error = error.what();
    }
    decoder.CloseFile();
    return info;
}

// ---------------------------------------------------------------------------- prober

unsigned DefaultProbeWorkerCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

TInputFileProber::TInputFileProber(std::vector<std::string> names, std::function<void()> resultReady,
                                   unsigned workerCount, TFinishStep finish)
    : m_names(std::move(names))
    , m_resultReady(std::move(resultReady))
    , m_finish(std::move(finish))
    , m_results(m_names.size())
{
    const size_t wanted = std::clamp<size_t>(workerCount, 1, std::max<size_t>(m_names.size(), 1));
    m_workers.reserve(wanted);
    while (m_workers.size() < wanted)
    {
        m_running.fetch_add(1, std::memory_order_relaxed);
        try
        {
            m_workers.emplace_back([this] { Run(); });
        }
        catch (const std::system_error&)
        {
            // The system gives no more threads: those started share the names.
            m_running.fetch_sub(1, std::memory_order_relaxed);
            if (m_workers.empty())
                throw;
            break;
        }
    }
}

TInputFileProber::~TInputFileProber()
{
    Stop();
    for (std::thread& worker : m_workers)
        worker.join();
}

bool TInputFileProber::TakeResult(TInputFileInfo& info)
{
    std::lock_guard lock(m_lock);
    if (m_taken >= m_results.size() || !m_results[m_taken])
        return false;
    info = std::move(*m_results[m_taken]);
    m_results[m_taken].reset();
    ++m_taken;
    return true;
}

void TInputFileProber::Run()
{
    TFFDecoder decoder;
    while (!m_stop.load(std::memory_order_relaxed))
    {
        // Names are claimed in order, so after a stop the claimed ones are a prefix.
        const size_t index = m_next.fetch_add(1, std::memory_order_relaxed);
        if (index >= m_names.size())
            break;
        TInputFileInfo info = ProbeInputFile(decoder, m_names[index]);
        if (m_finish)
            m_finish(info);
        {
            std::lock_guard lock(m_lock);
            m_results[index] = std::move(info);
        }
        if (m_resultReady)
            m_resultReady();
    }
    // The last worker to end wakes the owner once more, so that it sees Finished().
    if (m_running.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_resultReady)
        m_resultReady();
}
