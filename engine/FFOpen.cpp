// Opening a task's inputs and outputs and creating its output streams with their encoders.
#include "FFmpeg.h"

#include "FFEncoderChoice.h"
#include "FFErrors.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
struct TFormatContextDeleter
{
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextDeleter>;

// Resolves a decoder forced before an input ("vcodec" etc.); empty name: none.
const AVCodec* ForcedDecoder(const std::string& name, AVMediaType kind, int strictness)
{
    if (name.empty())
        return nullptr;
    return FindCodecByName(name, kind, false, strictness);
}

bool SamePath(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// Sets a demuxer option from the current settings when the demuxer has it.
void SetFormatParameter(AVDictionary** dict, const char* name, const std::string& value)
{
    if (!value.empty())
        av_dict_set(dict, name, value.c_str(), AV_DICT_DONT_OVERWRITE);
}
} // namespace

bool TFFmpeg::OpenInputFile(const std::string& fileName)
{
    m_errorText.clear();
    TTaskOptions& o = m_options;
    const AVInputFormat* inputFormat = nullptr;
    if (!o.FormatName.empty())
    {
        inputFormat = av_find_input_format(o.FormatName.c_str());
        if (!inputFormat)
            throw FFmpegException(FormatText("Unknown input format: \"%s\"", o.FormatName.c_str()));
        o.FormatName.clear();
    }
    // Per-file settings consumed by this open, whatever its outcome.
    struct TConsume
    {
        TTaskOptions& o;
        TFFmpeg& task;
        ~TConsume()
        {
            task.StopIOTimer();
            o.Video.Name.clear();
            o.Audio.Name.clear();
            o.Subtitle.Name.clear();
            o.VideoChannel = 0;
        }
    } consume{o, *this};

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        throw FFmpegException("avformat_alloc_context failed");
    context->interrupt_callback = EngineInterruptCB();

    AVDictionary* formatOptions = o.Library.CopyToFormat(context, AV_OPT_FLAG_DECODING_PARAM);
    SetFormatParameter(&formatOptions, "sample_rate", std::to_string(o.AudioSampleRate));
    SetFormatParameter(&formatOptions, "channels", std::to_string(o.AudioChannels));
    if (o.FrameRate.den != 0 && o.FrameRate.num != 0)
        SetFormatParameter(&formatOptions, "framerate", FormatText("%d/%d", o.FrameRate.num, o.FrameRate.den));
    if (o.FrameWidth > 0 && o.FrameHeight > 0)
        SetFormatParameter(&formatOptions, "video_size", FormatText("%dx%d", o.FrameWidth, o.FrameHeight));
    if (o.FramePixFmt != AV_PIX_FMT_NONE)
        SetFormatParameter(&formatOptions, "pixel_format", av_get_pix_fmt_name(o.FramePixFmt));
    if (o.VideoChannel != 0)
        SetFormatParameter(&formatOptions, "channel", std::to_string(o.VideoChannel));
    SetFormatParameter(&formatOptions, "standard", o.TvStandard);
    // "loop_input": the picture demuxers repeat their pictures; other demuxers have no "loop".
    if (o.LoopInput)
        av_dict_set(&formatOptions, "loop", "1", 0);

    const AVCodec* forced[3] = {};
    try
    {
        const int strictness = o.Library.CodecObject(ooVideo)->strict_std_compliance;
        forced[0] = ForcedDecoder(o.Video.Name, AVMEDIA_TYPE_VIDEO, strictness);
        forced[1] = ForcedDecoder(o.Audio.Name, AVMEDIA_TYPE_AUDIO, strictness);
        forced[2] = ForcedDecoder(o.Subtitle.Name, AVMEDIA_TYPE_SUBTITLE, strictness);
    }
    catch (const FFmpegException& error)
    {
        av_dict_free(&formatOptions);
        avformat_free_context(context);
        m_errorText = error.what();
        return false;
    }
    if (forced[0])
        context->video_codec_id = forced[0]->id;
    // Telling the context the forced codec ids lets the demuxer and the stream analysis use the
    // forced decoders instead of the ones the file's codec ids would select.
    if (forced[1])
        context->audio_codec_id = forced[1]->id;
    if (forced[2])
        context->subtitle_codec_id = forced[2]->id;

    // Lives until the function returns, so it spans the open, the stream analysis and the
    // start-time seek below.
    TInterruptScope timeoutScope(&TFFmpeg::TimeoutCheck, this);
    StartIOTimer();
    // On failure avformat_open_input frees the context itself, so only the error text is kept
    // here.
    int result = avformat_open_input(&context, fileName.c_str(), inputFormat, &formatOptions);
    // Whatever entries the demuxer did not consume are dropped here; the catch above frees the
    // dictionary on its own path.
    av_dict_free(&formatOptions);
    if (result < 0)
    {
        m_errorText = FormatErrorText(fileName, result);
        return false;
    }
    auto input = std::make_unique<TInputFile>();
    input->Context = context;
    input->FileName = fileName;
    // One flag per stream, true for streams this task drops; DecideOutputKinds skips flagged
    // streams when deciding what an output gets.
    input->StreamDiscarded.assign(context->nb_streams, false);
    // avformat_close_input frees the context and nulls input->Context; the unique_ptr then
    // releases the record, so a failed input never reaches m_inputs.
    auto failOpen = [&](const std::string& text) {
        m_errorText = text;
        avformat_close_input(&input->Context);
        return false;
    };

    if (o.ProgramId != 0)
    {
        bool found = false;
        // A program id that is not in the file fails the open rather than silently keeping every
        // stream.
        for (unsigned p = 0; p < context->nb_programs; ++p)
            if (context->programs[p]->id == o.ProgramId)
                found = true;
        if (!found)
            return failOpen("Specified program id not found");
        // Example: with program 2 listing streams 0 and 3 in a file of five streams, streams 1, 2
        // and 4 are set to AVDISCARD_ALL and flagged, so the demuxer does not deliver them.
        for (unsigned s = 0; s < context->nb_streams; ++s)
        {
            bool inProgram = false;
            for (unsigned p = 0; p < context->nb_programs; ++p)
                if (context->programs[p]->id == o.ProgramId)
                    for (unsigned k = 0; k < context->programs[p]->nb_stream_indexes; ++k)
                        inProgram = inProgram || context->programs[p]->stream_index[k] == s;
            if (!inProgram)
            {
                context->streams[s]->discard = AVDISCARD_ALL;
                input->StreamDiscarded[s] = true;
            }
        }
        // Consumed so the next input is not filtered by the same program.
        o.ProgramId = 0;
    }

    // The application can adjust the opened context after the header is read and before the
    // analysis reads packets.
    if (m_onBeforeFindStreamInfo)
        m_onBeforeFindStreamInfo(*this, context);

    // Restarted so the analysis gets its own full timeout instead of what remained after the open.
    StartIOTimer();
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0 && o.Verbosity >= 0)
    {
        const std::string text = FormatText("%s: could not find codec parameters", fileName.c_str());
        Logger().Log(this, llVerbose, text);
        return failOpen(text);
    }
    // The analysis may find streams the header did not announce (a damaged or headerless file).
    input->StreamDiscarded.resize(context->nb_streams, false);

    // An unknown container start time counts as 0.
    const int64_t containerStart = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    input->StartTime = o.StartTime;
    if (o.StartTime != 0)
    {
        // The requested start is relative to the container start, so both are added: start 10 s
        // and container start 1.4 s seek to 11,400,000 µs. AVSEEK_FLAG_BACKWARD lands at or before
        // that point. A failed seek is only logged, and the file is read from where it is.
        result = av_seek_frame(context, -1, o.StartTime + containerStart, AVSEEK_FLAG_BACKWARD);
        if (result < 0 && o.Verbosity > 0)
            Logger().LogFmt(this, llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
                            static_cast<double>(o.StartTime) / AV_TIME_BASE);
        // Consumed; the value kept in input->StartTime still shifts the timestamps below.
        o.StartTime = 0;
    }
    // The timed I/O of the open ends here.
    StopIOTimer();

    // Both vectors get one slot per stream, including streams found only by the analysis.
    input->ForcedDecoders.assign(context->nb_streams, nullptr);
    input->TsScale.assign(context->nb_streams, 1.0);
    // Scales given for more streams than the file has are ignored; missing ones stay 1.0.
    for (unsigned s = 0; s < context->nb_streams && s < o.InputTsScale.size(); ++s)
        input->TsScale[s] = o.InputTsScale[s];
    // Reset so the next input starts unscaled.
    o.InputTsScale.fill(1.0);
    try
    {
        for (unsigned s = 0; s < context->nb_streams; ++s)
        {
            const AVMediaType kind = context->streams[s]->codecpar->codec_type;
            // Each stream gets the forced decoder of its own kind; data and other streams get
            // none.
            input->ForcedDecoders[s] = kind == AVMEDIA_TYPE_VIDEO      ? forced[0]
                                       : kind == AVMEDIA_TYPE_AUDIO    ? forced[1]
                                       : kind == AVMEDIA_TYPE_SUBTITLE ? forced[2]
                                                                       : nullptr;
        }
        // An FFmpegException from here (an unknown codec_type) is turned into a failed open below.
        OpenInputStreams(*input);
    }
    catch (const FFmpegException& error)
    {
        return failOpen(error.what());
    }

    // TotalDuration keeps the longest duration of all inputs, in AV_TIME_BASE units.
    if (context->duration != AV_NOPTS_VALUE && context->duration > o.TotalDuration)
        o.TotalDuration = context->duration;
    // Shifts the input so its first read position becomes 0 plus any requested offset: no offset,
    // start 10 s and container start 1.4 s give -11,400,000 µs. With CopyTs only the requested
    // offset applies, and the file's own timestamps stay.
    input->TsOffset = o.InputTsOffset - (o.CopyTs ? 0 : input->StartTime + containerStart);
    o.InputTsOffset = 0;

    if (o.Verbosity >= 0)
        av_dump_format(context, InputCount(), fileName.c_str(), 0);

    // Decoders and inputs are appended together so InputDecoder(i) belongs to input i.
    auto decoder = std::make_unique<TFFDecoder>();
    decoder->AttachContext(context);
    m_inputDecoders.push_back(std::move(decoder));
    m_inputs.push_back(std::move(input));
    return true;
}

// Copies a video stream's frame size, pixel format, rate and display aspect into the current
// settings, so later outputs follow the input.
void TFFmpeg::TakePictureSettings(const AVStream& stream, unsigned index)
{
    TTaskOptions& o = m_options;
    const AVCodecParameters* par = stream.codecpar;
    o.FrameWidth = par->width;
    o.FrameHeight = par->height;
    o.FramePixFmt = static_cast<AVPixelFormat>(par->format);
    // The stream's base rate is preferred and the average rate is the fallback; a rate with a zero
    // part leaves the setting unchanged.
    const AVRational rate = stream.r_frame_rate.num ? stream.r_frame_rate : stream.avg_frame_rate;
    if (rate.num && rate.den)
        o.FrameRate = rate;
    const AVRational sar = stream.sample_aspect_ratio.num ? stream.sample_aspect_ratio : par->sample_aspect_ratio;
    // Display aspect = SAR × width / height: 720x576 with SAR 16/15 gives 1.333. It is 0 when the
    // SAR or the height is unknown.
    o.FrameAspectRatio = sar.num && par->height ? av_q2d(sar) * par->width / par->height : 0;
    // Values taken from an input count as not user-given; ConfigureVideoEncoder reads both flags
    // to decide on square pixels and on fitting.
    o.FrameSizeGiven = o.FrameAspectGiven = false;
    const AVRational avg = stream.avg_frame_rate;
    // Only logged as information; the chosen rate stays.
    if (avg.num && avg.den && rate.num && av_cmp_q(avg, rate) != 0 && o.Verbosity >= 0)
        Logger().LogFmt(this, llInfo,
                        "Seems stream %u codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                        index, av_q2d(avg), avg.num, avg.den, av_q2d(rate), rate.num, rate.den);
}

// Whether an input opened before has a stream of the kind.
bool TFFmpeg::EarlierInputHas(AVMediaType kind) const
{
    // OpenInputStreams calls it before the new input is appended, so only earlier inputs are seen.
    for (const auto& input : m_inputs)
        for (unsigned s = 0; s < input->Context->nb_streams; ++s)
            if (input->Context->streams[s]->codecpar->codec_type == kind)
                return true;
    return false;
}

// Takes over each stream's parameters as the current settings and applies the switches. The
// first input with pictures (with sound) sets them, so that the parts of a join are fitted to
// the first part's frame and sound, not to the last part's.
void TFFmpeg::OpenInputStreams(TInputFile& input)
{
    TTaskOptions& o = m_options;
    AVFormatContext* context = input.Context;
    // Computed once before the loop, so with several video streams in one input each overwrites
    // the settings and the last one wins.
    const bool takePicture = !EarlierInputHas(AVMEDIA_TYPE_VIDEO);
    const bool takeSound = !EarlierInputHas(AVMEDIA_TYPE_AUDIO);
    for (unsigned s = 0; s < context->nb_streams; ++s)
    {
        AVStream* stream = context->streams[s];
        const AVCodecParameters* par = stream->codecpar;
        switch (par->codec_type)
        {
        case AVMEDIA_TYPE_VIDEO:
            if (takePicture)
                TakePictureSettings(*stream, s);
            // Disabled video is dropped at the demuxer and flagged so no output gets it; otherwise
            // a non-zero VideoDiscard is applied as the stream's AVDiscard level.
            if (o.Video.Disable)
            {
                stream->discard = AVDISCARD_ALL;
                input.StreamDiscarded[s] = true;
            }
            else if (o.VideoDiscard != 0)
                stream->discard = static_cast<AVDiscard>(o.VideoDiscard);
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (takeSound)
            {
                // A stream without a channel count or rate keeps the earlier setting rather than
                // writing 0.
                o.AudioChannels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : o.AudioChannels;
                o.AudioSampleRate = par->sample_rate > 0 ? par->sample_rate : o.AudioSampleRate;
                o.AudioSampleFmt = static_cast<AVSampleFormat>(par->format);
            }
            if (o.Audio.Disable)
            {
                stream->discard = AVDISCARD_ALL;
                input.StreamDiscarded[s] = true;
            }
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (o.Subtitle.Disable)
            {
                stream->discard = AVDISCARD_ALL;
                input.StreamDiscarded[s] = true;
            }
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
        case AVMEDIA_TYPE_UNKNOWN:
            break;
        default:
            // Any media type outside the listed ones makes the whole open fail through
            // OpenInputFile's catch.
            throw FFmpegException("invalid codec_type");
        }
    }
}

// Returns the new output's index, or -1 with m_errorText set. Throws on allocation failure, or
// when a stream cannot be created after removing the half-built output.
int TFFmpeg::OpenOutputFile(const std::string& fileName, bool join)
{
    m_errorText.clear();
    // Once a join is set up, every later output is refused.
    if (m_joined)
    {
        m_errorText = "Cannot join more than one output file.";
        return -1;
    }
    TTaskOptions& o = m_options;
    TFormatContextPtr context(avformat_alloc_context());
    if (!context)
        throw FFmpegException("avformat_alloc_context failed");

    const AVOutputFormat* format = nullptr;
    if (!o.FormatName.empty())
    {
        // FormatName is consumed only when it resolves, as in OpenInputFile.
        format = av_guess_format(o.FormatName.c_str(), nullptr, nullptr);
        if (!format)
        {
            m_errorText = FormatText("Requested output format '%s' is not a suitable output format", o.FormatName.c_str());
            return -1;
        }
        o.FormatName.clear();
    }
    else
    {
        // Without a name, the format is guessed from the file name.
        format = av_guess_format(nullptr, fileName.c_str(), nullptr);
        if (!format)
        {
            m_errorText = FormatText("Unable to find a suitable output format for '%s'", fileName.c_str());
            return -1;
        }
    }
    context->oformat = format;
    // The copy is owned by the context and freed with it.
    context->url = av_strdup(fileName.c_str());
    // Writes go through OutputCheck, so a running task finishes writing instead of aborting on a
    // stop request.
    context->interrupt_callback = AVIOInterruptCB{&TFFmpeg::OutputCheck, this};

    // Writing over one of our own inputs would destroy it before it is read.
    for (const auto& input : m_inputs)
        if (SamePath(input->FileName, fileName))
        {
            m_errorText = FormatText("%s: Output file is the same as an input file", fileName.c_str());
            return -1;
        }

    bool kinds[3] = {};
    // Runs before the output is registered; a throw here frees the context through the unique_ptr.
    DecideOutputKinds(context.get(), kinds);

    auto output = std::make_unique<TOutputFile>();
    // From here on, the output is in m_outputs and every failure path calls RemoveLastOutput.
    output->Context = context.release();
    output->FileName = fileName;
    m_outputs.push_back(std::move(output));
    // Example: with one output already present, the new one gets index 1.
    const int index = OutputCount() - 1;

    static const char* const kStreamErrors[3] = {"new_video_stream fail: %s", "new_audio_stream fail: %s",
                                                 "new_subtitle_stream fail: %s"};
    static const AVMediaType kKinds[3] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};
    // Streams are created in video, audio, subtitle order, so their indexes in the file follow
    // that order.
    for (int k = 0; k < 3; ++k)
    {
        if (!kinds[k])
            continue;
        try
        {
            CreateStream(kKinds[k], index);
        }
        catch (const FFmpegException& error)
        {
            RemoveLastOutput();
            throw FFmpegException(FormatText(kStreamErrors[k], error.what()));
        }
    }
    // Per-kind switches are consumed even for kinds the output did not get.
    o.Video.Disable = o.Audio.Disable = o.Subtitle.Disable = false;

    AVFormatContext* ctx = m_outputs.back()->Context;
    if (o.RecordingTimestamp != 0)
    {
        char text[32];
        const time_t seconds = static_cast<time_t>(o.RecordingTimestamp);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        // The 32-byte buffer holds the 27 characters of this UTC text plus its terminator.
        std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        av_dict_set(&ctx->metadata, "creation_time", text, 0);
    }
    // User metadata is set after creation_time, so a user "creation_time" entry replaces it.
    for (const auto& [key, value] : o.Metadata)
        av_dict_set(&ctx->metadata, key.c_str(), value.c_str(), 0);
    o.Metadata.clear();

    // Formats that write numbered files need a number pattern in the name; without one, the output
    // is dropped.
    if ((format->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(fileName.c_str()))
    {
        m_errorText = FormatErrorText(fileName, -33);
        RemoveLastOutput();
        return -1;
    }
    // Formats flagged AVFMT_NOFILE do their own I/O, so no file is opened for them.
    if (!(format->flags & AVFMT_NOFILE))
    {
        TInterruptScope timeoutScope(&TFFmpeg::TimeoutCheck, this);
        StartIOTimer();
        const AVIOInterruptCB callback{&TFFmpeg::OutputCheck, this};
        // Timed like the input opens: TimeoutCheck, reached through OutputCheck, can abort a
        // stalled open.
        const int result = avio_open2(&ctx->pb, fileName.c_str(), AVIO_FLAG_WRITE, &callback, nullptr);
        StopIOTimer();
        if (result < 0)
        {
            m_errorText = FormatErrorText(fileName, result);
            RemoveLastOutput();
            return -1;
        }
    }

    TOutputFile& out = *m_outputs.back();
    // The mux options start from the library-wide encoding options and are kept on the output
    // record.
    out.MuxOptions = o.Library.CopyToFormat(ctx, AV_OPT_FLAG_ENCODING_PARAM);
    // Seconds to AV_TIME_BASE units: 0.7 gives 700000.
    ctx->max_delay = static_cast<int>(std::lround(o.MuxMaxDelay * AV_TIME_BASE));
    if (format->priv_class)
    {
        // With AV_OPT_SEARCH_FAKE_OBJ, av_opt_find takes a pointer to the class pointer, so the
        // muxer's options can be checked without an instance.
        const void* privClass = &format->priv_class;
        // AV_DICT_DONT_OVERWRITE keeps a value the user already set through the library options;
        // 0.5 s of preload becomes 500000.
        if (av_opt_find(const_cast<void*>(privClass), "preload", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set_int(&out.MuxOptions, "preload", std::lround(o.MuxPreload * AV_TIME_BASE), AV_DICT_DONT_OVERWRITE);
        // A negative LoopOutput reaches the muxer as 0 through std::max.
        if (o.LoopOutput != 0 && av_opt_find(const_cast<void*>(privClass), "loop", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set_int(&out.MuxOptions, "loop", std::max(o.LoopOutput, 0), AV_DICT_DONT_OVERWRITE);
    }
    ctx->flags |= AVFMT_FLAG_NONBLOCK;

    // Stream ids and forced key frames apply to one output and are consumed here.
    o.StreamIds.clear();
    o.ForcedKeyFrames.clear();
    // A join needs at least two inputs; with one, the output is ordinary and further outputs stay
    // allowed.
    if (join && InputCount() > 1)
        m_joined = true;
    return index;
}

// Which kinds of stream the new output gets: what the container or the options ask for, limited
// to the kinds the inputs have. A join looks at every part too: a part without pictures or sound
// gets black pictures or silence in the joined output.
void TFFmpeg::DecideOutputKinds(AVFormatContext* context, bool kinds[3])
{
    const TTaskOptions& o = m_options;
    const AVOutputFormat* format = context->oformat;
    // A kind is wanted when the container has a default codec for it, an encoder is named, or
    // copying is asked for.
    kinds[0] = format->video_codec != AV_CODEC_ID_NONE || !o.Video.Name.empty() || o.Video.Copy;
    kinds[1] = format->audio_codec != AV_CODEC_ID_NONE || !o.Audio.Name.empty() || o.Audio.Copy;
    kinds[2] = format->subtitle_codec != AV_CODEC_ID_NONE || !o.Subtitle.Name.empty() || o.Subtitle.Copy;
    // With no inputs yet, the container's defaults and the options stand unchanged.
    if (!m_inputs.empty())
    {
        bool have[3] = {};
        for (const auto& each : m_inputs)
        {
            const TInputFile& input = *each;
            for (unsigned s = 0; s < input.Context->nb_streams; ++s)
            {
                // Streams dropped by program selection or a disable switch do not count.
                if (input.StreamDiscarded[s])
                    continue;
                switch (input.Context->streams[s]->codecpar->codec_type)
                {
                case AVMEDIA_TYPE_VIDEO: have[0] = true; break;
                case AVMEDIA_TYPE_AUDIO: have[1] = true; break;
                case AVMEDIA_TYPE_SUBTITLE: have[2] = true; break;
                case AVMEDIA_TYPE_DATA:
                case AVMEDIA_TYPE_ATTACHMENT:
                case AVMEDIA_TYPE_UNKNOWN: break;
                default:
                    throw FFmpegException("check_audio_video_sub_inputs fail: invalid codec_type of input file");
                }
            }
        }
        // Example: an mp4 output, whose format has default video and audio codecs, made from
        // audio-only inputs gets only audio.
        for (int k = 0; k < 3; ++k)
            kinds[k] = kinds[k] && have[k];
    }
    // Disable switches win over everything, even a named encoder.
    if (o.Video.Disable)
        kinds[0] = false;
    if (o.Audio.Disable)
        kinds[1] = false;
    if (o.Subtitle.Disable)
        kinds[2] = false;
}

// Undoes the newest output by freeing its encoders, mux options, opened file and context; with no
// outputs, it does nothing.
void TFFmpeg::RemoveLastOutput()
{
    if (m_outputs.empty())
        return;
    std::unique_ptr<TOutputFile> output = std::move(m_outputs.back());
    m_outputs.pop_back();
    // Encoders flagged SharedEncoder belong to the first output's streams and are left for it.
    for (auto& ost : output->Streams)
        if (!ost->SharedEncoder)
            avcodec_free_context(&ost->Encoder);
    av_dict_free(&output->MuxOptions);
    if (output->Context->pb && !(output->Context->oformat->flags & AVFMT_NOFILE))
    {
        // A file that was opened but is still empty is removed, so a failed setup leaves no empty
        // file; a file with content stays.
        avio_closep(&output->Context->pb);
        if (FileSizeOf(output->FileName) == 0)
            std::filesystem::remove(output->FileName);
    }
    avformat_free_context(output->Context);
}

// Adds a stream to the most recently opened output.
void TFFmpeg::NewStream(AVMediaType kind)
{
    if (m_outputs.empty())
        throw FFmpegException("At least one output file must be specified");
    CreateStream(kind, OutputCount() - 1);
}

// Appends one stream of the kind to the given output, sets up its encoder or copy settings from
// the current selection of that kind, then consumes the selection.
void TFFmpeg::CreateStream(AVMediaType kind, int outputIndex)
{
    TTaskOptions& o = m_options;
    TOutputFile& output = *m_outputs.at(static_cast<size_t>(outputIndex));
    AVFormatContext* context = output.Context;
    // The new stream's index equals nb_streams before avformat_new_stream.
    const int streamIndex = static_cast<int>(context->nb_streams);
    AVStream* stream = avformat_new_stream(context, nullptr);
    if (!stream)
        throw FFmpegException("Could not alloc stream");
    const auto id = o.StreamIds.find(streamIndex);
    // StreamIds maps an output stream index to a container id; unlisted streams get 0.
    stream->id = id != o.StreamIds.end() ? id->second : 0;

    auto ost = std::make_unique<TOutputStream>();
    ost->FileIndex = outputIndex;
    ost->Index = streamIndex;
    ost->Stream = stream;
    ost->Kind = kind;
    // The reference stays valid after the move because the record lives on the heap behind the
    // unique_ptr.
    TOutputStream& rec = *ost;
    output.Streams.push_back(std::move(ost));

    // Any kind other than video and audio uses the subtitle selection.
    TCodecSelection& selection = kind == AVMEDIA_TYPE_VIDEO   ? o.Video
                                 : kind == AVMEDIA_TYPE_AUDIO ? o.Audio
                                                              : o.Subtitle;
    rec.Copy = selection.Copy;
    rec.BitstreamFilterNames = selection.BitstreamFilters;
    stream->codecpar->codec_type = kind;
    stream->codecpar->codec_tag = selection.Tag;
    if (!selection.Language.empty())
        av_dict_set(&stream->metadata, "language", selection.Language.c_str(), 0);

    // Copied streams get no encoder; a copied video stream still gets a SAR from the frame
    // settings: DAR 16/9 at 720x576 gives 1.4222, stored as 64/45.
    if (!rec.Copy)
    {
        const AVCodec* codec = ChooseEncoder(kind, context, selection.Name);
        // When no encoder is chosen, the stream gets none, and only a codec id guessed from the
        // format and file name is kept.
        if (codec)
        {
            rec.Encoder = avcodec_alloc_context3(codec);
            if (!rec.Encoder)
                throw FFmpegException("Could not alloc output stream");
            rec.SavedCodecId = codec->id;
            rec.Encoder->codec_tag = selection.Tag;
            if (kind == AVMEDIA_TYPE_VIDEO)
                ConfigureVideoEncoder(rec, context, codec);
            else if (kind == AVMEDIA_TYPE_AUDIO)
                ConfigureAudioEncoder(rec, codec);
            rec.Encoder->thread_count = o.ThreadCount;
            // Containers that keep codec headers in global extradata need the flag set before the
            // encoder opens.
            if (context->oformat->flags & AVFMT_GLOBALHEADER)
                rec.Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        else
            rec.SavedCodecId = av_guess_codec(context->oformat, nullptr, output.FileName.c_str(), nullptr, kind);
    }
    else if (kind == AVMEDIA_TYPE_VIDEO && o.FrameAspectRatio > 0 && o.FrameWidth > 0 && o.FrameHeight > 0)
        stream->sample_aspect_ratio = av_d2q(o.FrameAspectRatio * o.FrameHeight / o.FrameWidth, 255);

    // The selection is consumed so the next stream of this kind starts with no name, copy,
    // disable, tag or filters.
    selection.Name.clear();
    selection.Copy = false;
    selection.Disable = false;
    selection.Tag = 0;
    selection.BitstreamFilters.clear();
    if (kind == AVMEDIA_TYPE_VIDEO)
    {
        // Forced key frames and the pixel format are video-only and are consumed with the video
        // stream.
        o.ForcedKeyFrames.clear();
        o.FramePixFmt = AV_PIX_FMT_NONE;
    }
}

const AVCodec* TFFmpeg::ChooseEncoder(AVMediaType kind, AVFormatContext* output, const std::string& name)
{
    // Maps the kind to the option object whose strictness governs the lookup by name.
    const TOptionObject object = kind == AVMEDIA_TYPE_VIDEO ? ooVideo : kind == AVMEDIA_TYPE_AUDIO ? ooAudio : ooSubtitle;
    if (!name.empty())
        return FindCodecByName(name, kind, true, m_options.Library.CodecObject(object)->strict_std_compliance);
    // Without a name, DefaultEncoder picks the encoder from the container and URL.
    return DefaultEncoder(output->oformat, output->url, kind, this);
}

void TFFmpeg::ConfigureVideoEncoder(TOutputStream& ost, AVFormatContext* output, const AVCodec* codec)
{
    TTaskOptions& o = m_options;
    AVCodecContext* enc = ost.Encoder;
    // Library options are copied first, so the task's own settings below override them.
    o.Library.CopyToCodec(enc, ooVideo, AV_OPT_FLAG_ENCODING_PARAM);

    AVRational rate = o.FrameRate;
    // A rate with a zero part falls back to 25/1.
    if (rate.num == 0 || rate.den == 0)
        rate = AVRational{25, 1};
    // Codecs with a fixed list of rates get the nearest listed one unless ForceFps is set:
    // 24000/1001 becomes 24/1 when the list has 24/1 but not 24000/1001.
    if (codec->supported_framerates && !o.ForceFps)
        rate = codec->supported_framerates[av_find_nearest_q_idx(rate, codec->supported_framerates)];
    enc->framerate = rate;
    // One tick per frame: 25/1 gives 1/25.
    enc->time_base = av_inv_q(rate);
    enc->width = o.FrameWidth;
    enc->height = o.FrameHeight;
    enc->pix_fmt = ChoosePixelFormat(codec, o.FramePixFmt, enc->strict_std_compliance);
    FitFrameSize(enc, this);
    // A fixed frame without an aspect of its own shows square pixels: the players of devices
    // ignore the aspect flag, and the input's aspect is kept by fitting the pictures instead.
    if (o.FrameSizeGiven && !o.FrameAspectGiven)
        enc->sample_aspect_ratio = AVRational{1, 1};
    else if (o.FrameAspectRatio > 0 && enc->width > 0 && enc->height > 0)
        enc->sample_aspect_ratio = av_d2q(o.FrameAspectRatio * enc->height / enc->width, 255);
    // The stream's SAR mirrors the encoder's so the muxer writes the same aspect.
    ost.Stream->sample_aspect_ratio = enc->sample_aspect_ratio;
    // Only user-given frame sizes ask for pictures to be fitted.
    ost.FitPicture = o.FrameSizeGiven;

    // A GOP size of 0 makes every frame intra.
    if (o.IntraOnly)
        enc->gop_size = 0;
    // A fixed quality wins over SameQuality.
    if (o.VideoQScale > 0)
        SetFixedQuality(enc, o.VideoQScale);
    else if (o.SameQuality)
        enc->flags |= AV_CODEC_FLAG_QSCALE;
    SetMatrices(enc, o.IntraMatrix, o.InterMatrix);
    SetRcOverride(enc, o.VideoRcOverride);
    // An unset occupancy defaults to three quarters of the buffer: 1835008 bits give 1376256.
    if (enc->rc_initial_buffer_occupancy == 0)
        enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    // The codec field counts precision above 8 bits: 8 gives 0, 10 gives 2.
    enc->intra_dc_precision = o.IntraDcPrecision - 8;
    if (o.DoPsnr)
        enc->flags |= AV_CODEC_FLAG_PSNR;
    if (o.Pass == 1)
        enc->flags |= AV_CODEC_FLAG_PASS1;
    else if (o.Pass == 2)
        enc->flags |= AV_CODEC_FLAG_PASS2;
    ost.ForcedKeyFrames = ParseForcedKeyFrames(o.ForcedKeyFrames);
    // UseGlobalHeader is a bit set: bit value 1 asks for global headers, 2 for local ones, and 3
    // sets both.
    if (o.UseGlobalHeader & 1)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (o.UseGlobalHeader & 2)
        enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    // A negative value keeps the encoder's default field order; 0 means bottom field first.
    if (o.TopFieldFirst >= 0)
        enc->field_order = o.TopFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    (void)output;
}

void TFFmpeg::ConfigureAudioEncoder(TOutputStream& ost, const AVCodec* codec)
{
    TTaskOptions& o = m_options;
    AVCodecContext* enc = ost.Encoder;
    // Library options come first; quality, sample format, rate and channel layout are set after
    // them.
    o.Library.CopyToCodec(enc, ooAudio, AV_OPT_FLAG_ENCODING_PARAM);
    if (o.AudioQScale > 0)
        SetFixedQuality(enc, o.AudioQScale);
    enc->sample_fmt = ChooseSampleFormat(codec, o.AudioSampleFmt);
    enc->sample_rate = ChooseSampleRate(codec, o.AudioSampleRate, this);
    ChooseChannelLayout(codec, o.AudioChannels, enc->ch_layout, this);
    // One tick per sample: 48000 Hz gives 1/48000.
    enc->time_base = AVRational{1, enc->sample_rate};
    FitAudioBitRate(enc, this);
}

// Out-of-range indexes, negative ones included, give nullptr rather than throwing.
TFFDecoder* TFFmpeg::InputDecoder(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_inputDecoders.size()))
        return nullptr;
    return m_inputDecoders[static_cast<size_t>(index)].get();
}

// One entry per video stream over all inputs, in input order, with discarded streams included.
std::vector<AVRational> TFFmpeg::InputVideoRates() const
{
    std::vector<AVRational> rates;
    for (const auto& input : m_inputs)
        for (unsigned s = 0; s < input->Context->nb_streams; ++s)
        {
            const AVStream* stream = input->Context->streams[s];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                rates.push_back(stream->r_frame_rate);
        }
    return rates;
}

// Turns the joined output into one output entry per input, so each part has its own stream records
// writing through the first output's context and encoders; without a join it does nothing.
void TFFmpeg::PrepareJoin()
{
    if (!m_joined)
        return;
    // Sums the known positive durations: parts of 60 s and of unknown length give 60000000 µs, and
    // -1 is stored when none is known.
    int64_t total = 0;
    for (const auto& input : m_inputs)
        if (input->Context->duration != AV_NOPTS_VALUE && input->Context->duration > 0)
            total += input->Context->duration;
    m_options.TotalDuration = total > 0 ? total : -1;

    // Every part is fitted into the one frame, whatever its own shape.
    const TOutputFile& first = *m_outputs.front();
    for (const auto& ost : first.Streams)
        ost->FitPicture = true;
    // Entry k gets FileIndex k; SharedEncoder keeps RemoveLastOutput from freeing encoders the
    // first output owns.
    for (int k = 1; k < InputCount(); ++k)
    {
        auto entry = std::make_unique<TOutputFile>();
        entry->Context = first.Context;
        entry->FileName = first.FileName;
        entry->SharedContext = true;
        for (const auto& source : first.Streams)
        {
            auto ost = std::make_unique<TOutputStream>();
            ost->FileIndex = k;
            ost->Index = source->Index;
            ost->Stream = source->Stream;
            ost->Kind = source->Kind;
            ost->Copy = source->Copy;
            ost->FitPicture = true;
            ost->Encoder = source->Encoder;
            ost->SharedEncoder = true;
            ost->SavedCodecId = source->SavedCodecId;
            ost->BitstreamFilterNames = source->BitstreamFilterNames;
            entry->Streams.push_back(std::move(ost));
        }
        m_outputs.push_back(std::move(entry));
    }
}

// Clears the logged flag so each timed operation can log its abort once, and records the start in
// microseconds.
void TFFmpeg::StartIOTimer()
{
    m_ioTimeoutLogged = false;
    m_ioTimerStart = av_gettime();
}

void TFFmpeg::StopIOTimer()
{
    // INT64_MAX tells TimeoutCheck that no timed operation is running.
    m_ioTimerStart = INT64_MAX;
}

// Interrupt callback: returning 1 makes the library abort the current I/O, and 0 lets it go on.
int TFFmpeg::TimeoutCheck(void* opaque)
{
    auto* task = static_cast<TFFmpeg*>(opaque);
    const int64_t start = task->m_ioTimerStart.load();
    const int timeoutMs = task->m_ioTimeoutMs.load();
    if (start == INT64_MAX)
        return 0;
    // A start of 0 is read as a cancel request and aborts at once, whatever the timeout.
    const bool canceled = start == 0;
    // A timeout of 0 or less disables the limit; with 5000 ms, the call aborts once more than
    // 5000000 µs have passed since the start.
    if (!canceled && (timeoutMs <= 0 || av_gettime() - start <= int64_t{timeoutMs} * 1000))
        return 0;
    // exchange lets only the first abort of a timed operation log, however often the library
    // polls.
    if (!task->m_ioTimeoutLogged.exchange(true))
        Logger().Log(task, llInfo, canceled ? "connecting/reading/writing canceled" : "connecting/reading/writing timeout");
    return 1;
}

// Writes are never aborted by a stop request while the task runs: the loop ends at the next packet
// and the output must still receive its last packets and its trailer.
int TFFmpeg::OutputCheck(void* opaque)
{
    auto* task = static_cast<TFFmpeg*>(opaque);
    // While the task runs it always returns 0; otherwise the timeout and cancel rules apply.
    return task->m_running.load() ? 0 : TimeoutCheck(opaque);
}

int TFFmpeg::StopCheck(void* opaque)
{
    // A stop request aborts at once; otherwise the timeout rules apply.
    return static_cast<TFFmpeg*>(opaque)->m_stopRequested.load() ? 1 : TimeoutCheck(opaque);
}

// The run's reads are timed like the opens: an input that stops delivering (a stalled network
// stream) ends the task with an error instead of hanging it or passing for the end of the input.
int TFFmpeg::ReadPacket(TInputFile& input, AVPacket* packet)
{
    StartIOTimer();
    const int result = av_read_frame(input.Context, packet);
    // Checked before StopIOTimer: a set logged flag shows this read was aborted by a timeout or
    // cancel, not an ordinary end of input. Under a stop request, the plain negative result goes
    // back instead.
    const bool timedOut = result < 0 && m_ioTimeoutLogged.load() && !m_stopRequested.load();
    StopIOTimer();
    if (timedOut)
        throw FFmpegException(FormatErrorText(input.FileName, AVERROR(ETIMEDOUT)));
    // Other negative results, end of file included, go back to the caller unchanged.
    return result;
}
