/*
 * Picks a task's codecs and bends settings that an encoder would refuse into ones it accepts.
 * Lookup by name checks the codec's kind and experimental status before anything is opened. The
 * container's default encoder comes next, with a scan of every registered encoder when the build
 * lacks that codec. The Choose functions map a wanted format, rate or channel count onto the
 * codec's own lists. The Fit and Set functions edit an AVCodecContext in place, so they read only
 * what the caller has already set: codec, size, pixel format, sample rate, bit rate.
 */
#include "FFEncoderChoice.h"

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Gives the word used in the error and hint texts, so one message template serves both directions.
const char* KindWord(bool encoder)
{
    return encoder ? "encoder" : "decoder";
}

// Only DefaultEncoder calls this, always with encoder set, so in practice it is the encoder lookup
// by id.
const AVCodec* FindCodec(AVCodecID id, bool encoder)
{
    return encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
}

// A non-experimental codec of the same id, for the experimental refusal's hint.
const AVCodec* NonExperimental(AVCodecID id, bool encoder)
{
    // av_codec_iterate keeps its position in this cookie; it must start as nullptr to walk the
    // registry from its first codec.
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator))
        if (codec->id == id && (encoder ? av_codec_is_encoder(codec) : av_codec_is_decoder(codec)) &&
            !(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            return codec;
    return nullptr;
}

// A null list counts as empty, and the scan stops at the AV_PIX_FMT_NONE terminator, so asking for
// AV_PIX_FMT_NONE itself is always false.
bool Contains(const AVPixelFormat* list, AVPixelFormat format)
{
    for (; list && *list != AV_PIX_FMT_NONE; ++list)
        if (*list == format)
            return true;
    return false;
}

bool IsJpegEncoder(const AVCodec* codec)
{
    return codec->id == AV_CODEC_ID_MJPEG || codec->id == AV_CODEC_ID_LJPEG;
}

// The yuvj formats are the full-range YUV ones; any other wanted format sent to a JPEG encoder is
// treated as limited range.
bool IsFullRangeYuv(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

// Rounds down but never below one multiple: RoundDown(1283, 16) gives 1280, while RoundDown(10,
// 16) gives 0 and the max lifts it to 16, so a tiny size grows instead of vanishing.
int RoundDown(int value, int multiple)
{
    return std::max(multiple, value / multiple * multiple);
}

// Size multiples an encoder insists on, beyond what its pixel format needs.
int WidthMultiple(const AVCodecContext* context)
{
    // FitFrameSize uses this value for the height as well, so rv10 demands multiples of 16 in both
    // directions.
    switch (context->codec_id)
    {
    case AV_CODEC_ID_RV10: return 16;
    case AV_CODEC_ID_RV20: return 4;
    case AV_CODEC_ID_WMV2: return 2;
    default: return 1;
    }
}

// A context with no codec attached never needs alignment; only these encoders by name get the
// chroma subsampling rounding.
bool NeedsChromaAlignment(const AVCodecContext* context)
{
    return context->codec && (std::strcmp(context->codec->name, "libx264") == 0 ||
                              std::strcmp(context->codec->name, "libx264rgb") == 0 ||
                              std::strcmp(context->codec->name, "libx265") == 0);
}
} // namespace

// The checks run in order, existence, media kind, then experimental flag, so an unknown name never
// reaches the experimental text. A higher strictness is stricter, so any level above
// FF_COMPLIANCE_EXPERIMENTAL refuses an experimental codec.
const AVCodec* FindCodecByName(const std::string& name, AVMediaType kind, bool encoder, int strictness)
{
    const AVCodec* codec = encoder ? avcodec_find_encoder_by_name(name.c_str()) : avcodec_find_decoder_by_name(name.c_str());
    if (!codec)
        throw FFmpegException(FormatText("Unknown %s '%s'", KindWord(encoder), name.c_str()));
    if (codec->type != kind)
        throw FFmpegException(FormatText("Invalid %s type '%s'", KindWord(encoder), name.c_str()));
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strictness > FF_COMPLIANCE_EXPERIMENTAL)
    {
        std::string text = FormatText("%s '%s' is experimental and might produce bad results.\r\n"
                                      "Add '-strict experimental' if you want to use it.",
                                      KindWord(encoder), codec->name);
        // The hint is added only when the registry holds a non-experimental codec of the same id
        // and direction; otherwise the message ends with the strict advice.
        if (const AVCodec* other = NonExperimental(codec->id, encoder))
            text += FormatText("\r\nOr use the non experimental %s '%s'.", KindWord(encoder), other->name);
        throw FFmpegException(text);
    }
    return codec;
}

// Returns the encoder for the codec the muxer guesses from its format and the file name. If the
// build has no encoder for that id, it returns the first registered non-experimental encoder of
// the same kind that the container reports it can store. avformat_query_codec answers 1 for
// accepted codecs, and 0 or a negative value (unknown) both skip the candidate.
const AVCodec* DefaultEncoder(const AVOutputFormat* format, const char* fileName, AVMediaType kind, const void* sender)
{
    const AVCodecID id = av_guess_codec(format, nullptr, fileName, nullptr, kind);
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    if (const AVCodec* codec = FindCodec(id, true))
        return codec;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator))
    {
        if (!av_codec_is_encoder(codec) || codec->type != kind || (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            continue;
        if (avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 1)
        {
            // The substitution is logged because the output will carry a different codec than the
            // container's usual one.
            Logger().LogFmt(sender, llWarning, "No encoder for %s, the default codec of %s; using %s",
                            avcodec_get_name(id), format->name, codec->name);
            return codec;
        }
    }
    return nullptr;
}

// Without a codec list, the wanted format passes through, and an unset one falls to yuv420p. With
// a list, a listed wanted format is kept, except on mjpeg or ljpeg where a non-yuvj format needs
// strictness at or below unofficial; every other case takes the codec's first listed format.
// Example: mjpeg, yuv420p wanted, normal strictness gives pix_fmts[0].
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, AVPixelFormat wanted, int strictness)
{
    if (!codec->pix_fmts)
        return wanted == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : wanted;
    if (Contains(codec->pix_fmts, wanted))
    {
        // The JPEG encoders take limited-range YUV only when told that unofficial output is fine.
        if (!IsJpegEncoder(codec) || IsFullRangeYuv(wanted) || strictness <= FF_COMPLIANCE_UNOFFICIAL)
            return wanted;
    }
    return codec->pix_fmts[0];
}

// Same pattern as the pixel format: the wanted format if listed, s16 when nothing is listed and
// nothing was asked, otherwise the codec's first format.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec, AVSampleFormat wanted)
{
    if (!codec->sample_fmts)
        return wanted == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_S16 : wanted;
    for (const AVSampleFormat* format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
        if (*format == wanted)
            return wanted;
    return codec->sample_fmts[0];
}

// Walks the zero-terminated rate list. An exact match returns at once; otherwise it keeps the
// closest rate, and the strict less-than keeps the earlier one on a tie. Example: wanted 22050
// against 44100, 48000, 32000 gives 32000 (off by 9950) with a warning. An empty list leaves best
// at 0 and returns the request unchanged.
int ChooseSampleRate(const AVCodec* codec, int wanted, const void* sender)
{
    if (!codec->supported_samplerates)
        return wanted;
    int best = 0;
    for (const int* rate = codec->supported_samplerates; *rate; ++rate)
    {
        if (*rate == wanted)
            return wanted;
        if (best == 0 || std::abs(*rate - wanted) < std::abs(best - wanted))
            best = *rate;
    }
    if (best == 0)
        return wanted;
    Logger().LogFmt(sender, llWarning, "Requested sampling rate unsupported using closest supported (%d)", best);
    return best;
}

// Clears the layout first, so a caller may pass one already filled; a channel count of zero or
// less is treated as mono.
void ChooseChannelLayout(const AVCodec* codec, int channels, AVChannelLayout& layout, const void* sender)
{
    av_channel_layout_uninit(&layout);
    channels = std::max(channels, 1);
    if (!codec->ch_layouts)
    {
        av_channel_layout_default(&layout, channels);
        return;
    }
    const AVChannelLayout* best = nullptr;
    // The list ends at an entry with zero channels. A candidate with the exact count always beats
    // an inexact best. Among exact matches the first is kept unless a later one is the standard
    // layout for that count. Inexact candidates are compared only while no exact match is held,
    // the nearest count winning and earlier entries winning ties. Example: 6 channels against mono
    // and stereo ends on stereo, with a warning.
    for (const AVChannelLayout* candidate = codec->ch_layouts; candidate->nb_channels; ++candidate)
    {
        if (candidate->nb_channels == channels)
        {
            AVChannelLayout standard{};
            av_channel_layout_default(&standard, channels);
            // Prefer the standard layout of that count when the encoder lists it.
            if (!best || best->nb_channels != channels || av_channel_layout_compare(candidate, &standard) == 0)
                best = candidate;
            av_channel_layout_uninit(&standard);
        }
        else if (!best || (best->nb_channels != channels &&
                           std::abs(candidate->nb_channels - channels) < std::abs(best->nb_channels - channels)))
            best = candidate;
    }
    av_channel_layout_copy(&layout, best);
    if (best->nb_channels != channels)
        Logger().LogFmt(sender, llWarning, "%d channels unsupported by %s, using %d", channels, codec->name,
                        best->nb_channels);
}

// Sizes of zero or less are left for the open to reject. The multiple starts from the codec id's
// block size, and for the x264/x265 encoders it is raised to the pixel format's chroma step.
// Example: libx264 with yuv420p at 1921x1081 becomes 1920x1080, and rv10 at 100x100 becomes 96x96.
void FitFrameSize(AVCodecContext* context, const void* sender)
{
    if (context->width <= 0 || context->height <= 0)
        return;
    int widthMultiple = WidthMultiple(context);
    int heightMultiple = widthMultiple;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(context->pix_fmt);
    if (descriptor && NeedsChromaAlignment(context))
    {
        widthMultiple = std::max(widthMultiple, 1 << descriptor->log2_chroma_w);
        heightMultiple = std::max(heightMultiple, 1 << descriptor->log2_chroma_h);
    }
    const int width = RoundDown(context->width, widthMultiple);
    const int height = RoundDown(context->height, heightMultiple);
    if (width == context->width && height == context->height)
        return;
    Logger().LogFmt(sender, llWarning, "Frame size %dx%d not supported by %s, using %dx%d", context->width,
                    context->height, context->codec ? context->codec->name : "the encoder", width, height);
    context->width = width;
    context->height = height;
}

// Mp2 bit rates are moved to the nearest table entry (kbps, scaled by 1000), using the second row
// when the sample rate is below 32000; ties keep the lower, earlier rate. Example: 150000 at 44100
// Hz becomes 160000. The wma encoders get a floor of 24000, and a non-positive mp2 rate is left as
// it is.
void FitAudioBitRate(AVCodecContext* context, const void* sender)
{
    static const int kMp2Rates[2][14] = {
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}, // MPEG-1 sample rates
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},      // MPEG-2 half rates
    };
    const int64_t asked = context->bit_rate;
    int64_t fitted = asked;
    if (context->codec_id == AV_CODEC_ID_MP2 && asked > 0)
    {
        const int* table = kMp2Rates[context->sample_rate < 32000 ? 1 : 0];
        int64_t best = table[0] * 1000LL;
        for (int i = 0; i < 14; ++i)
            if (std::llabs(table[i] * 1000LL - asked) < std::llabs(best - asked))
                best = table[i] * 1000LL;
        fitted = best;
    }
    else if (context->codec_id == AV_CODEC_ID_WMAV2 || context->codec_id == AV_CODEC_ID_WMAV1)
        fitted = std::max<int64_t>(asked, 24000);
    if (fitted == asked)
        return;
    Logger().LogFmt(sender, llWarning, "Audio bit rate %lld not supported by %s, using %lld", static_cast<long long>(asked),
                    context->codec ? context->codec->name : "the encoder", static_cast<long long>(fitted));
    context->bit_rate = fitted;
}

// A vector whose size is not exactly 64 leaves the matrix already in the context untouched, as
// does a failed allocation. The copy uses av_malloc, so the codec context can release it with the
// av_free family, as av_freep here does for the one it replaces.
void SetMatrices(AVCodecContext* context, const std::vector<uint16_t>& intra, const std::vector<uint16_t>& inter)
{
    auto copy = [](const std::vector<uint16_t>& matrix) -> uint16_t* {
        if (matrix.size() != 64)
            return nullptr;
        auto* out = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
        if (out)
            std::copy(matrix.begin(), matrix.end(), out);
        return out;
    };
    if (uint16_t* matrix = copy(intra))
    {
        av_freep(&context->intra_matrix);
        context->intra_matrix = matrix;
    }
    if (uint16_t* matrix = copy(inter))
    {
        av_freep(&context->inter_matrix);
        context->inter_matrix = matrix;
    }
}

// Empty text keeps the current overrides. Entries are separated by '/', and sscanf reads only the
// three numbers at the start of each, ignoring anything before the next '/'. A positive q fixes
// the quantizer; zero or negative means a quality factor of -q/100, so "0,99,-50" gives frames 0
// to 99 at 0.5. A trailing '/' leaves an empty entry, which fails to parse and throws.
void SetRcOverride(AVCodecContext* context, const std::string& text)
{
    if (text.empty())
        return;
    std::vector<RcOverride> entries;
    const char* p = text.c_str();
    while (p)
    {
        int start = 0, end = 0, q = 0;
        if (std::sscanf(p, "%d,%d,%d", &start, &end, &q) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride entry{};
        entry.start_frame = start;
        entry.end_frame = end;
        if (q > 0)
        {
            entry.qscale = q;
            entry.quality_factor = 1.0f;
        }
        else
        {
            entry.qscale = 0;
            entry.quality_factor = -static_cast<float>(q) / 100.0f;
        }
        entries.push_back(entry);
        p = std::strchr(p, '/');
        if (p)
            ++p;
    }
    // The context is changed only after every entry has parsed, so a throw leaves the previous
    // override array and count in place.
    auto* array = static_cast<RcOverride*>(av_malloc_array(entries.size(), sizeof(RcOverride)));
    if (!array)
        throw FFmpegException("error parsing rc_override");
    std::copy(entries.begin(), entries.end(), array);
    av_freep(&context->rc_override);
    context->rc_override = array;
    context->rc_override_count = static_cast<int>(entries.size());
}

// Each comma-separated item goes through av_parse_time as a duration and comes back in
// microseconds, so "5,1.5" gives 1500000 and 5000000 after the sort. Empty text gives an empty
// vector. Any item that does not parse throws the whole list away.
std::vector<int64_t> ParseForcedKeyFrames(const std::string& text)
{
    std::vector<int64_t> times;
    size_t start = 0;
    while (!text.empty() && start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int64_t time = 0;
        if (av_parse_time(&time, item.c_str(), 1) < 0)
            throw FFmpegException("Could not allocate forced key frames array.");
        times.push_back(time);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::sort(times.begin(), times.end());
    return times;
}
