/*
 * Test helpers built around the FFmpeg library. A log capture swaps in a callback that gathers
 * complete log lines, each with its level, into one shared list. A fixture hook records each
 * requested new stream as a short text. Two openers build encoders from parsed task options.
 * Readers pull H.264 profile bytes, x264 settings or an option's text out of encoded output or
 * library objects. A TLogCapture must exist before the calls a test checks, because its
 * constructor clears earlier lines. The openers return null on any failure, so a test can check
 * them as a plain boolean.
 */
#include "OptionTestSupport.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstdarg>
#include <mutex>

namespace {

// These three are shared by the callback and every TLogCapture, and are only touched while g_lock
// is held.
std::mutex g_lock;
std::vector<std::pair<int, std::string>> g_lines;
// Holds text logged without a trailing newline until a later call completes the line.
std::string g_partial;

void Capture(void*, int level, const char* format, va_list args)
{
    // Each formatted message is cut to 2047 characters plus the terminator.
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    std::lock_guard guard(g_lock);
    g_partial += text;
    // Each complete line is moved out with the level of the call that finished it, and the
    // remainder stays in g_partial.
    for (size_t end = g_partial.find('\n'); end != std::string::npos; end = g_partial.find('\n'))
    {
        g_lines.emplace_back(level, g_partial.substr(0, end));
        g_partial.erase(0, end + 1);
    }
}

} // namespace

TLogCapture::TLogCapture()
{
    std::lock_guard guard(g_lock);
    g_lines.clear();
    g_partial.clear();
    av_log_set_callback(Capture);
}

TLogCapture::~TLogCapture()
{
    // Restores FFmpeg's default callback, not whatever callback was installed before this capture.
    av_log_set_callback(av_log_default_callback);
}

bool TLogCapture::Contains(const std::string& text, int level) const
{
    std::lock_guard guard(g_lock);
    // The level must match exactly, so a line logged as a warning is not found when asking for
    // info.
    for (const auto& [lineLevel, line] : g_lines)
        if (lineLevel == level && line.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> TLogCapture::Lines() const
{
    std::lock_guard guard(g_lock);
    std::vector<std::string> lines;
    for (const auto& line : g_lines)
        lines.push_back(line.second);
    return lines;
}

void TOptionFixture::NewStream(AVMediaType kind)
{
    const TCodecSelection& selection = kind == AVMEDIA_TYPE_AUDIO      ? Options.Audio
                                       : kind == AVMEDIA_TYPE_SUBTITLE ? Options.Subtitle
                                                                       : Options.Video;
    // The entry is the first letter of the media type name plus the selected encoder name, giving
    // for example "a:mp2", or "s:" when no name is set. Any kind other than audio or subtitle
    // reads the video selection.
    NewStreams.push_back(std::string(1, av_get_media_type_string(kind)[0]) + ":" + selection.Name);
}

TCodecContextPtr OpenVideoForTask(const TTaskOptions& options, const char* fallback)
{
    // The fallback name is used only when the options name no encoder.
    const std::string name = options.Video.Name.empty() ? fallback : options.Video.Name;
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec)
        return nullptr;
    TCodecContextPtr context(avcodec_alloc_context3(codec));
    // Unset sizes and rates become 64x48 at 25 frames per second so the encoder can open, and the
    // time base is the inverse of the rate.
    context->width = options.FrameWidth > 0 ? options.FrameWidth : 64;
    context->height = options.FrameHeight > 0 ? options.FrameHeight : 48;
    const AVRational rate = options.FrameRate.den ? options.FrameRate : AVRational{25, 1};
    context->time_base = av_inv_q(rate);
    context->framerate = rate;
    context->pix_fmt = options.FramePixFmt != AV_PIX_FMT_NONE ? options.FramePixFmt
                       : codec->pix_fmts                      ? codec->pix_fmts[0]
                                                              : AV_PIX_FMT_YUV420P;
    context->codec_tag = options.Video.Tag;
    // The stored library options are applied before avcodec_open2 so they take effect; a positive
    // qscale then fixes the quality.
    options.Library.CopyToCodec(context.get(), ooVideo, AV_OPT_FLAG_ENCODING_PARAM);
    if (options.VideoQScale > 0)
        SetFixedQuality(context.get(), options.VideoQScale);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

TCodecContextPtr OpenAudioForTask(const TTaskOptions& options, const char* fallback)
{
    const std::string name = options.Audio.Name.empty() ? fallback : options.Audio.Name;
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec)
        return nullptr;
    TCodecContextPtr context(avcodec_alloc_context3(codec));
    context->sample_rate = options.AudioSampleRate;
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // The channel count becomes the default layout for that many channels.
    av_channel_layout_default(&context->ch_layout, options.AudioChannels);
    context->time_base = {1, options.AudioSampleRate};
    options.Library.CopyToCodec(context.get(), ooAudio, AV_OPT_FLAG_ENCODING_PARAM);
    if (options.AudioQScale > 0)
        SetFixedQuality(context.get(), options.AudioQScale);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

std::string EncodeVideo(AVCodecContext* context, int frames)
{
    std::string bytes;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = context->pix_fmt;
    frame->width = context->width;
    frame->height = context->height;
    av_frame_get_buffer(frame, 0);
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0)
        {
            bytes.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < frames; ++i)
    {
        av_frame_make_writable(frame);
        // Each frame gets a pattern shifted by its index, so the encoder sees change between
        // frames. Planes after the first are filled for half the height.
        for (int plane = 0; plane < 3 && frame->data[plane]; ++plane)
            for (int y = 0; y < (plane ? frame->height / 2 : frame->height); ++y)
                for (int x = 0; x < frame->linesize[plane]; ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(x * 3 + y * 5 + i * 7);
        frame->pts = i;
        avcodec_send_frame(context, frame);
        drain();
    }
    // A null frame flushes the encoder, so its delayed packets are collected too.
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    // Headers kept in extradata are put in front of the packets so the readers below can find
    // them.
    if (context->extradata_size > 0)
        bytes.insert(0, reinterpret_cast<const char*>(context->extradata), static_cast<size_t>(context->extradata_size));
    return bytes;
}

TH264Profile ReadH264Profile(const std::string& stream)
{
    const std::string startCode("\0\0\1", 3);
    // Each Annex B start code is followed by a NAL header whose low five bits give the type. Type
    // 7 is a sequence parameter set, whose next three bytes are the profile, the constraint flags
    // and the level.
    for (size_t pos = stream.find(startCode); pos != std::string::npos; pos = stream.find(startCode, pos + 3))
    {
        if (pos + 6 < stream.size() && (stream[pos + 3] & 0x1f) == 7)
            return {static_cast<uint8_t>(stream[pos + 4]), static_cast<uint8_t>(stream[pos + 5]),
                    static_cast<uint8_t>(stream[pos + 6])};
    }
    // Returns an empty profile when no start code is followed by a complete sequence parameter set
    // header.
    return {};
}

std::string X264Settings(const std::string& stream)
{
    // x264 writes its settings as text after "options: " (9 characters), ending at a NUL byte or
    // at the end of the stream.
    const size_t start = stream.find("options: ");
    if (start == std::string::npos)
        return {};
    const size_t end = stream.find('\0', start);
    return stream.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9);
}

std::string X264Setting(const std::string& settings, const std::string& name)
{
    const std::string key = " " + name + "=";
    // Padding with a space lets the first setting match " name=". The value runs to the next
    // space, or to the end of the text when find returns npos.
    const std::string padded = " " + settings;
    const size_t pos = padded.find(key);
    if (pos == std::string::npos)
        return {};
    const size_t begin = pos + key.size();
    return padded.substr(begin, padded.find(' ', begin) - begin);
}

std::string OptionText(void* object, const char* name)
{
    uint8_t* value = nullptr;
    // Searching children also finds options on private objects. A missing name gives "<missing>",
    // and the returned buffer is freed after copying.
    if (av_opt_get(object, name, AV_OPT_SEARCH_CHILDREN, &value) < 0)
        return "<missing>";
    std::string text = reinterpret_cast<char*>(value);
    av_free(value);
    return text;
}
