/*
 * Opens a media file, describes its container and streams, seeks, decodes single video pictures
 * and turns them into 24-bit bitmaps. TCustomDecoder holds the demuxer context and a summary of
 * its streams; AnalyseStreams recomputes that summary after every open, attach or close, and the
 * query methods read metadata straight from the context. TFFDecoder adds the working path.
 * LoadFile (or AttachContext) comes first, then an optional Seek. DecodeVideoFrame then feeds one
 * stream's packets to a decoder it opens on demand until a picture comes out, and TakePicture
 * keeps it with its size, type and time, which CopyToBitmap converts to BGR24. Most failures go
 * through Report, which logs the text and keeps it as LastError; a few paths set LastError without
 * logging.
 */
#include "FFDecode.h"

#include "FFErrors.h"
#include "FFFormatConverter.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFmpegException.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/parseutils.h>
#include <libswscale/swscale.h>
}

namespace
{
// How long one blocking call (open and analyse, one decode, one seek) may take before it is
// interrupted, so a hostile file cannot hang the program.
constexpr auto kBlockingCallLimit = std::chrono::seconds(5);

int32_t ClampToInt32(int64_t value)
{
    // Saturates instead of wrapping, e.g. a 3,000,000,000 bit/s rate becomes 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

TLogLevel LevelOf(int32_t engineLevel)
{
    return EngineToLogLevel(engineLevel);
}

std::string MetadataText(AVDictionary* metadata, const char* key)
{
    // A null metadata dictionary simply yields no entry, so streams and files without tags give
    // "".
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

// Leading decimal number of a metadata value ("3/12" -> 3, "2009-05-01" -> 2009); 0 when absent.
int32_t MetadataNumber(AVDictionary* metadata, const char* key)
{
    const std::string text = MetadataText(metadata, key);
    // strtoll stops at the first non-digit and returns 0 for an empty or non-numeric text, which
    // callers treat as absent; values beyond the int32 range are saturated.
    return ClampToInt32(std::strtoll(text.c_str(), nullptr, 10));
}

bool IsBlank(const char* text)
{
    // A null pointer counts as blank, like an empty or all-space text.
    for (; text && *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

std::string CodecNameOf(const AVCodecParameters* codecpar)
{
    if (const AVCodec* decoder = avcodec_find_decoder(codecpar->codec_id))
    {
        // Gives "name(long name)" when a non-blank long name exists, else the short name alone.
        if (decoder->long_name && !IsBlank(decoder->long_name))
            return FormatText("%s(%s)", decoder->name, decoder->long_name);
        return decoder->name;
    }
    // A codec id without a decoder gets a fixed name here before the descriptor and tag fallbacks.
    if (codecpar->codec_id == 0x20000)
        return "mpeg2ts";
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codecpar->codec_id))
    {
        std::string name = std::string(descriptor->name).substr(0, 32);
        // If the name is all spaces, find_first_not_of returns npos and the whole text is erased;
        // the next line then erases from 0, leaving it empty so the tag fallback is used.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty())
            return name;
    }
    // The tag's four bytes are read low byte first, e.g. tag 0x64636261 prints "abcd / 0x64636261"
    // when all four are printable, else only the hex number.
    const uint32_t tag = codecpar->codec_tag;
    const char chars[4] = {static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
                           static_cast<char>((tag >> 16) & 0xFF), static_cast<char>((tag >> 24) & 0xFF)};
    if (std::all_of(chars, chars + 4, [](char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; }))
        return FormatText("%c%c%c%c / 0x%04X", chars[0], chars[1], chars[2], chars[3], tag);
    return FormatText("0x%04x", tag);
}

bool IsImage2(const AVFormatContext* context)
{
    // The image2 demuxer reads still images; callers use this test to refuse seeking and to hand
    // back the same picture again.
    return context->iformat && std::strcmp(context->iformat->name, "image2") == 0;
}

// A local path that exists but is no regular file (a folder, a pipe, a device) could block or
// fail obscurely inside the demuxer; refuse it up front. Protocol URLs are left to FFmpeg.
int32_t NonRegularFileError(const std::string& fileName)
{
    const size_t colon = fileName.find(':');
    const size_t slash = fileName.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
        return 0;
    struct stat info{};
    // A path that stat cannot read is not refused here; the demuxer reports its own error for it.
    if (::stat(fileName.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return 0;
    return S_ISDIR(info.st_mode) ? AVERROR(EISDIR) : AVERROR(EINVAL);
}
} // namespace

// ---- TCustomDecoder ----

TCustomDecoder::~TCustomDecoder()
{
    // An attached context belongs to someone else and is left open.
    if (m_context && m_ownsContext)
        avformat_close_input(&m_context);
}

void TCustomDecoder::Report(int32_t level, const std::string& text)
{
    m_lastError = text;
    Logger().Log(this, LevelOf(level), text);
}

void TCustomDecoder::CheckLibraries()
{
    if (!LibraryLoaded(TFFLibrary::AVCodec))
        throw FFmpegException("LibAVCodec not loaded.");
    if (!LibraryLoaded(TFFLibrary::AVFormat))
        throw FFmpegException("LibAVFormat not loaded.");
    if (!LibraryLoaded(TFFLibrary::AVUtil))
        throw FFmpegException("LibAVUtil not loaded.");
    if (!LibraryLoaded(TFFLibrary::SwScale))
        throw FFmpegException("LibSwScale not loaded.");
}

void TCustomDecoder::AnalyseStreams()
{
    // All summary values go to -1 first so a closed decoder reports -1 everywhere; counters become
    // 0 only once a context exists.
    m_fileSize = -1;
    m_streamCount = m_programCount = -1;
    m_videoStreamCount = m_audioStreamCount = m_subtitleStreamCount = -1;
    m_firstVideoStreamIndex = m_firstAudioStreamIndex = m_firstSubtitleStreamIndex = -1;
    if (!m_context)
        return;
    const int64_t contextSize = m_context->pb ? avio_size(m_context->pb) : 0;
    // Prefers the I/O layer's size; when it gives 0 or an error, the size of the file named by the
    // context's URL is used; failing both, the 0 or negative I/O result is kept.
    if (contextSize > 0)
        m_fileSize = contextSize;
    else if (m_context->url && FileSizeOf(m_context->url) >= 0)
        m_fileSize = FileSizeOf(m_context->url);
    else
        m_fileSize = contextSize;
    m_streamCount = static_cast<int32_t>(m_context->nb_streams);
    m_programCount = static_cast<int32_t>(m_context->nb_programs);
    m_videoStreamCount = m_audioStreamCount = m_subtitleStreamCount = 0;
    for (int32_t i = 0; i < m_streamCount; ++i)
    {
        switch (m_context->streams[i]->codecpar->codec_type)
        {
        case AVMEDIA_TYPE_VIDEO:
            // The post-increment is 0 only for the first stream of its kind, so each first index
            // records the lowest matching stream.
            if (m_videoStreamCount++ == 0)
                m_firstVideoStreamIndex = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (m_audioStreamCount++ == 0)
                m_firstAudioStreamIndex = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (m_subtitleStreamCount++ == 0)
                m_firstSubtitleStreamIndex = i;
            break;
        default:
            break;
        }
    }
}

void TCustomDecoder::AttachContext(AVFormatContext* context)
{
    // Re-attaching the same context returns early; otherwise CloseFile below would drop the
    // context that is about to be stored.
    if (context == m_context)
        return;
    CheckLibraries();
    // Releases any previous file first; because m_ownsContext is set to false afterwards, this
    // decoder never closes the attached context.
    CloseFile();
    m_context = context;
    m_ownsContext = false;
    AnalyseStreams();
}

void TCustomDecoder::CloseFile()
{
    m_forcedFormat.clear();
    if (m_context && m_ownsContext)
        avformat_close_input(&m_context);
    // Reached for owned and attached contexts alike; avformat_close_input already nulls the owned
    // pointer.
    m_context = nullptr; // an attached context is only forgotten
    m_ownsContext = false;
    // Virtual, so in a TFFDecoder this also resets the seek stream and start time.
    AnalyseStreams();
}

std::string TCustomDecoder::FileName()
{
    if (!m_context)
    {
        Report(AV_LOG_WARNING, "file not loaded.");
        return {};
    }
    return m_context->url ? m_context->url : "";
}

bool TCustomDecoder::GetFileStreamInfo(TFileStreamInfo& info)
{
    // The record is reset first, so on failure every field keeps its -1 or empty default.
    info = TFileStreamInfo{};
    if (!m_context)
    {
        Report(AV_LOG_WARNING, "file not loaded.");
        return false;
    }
    info.StartTime = m_context->start_time == AV_NOPTS_VALUE ? -1 : m_context->start_time;
    info.Duration = m_context->duration == AV_NOPTS_VALUE ? -1 : m_context->duration;
    info.BitRate = ClampToInt32(m_context->bit_rate);
    // Newer containers keep time stamp, year and track only as metadata.
    int64_t creation = 0;
    const std::string created = MetadataText(m_context->metadata, "creation_time");
    // av_parse_time with a duration flag of 0 reads a date and gives microseconds since 1970; a
    // missing or unparsable value gives 0.
    info.Timestamp = !created.empty() && av_parse_time(&creation, created.c_str(), 0) == 0 ? creation : 0;
    info.Year = MetadataNumber(m_context->metadata, "year");
    if (info.Year == 0)
        info.Year = MetadataNumber(m_context->metadata, "date");
    info.Track = MetadataNumber(m_context->metadata, "track");
    info.Title = MetadataText(m_context->metadata, "title");
    info.Author = MetadataText(m_context->metadata, "author");
    if (info.Author.empty())
        info.Author = MetadataText(m_context->metadata, "artist"); // the newer name of the same tag
    info.Copyright = MetadataText(m_context->metadata, "copyright");
    info.Comment = MetadataText(m_context->metadata, "comment");
    info.Album = MetadataText(m_context->metadata, "album");
    info.Genre = MetadataText(m_context->metadata, "genre");
    return true;
}

int32_t TCustomDecoder::ResolveStream(int32_t streamIndex, int32_t mediaType)
{
    // Only audio is told apart; any other media type takes the video defaults and messages.
    const bool audio = mediaType == AVMEDIA_TYPE_AUDIO;
    if (streamIndex < 0)
    {
        // A negative index picks the first stream of the kind; this and the checks below assume
        // m_context is set, which each caller checks first.
        streamIndex = audio ? m_firstAudioStreamIndex : m_firstVideoStreamIndex;
        if (streamIndex < 0)
        {
            Report(AV_LOG_ERROR, audio ? "no audio stream." : "no video stream.");
            return -1;
        }
    }
    if (streamIndex >= m_streamCount)
    {
        Report(AV_LOG_ERROR, FormatText("stream index #%d is invalid.", streamIndex));
        return -1;
    }
    // The stream must be of the requested kind, e.g. asking audio info for a video stream index
    // fails here.
    if (m_context->streams[streamIndex]->codecpar->codec_type != mediaType)
    {
        Report(AV_LOG_ERROR, FormatText(audio ? "stream #%d is not audio stream." : "stream #%d is not video stream.",
                                        streamIndex));
        return -1;
    }
    return streamIndex;
}

void TCustomDecoder::FillStreamBase(AVStream* stream, TStreamInfoBase& info)
{
    info.Language = MetadataText(stream->metadata, "language");
    info.CodecName = CodecNameOf(stream->codecpar);
    // Patches the stream's own time base so the rescales below never divide by zero, e.g. {0,0}
    // becomes {0,1} and {25,0} becomes {25,25}.
    if (stream->time_base.den == 0)
        stream->time_base.den = stream->time_base.num != 0 ? stream->time_base.num : 1;
    constexpr AVRational microseconds{1, 1000000};
    // Raw values are copied first and replaced by -1 below when absent; the microsecond fields
    // keep their -1 default in that case.
    info.StartTime = stream->start_time;
    info.Duration = stream->duration;
    if (stream->start_time != AV_NOPTS_VALUE)
        info.StartTimeUs = av_rescale_q(stream->start_time, stream->time_base, microseconds);
    else
        info.StartTime = -1;
    if (stream->duration != AV_NOPTS_VALUE)
        info.DurationUs = av_rescale_q(stream->duration, stream->time_base, microseconds);
    else
        info.Duration = -1;
    info.BitRate = ClampToInt32(stream->codecpar->bit_rate);
}

bool TCustomDecoder::GetAudioStreamInfo(int32_t streamIndex, TAudioStreamInfo& info)
{
    info = TAudioStreamInfo{};
    if (!m_context)
    {
        Report(AV_LOG_WARNING, "file not loaded.");
        return false;
    }
    const int32_t index = ResolveStream(streamIndex, AVMEDIA_TYPE_AUDIO);
    if (index < 0)
        return false;
    AVStream* stream = m_context->streams[index];
    FillStreamBase(stream, info);
    info.Channels = stream->codecpar->ch_layout.nb_channels;
    info.SampleRate = stream->codecpar->sample_rate;
    info.SampleFormat = stream->codecpar->format;
    return true;
}

bool TCustomDecoder::GetVideoStreamInfo(int32_t streamIndex, TVideoStreamInfo& info)
{
    info = TVideoStreamInfo{};
    if (!m_context)
    {
        Report(AV_LOG_WARNING, "file not loaded.");
        return false;
    }
    const int32_t index = ResolveStream(streamIndex, AVMEDIA_TYPE_VIDEO);
    if (index < 0)
        return false;
    AVStream* stream = m_context->streams[index];
    FillStreamBase(stream, info);
    const AVCodecParameters* codecpar = stream->codecpar;
    info.Height = codecpar->height;
    info.Width = codecpar->width;
    info.PixelFormat = codecpar->format;
    if (codecpar->width > 0 && codecpar->height > 0)
    {
        // Most streams leave the sample aspect unset (0:1); those pixels are square.
        AVRational sampleAspect = av_guess_sample_aspect_ratio(m_context, stream, nullptr);
        if (sampleAspect.num <= 0 || sampleAspect.den <= 0)
            sampleAspect = AVRational{1, 1};
        // Display aspect is the sample aspect times width over height, e.g. 720x576 with sample
        // aspect 16:15 gives 1.333.
        info.DisplayAspect = static_cast<float>(av_q2d(sampleAspect) * codecpar->width / codecpar->height);
    }
    // Uses the average frame rate when it is a proper fraction, otherwise the stream's base rate,
    // which may itself be 0/0.
    const AVRational rate = stream->avg_frame_rate.num != 0 && stream->avg_frame_rate.den != 0 ? stream->avg_frame_rate
                                                                                                 : stream->r_frame_rate;
    info.FrameRateNum = rate.num;
    info.FrameRateDen = rate.den;
    return true;
}

// ---- TFFDecoder ----

TFFDecoder::TFFDecoder()
    : m_frame(av_frame_alloc()), m_picture(av_frame_alloc()), m_packet(av_packet_alloc()), m_rgbFrame(av_frame_alloc())
{
    // Each of the four objects is needed by decoding or conversion, so a failed allocation fails
    // construction.
    if (!m_frame || !m_picture || !m_packet || !m_rgbFrame)
        throw std::bad_alloc();
}

TFFDecoder::~TFFDecoder()
{
    // Qualified so this class's cleanup runs; it frees the codec context and closes the file
    // before the frames and packet are released.
    TFFDecoder::CloseFile();
    av_frame_free(&m_frame);
    av_frame_free(&m_picture);
    av_packet_free(&m_packet);
    av_frame_free(&m_rgbFrame);
    sws_freeContext(m_toRgb);
}

// FFmpeg's interrupt hook: a nonzero result aborts the blocking call in progress once the armed
// deadline is past.
int TFFDecoder::DeadlinePassed(void* decoder)
{
    return std::chrono::steady_clock::now() > static_cast<TFFDecoder*>(decoder)->m_deadline ? 1 : 0;
}

void TFFDecoder::ArmDeadline()
{
    // Must run before each guarded call; an old deadline would abort the call at once.
    m_deadline = std::chrono::steady_clock::now() + kBlockingCallLimit;
}

bool TFFDecoder::LoadFile(const std::string& fileName, const std::string& formatName)
{
    // Throws before touching any state when a library is missing, and CloseFile drops any previous
    // file even if this load then fails.
    CheckLibraries();
    CloseFile();
    const AVInputFormat* format = nullptr;
    if (!formatName.empty())
    {
        format = av_find_input_format(formatName.c_str());
        if (!format)
        {
            // An unknown format name only sets LastError; nothing is logged.
            m_lastError = FormatText("Unknown input format: %s", formatName.c_str());
            return false;
        }
    }
    if (const int32_t refused = NonRegularFileError(fileName))
    {
        Report(AV_LOG_ERROR, FormatErrorText(fileName, refused));
        return false;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
    {
        Report(AV_LOG_ERROR, FormatErrorText(fileName, AVERROR(ENOMEM)));
        return false;
    }
    // Non-blocking reads can make av_read_frame return EAGAIN, which DecodeVideoFrame passes back
    // as a retryable failure.
    context->flags |= AVFMT_FLAG_NONBLOCK;
    context->interrupt_callback = EngineInterruptCB();
    // Bounded probing: FFmpeg's defaults, stated here because the probe must stay quick.
    AVDictionary* options = nullptr;
    // Both limits are strings as the options dictionary needs them: bytes for probesize,
    // microseconds for analyzeduration.
    av_dict_set(&options, "probesize", "5000000", 0);
    av_dict_set(&options, "analyzeduration", "5000000", 0);
    ArmDeadline();
    // The scope takes DeadlinePassed with this decoder, and the deadline was armed just before so
    // its check starts from a fresh limit.
    TInterruptScope interrupt(&DeadlinePassed, this);
    const int result = avformat_open_input(&context, fileName.c_str(), format, &options);
    // The open consumes the options it used; what is left, and the dictionary itself, is freed
    // here.
    av_dict_free(&options);
    if (result < 0)
    {
        // avformat_open_input has freed the context.
        Report(AV_LOG_ERROR, FormatErrorText(fileName, result));
        // Resets the summary and forced format; no context was stored yet, so nothing is closed
        // twice.
        CloseFile();
        return false;
    }
    m_context = context;
    m_ownsContext = true;
    // Ownership is taken before stream analysis so that the CloseFile on failure closes the opened
    // context.
    if (avformat_find_stream_info(m_context, nullptr) < 0)
    {
        m_lastError = FormatText("%s: could not find codec parameters", fileName.c_str());
        CloseFile();
        return false;
    }
    // Stream parameters found by avformat_find_stream_info exist only now, so the summary is
    // computed again.
    AnalyseStreams();
    // Set last because every CloseFile clears the forced format.
    m_forcedFormat = formatName;
    return true;
}

void TFFDecoder::AnalyseStreams()
{
    TCustomDecoder::AnalyseStreams();
    // Seeks go by the first video stream, else the first audio stream, else -1, which lets FFmpeg
    // choose and take AV_TIME_BASE units.
    m_seekStreamIndex = m_firstVideoStreamIndex >= 0 ? m_firstVideoStreamIndex : m_firstAudioStreamIndex;
    m_seekStartTime = 0;
    if (!m_context)
        return;
    const int64_t start =
        m_seekStreamIndex >= 0 ? m_context->streams[m_seekStreamIndex]->start_time : m_context->start_time;
    // A start time is kept so Seek can measure positions from the stream's start rather than from
    // time stamp 0.
    m_seekStartTime = start == AV_NOPTS_VALUE ? 0 : start;
}

void TFFDecoder::ClearPicture()
{
    av_frame_unref(m_picture);
    m_pictureReady = false;
    m_pictureWidth = m_pictureHeight = 0;
    m_picturePixelFormat = -1;
    m_pictureKeyFrame = false;
    m_pictureType = 0;
    m_pictureTimeUs = -1;
}

void TFFDecoder::CloseVideoDecoder()
{
    // avcodec_free_context sets the pointer to null, so a later OpenVideoDecoder allocates afresh.
    avcodec_free_context(&m_videoDecoder);
    m_videoDecoderStream = -1;
    m_draining = false;
}

void TFFDecoder::CloseFile()
{
    // The codec context and frames go before the base class closes the format context they came
    // from.
    CloseVideoDecoder();
    ClearPicture();
    av_frame_unref(m_frame);
    av_packet_unref(m_packet);
    m_videoStreamIndex = -1;
    m_endOfStream = false;
    TCustomDecoder::CloseFile();
}

bool TFFDecoder::Seek(int32_t flags, int64_t position)
{
    if (!m_context)
    {
        Report(AV_LOG_WARNING, "file not loaded.");
        return false;
    }
    // Attached contexts are shared, so moving their read position is refused with an exception
    // rather than a false result.
    if (!m_ownsContext)
        throw FFmpegException("file cannot be seeked, handle is readonly.");
    if (IsImage2(m_context))
    {
        Report(AV_LOG_INFO, "\"image2\" format cannot to be seeked.");
        return false;
    }
    if (m_context->pb)
        Logger().LogFmt(this, llDebug, "current position %lld bytes", static_cast<long long>(avio_tell(m_context->pb)));
    // Negative positions are treated as 0, which takes the branch that seeks backward to the
    // start.
    position = std::max<int64_t>(position, 0);
    int64_t target = position;
    if (!(flags & sfByte) && m_seekStreamIndex >= 0)
    {
        // Microseconds become stream units, e.g. 2,000,000 with time base 1/90000 gives 180000,
        // plus a start time of 3600 gives 183600. Byte seeks and seeks with no stream (-1) keep
        // the position unchanged.
        target = av_rescale_q(position, AV_TIME_BASE_Q, m_context->streams[m_seekStreamIndex]->time_base);
        if (m_seekStartTime > 0)
            target += m_seekStartTime;
    }
    if (m_videoDecoder)
        avcodec_flush_buffers(m_videoDecoder);
    m_draining = false;
    m_endOfStream = false;
    ClearPicture();

    ArmDeadline();
    TInterruptScope interrupt(&DeadlinePassed, this);
    int result;
    if (position > 0)
    {
        // The TSeekFlag bits equal AVSEEK_FLAG_* and are passed through unchanged.
        result = av_seek_frame(m_context, m_seekStreamIndex, target, flags);
        // No key frame after the target (short clips with long key-frame intervals): take the one
        // before it rather than fail, so such a file still gets its middle picture.
        if (result < 0 && !(flags & (AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE)))
            result = av_seek_frame(m_context, m_seekStreamIndex, target, flags | AVSEEK_FLAG_BACKWARD);
    }
    else
    {
        // Tries time stamp 0 backward first; if that fails, the start-relative target is tried
        // without the backward flag.
        result = av_seek_frame(m_context, m_seekStreamIndex, 0, flags | AVSEEK_FLAG_BACKWARD);
        if (result < 0)
            result = av_seek_frame(m_context, m_seekStreamIndex, target, flags & ~AVSEEK_FLAG_BACKWARD);
    }
    if (result < 0)
    {
        if (flags & sfByte)
            Report(AV_LOG_ERROR, FormatText("could not seek to position %lld bytes", static_cast<long long>(position)));
        else
            Report(AV_LOG_ERROR, FormatText("could not seek to position %0.3f seconds", position / 1000000.0));
        return false;
    }
    Logger().LogFmt(this, llDebug, "seek to position %lld bytes", static_cast<long long>(position));
    // A seek that lands at the end of the input makes the next decode fail at once, so the end
    // flag is set and false returned.
    if (m_context->pb && avio_feof(m_context->pb))
    {
        Report(AV_LOG_INFO, "stream eof reached.");
        m_endOfStream = true;
        return false;
    }
    return true;
}

bool TFFDecoder::OpenVideoDecoder(int32_t streamIndex)
{
    // An already opened decoder for the same stream is reused, keeping its state between calls.
    if (m_videoDecoder && m_videoDecoderStream == streamIndex)
        return true;
    const AVCodecParameters* codecpar = m_context->streams[streamIndex]->codecpar;
    // A zero frame size means the stream parameters were never found, and decoding is refused.
    if (codecpar->width == 0 || codecpar->height == 0)
    {
        Report(AV_LOG_ERROR, "frame size of codec is invalid.");
        return false;
    }
    CloseVideoDecoder();
    const AVCodec* codec = avcodec_find_decoder(codecpar->codec_id);
    if (!codec)
    {
        Report(AV_LOG_ERROR, FormatText("Unsupported codec (id=%d) for input file stream #%d",
                                        static_cast<int>(codecpar->codec_id), streamIndex));
        return false;
    }
    m_videoDecoder = avcodec_alloc_context3(codec);
    // The comma operator sets the packet time base between copying the parameters and opening, so
    // the decoder sees it when it opens; any failing step frees the context.
    if (!m_videoDecoder || avcodec_parameters_to_context(m_videoDecoder, codecpar) < 0 ||
        (m_videoDecoder->pkt_timebase = m_context->streams[streamIndex]->time_base,
         avcodec_open2(m_videoDecoder, codec, nullptr) < 0))
    {
        CloseVideoDecoder();
        Report(AV_LOG_ERROR, FormatText("Error while opening codec for input file stream #%d", streamIndex));
        return false;
    }
    m_videoDecoderStream = streamIndex;
    return true;
}

bool TFFDecoder::DecodeVideoFrame(int32_t streamIndex)
{
    if (!m_context)
    {
        Report(AV_LOG_WARNING, "file not loaded.");
        return false;
    }
    // A negative index means the stream chosen last time, or the first video stream on the first
    // call.
    if (streamIndex < 0 && m_videoStreamIndex >= 0)
        streamIndex = m_videoStreamIndex;
    streamIndex = ResolveStream(streamIndex, AVMEDIA_TYPE_VIDEO);
    if (streamIndex < 0)
        return false;
    // Switching streams drops the picture of the previous stream.
    if (streamIndex != m_videoStreamIndex)
    {
        ClearPicture();
        m_videoStreamIndex = streamIndex;
    }
    // An image2 input gives its single picture again instead of reading past it.
    if (IsImage2(m_context) && m_pictureReady)
        return true;
    if (m_endOfStream)
    {
        Report(AV_LOG_INFO, "stream eof reached.");
        return false;
    }
    if (!OpenVideoDecoder(streamIndex))
        return false;

    // One deadline covers the whole loop, so all reads and decodes of this call share the limit.
    ArmDeadline();
    TInterruptScope interrupt(&DeadlinePassed, this);
    for (;;)
    {
        // Pictures already waiting in the decoder come out before another packet is read.
        if (ReceivePicture())
            return true;
        // Draining and no picture left: the stream is finished and later calls fail at the check
        // above.
        if (m_draining)
        {
            Report(AV_LOG_INFO, "stream eof reached.");
            m_endOfStream = true;
            return false;
        }
        const int result = av_read_frame(m_context, m_packet);
        if (result < 0)
        {
            if (result == AVERROR(EAGAIN))
            {
                // Comes from the non-blocking flag set in LoadFile; the caller may call again.
                Report(AV_LOG_INFO, "no data, please try again.");
                return false;
            }
            // An error while the I/O layer is not at its end is a real failure; an end of file, or
            // a failure at its end, drains the decoder instead.
            if (result != AVERROR_EOF && m_context->pb && !avio_feof(m_context->pb))
            {
                Report(AV_LOG_INFO, FormatText("unknown error #%d.", result));
                return false;
            }
            // The file has ended; the decoder may still hold pictures it delayed for reordering.
            avcodec_send_packet(m_videoDecoder, nullptr);
            m_draining = true;
            continue;
        }
        // Packets of other streams are dropped; only the chosen stream feeds the decoder.
        if (m_packet->stream_index == streamIndex)
        {
            // A damaged packet is skipped like one that yields no picture.
            avcodec_send_packet(m_videoDecoder, m_packet);
            m_lastPacket = {m_packet->stream_index, m_packet->dts, m_packet->pts, m_packet->flags};
        }
        // Each packet is released on every pass so the reused packet never holds two payloads.
        av_packet_unref(m_packet);
    }
}

bool TFFDecoder::ReceivePicture()
{
    // Any negative result, whether EAGAIN, end of stream or a decode error, just means no picture
    // yet.
    if (avcodec_receive_frame(m_videoDecoder, m_frame) < 0)
        return false;
    TakePicture();
    return true;
}

void TFFDecoder::TakePicture()
{
    Logger().LogFmt(this, llDebug, "pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d",
                    m_lastPacket.streamIndex, static_cast<long long>(m_lastPacket.dts),
                    static_cast<long long>(m_lastPacket.pts), m_lastPacket.flags, static_cast<int>(m_frame->pict_type));
    av_frame_unref(m_picture);
    // Moves the reference out, leaving m_frame empty for the next receive without copying the
    // pixels.
    av_frame_move_ref(m_picture, m_frame);
    if (m_deinterlace && !DeinterlacePicture())
        m_deinterlace = false;
    m_pictureReady = true;
    m_pictureWidth = m_picture->width;
    m_pictureHeight = m_picture->height;
    m_picturePixelFormat = m_picture->format;
    m_pictureKeyFrame = m_picture->key_frame == 1;
    // Picture types outside 0 to 7 are reported as 0.
    m_pictureType = m_picture->pict_type >= 0 && m_picture->pict_type <= 7 ? m_picture->pict_type : 0;

    // As before the decoding API changed: the DTS of the packet that completed the picture,
    // else the picture's own time stamp.
    int64_t time = m_picture->pkt_dts;
    if (time == AV_NOPTS_VALUE)
        time = m_picture->pts;
    if (time == AV_NOPTS_VALUE)
        time = m_picture->best_effort_timestamp;
    m_pictureTimeUs = -1;
    if (time != AV_NOPTS_VALUE)
    {
        const AVStream* stream = m_context->streams[m_videoStreamIndex];
        if (stream->start_time != AV_NOPTS_VALUE)
            time -= stream->start_time;
        // e.g. a DTS of 183600 minus a start of 3600 in time base 1/90000 gives 180000 units, that
        // is 2,000,000 microseconds.
        m_pictureTimeUs = av_rescale_q(time, stream->time_base, AV_TIME_BASE_Q);
        Logger().LogFmt(this, llDebug, "decode PTS: %0.3f", m_pictureTimeUs / 1000000.0);
    }
}

bool TFFDecoder::DeinterlacePicture()
{
    // The decoder's buffers may be shared references; a private copy is made before the fields are
    // blended in place.
    if (av_frame_make_writable(m_picture) < 0)
    {
        Logger().Log(this, llError, "deinterlace buffer malloc error.");
        return false;
    }
    if (!BlendFields(m_picture))
    {
        Logger().Log(this, llError, "deinterlacing failed.");
        return false;
    }
    return true;
}

bool TFFDecoder::ConvertPicture(TBitmap& bitmap)
{
    const int width = m_picture->width;
    const int height = m_picture->height;
    // The bitmap takes the picture's size even when conversion then fails.
    bitmap.SetSize(width, height, 24);
    if (width <= 0 || height <= 0)
        return false;
    if (m_picture->format == AV_PIX_FMT_BGR24)
    {
        // BGR24 pictures are copied row by row, honouring the picture's line size, without the
        // scaler.
        for (int y = 0; y < height; ++y)
            std::memcpy(bitmap.Row(y), m_picture->data[0] + y * m_picture->linesize[0], static_cast<size_t>(width) * 3);
        return true;
    }
    // The cached context is reused while size and formats stay the same, and rebuilt when they
    // change.
    m_toRgb = sws_getCachedContext(m_toRgb, width, height, static_cast<AVPixelFormat>(m_picture->format), width, height,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_toRgb)
        return false;
    // The scaler wants aligned rows; the bitmap's rows are only 4-byte aligned.
    if (m_rgbFrame->width != width || m_rgbFrame->height != height)
    {
        av_frame_unref(m_rgbFrame);
        m_rgbFrame->width = width;
        m_rgbFrame->height = height;
        m_rgbFrame->format = AV_PIX_FMT_BGR24;
        if (av_frame_get_buffer(m_rgbFrame, 0) < 0)
        {
            av_frame_unref(m_rgbFrame);
            return false;
        }
    }
    // sws_scale returns the number of output rows; anything but the full height counts as failure.
    if (sws_scale(m_toRgb, m_picture->data, m_picture->linesize, 0, height, m_rgbFrame->data, m_rgbFrame->linesize) !=
        height)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.Row(y), m_rgbFrame->data[0] + y * m_rgbFrame->linesize[0], static_cast<size_t>(width) * 3);
    return true;
}

bool TFFDecoder::CopyToBitmap(TBitmap& bitmap)
{
    if (!m_pictureReady)
    {
        Report(AV_LOG_ERROR, "picture not ready, please decode first");
        return false;
    }
    if (ConvertPicture(bitmap))
        return true;
    // The size is set again so a failed conversion still leaves a bitmap at the picture's size;
    // the message is the same whatever step failed.
    bitmap.SetSize(m_picture->width, m_picture->height, 24);
    Report(AV_LOG_ERROR, "Cannot initialize the toRGB conversion context");
    return false;
}
