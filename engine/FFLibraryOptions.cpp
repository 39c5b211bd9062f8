/*
 * Holds a task's library options and later replays them onto real FFmpeg contexts. Set translates
 * a legacy name, then SetOne tries each translated option on holder objects: five codec-less codec
 * contexts, one format context and a scaler made on demand. If none of those knows the name, it
 * tries the private options of any registered codec or muxer. Accepted options are stored in order
 * as name, value text and a bitmask of the objects that took them. CopyToCodec and CopyToFormat
 * then read that list, so they must run after every Set. Refusals are written to an engine-wide
 * error string guarded by a mutex.
 */
#include "FFLibraryOptions.h"

#include "FFLegacyOptions.h"
#include "FFLog.h"
#include "FFText.h"
#include "FFUtils.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex g_errorLock;
std::string g_lastOptionError;

// Option flags that pick each codec object's options (data and attachment take any).
constexpr int kTypeFlags[5] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// With flags 0 any option matches; a non-zero flag keeps only options carrying it. A null object
// gives false.
bool KnowsOption(void* object, const std::string& name, int flags = 0)
{
    return object && av_opt_find(object, name.c_str(), nullptr, flags, 0) != nullptr;
}

// Looks the name up in the class alone (AV_OPT_SEARCH_FAKE_OBJ), so no instance is needed; a codec
// or muxer with no private class gives false.
bool ClassKnowsOption(const AVClass* const* cls, const std::string& name)
{
    return cls && *cls &&
           av_opt_find(const_cast<AVClass**>(cls), name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

// A throwaway context is allocated so its private data holds defaults, the value is tried there
// and the context is freed; only acceptance is kept.
bool CodecPrivateAccepts(const AVCodec* codec, const std::string& name, const std::string& value)
{
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return false;
    const bool accepted = context->priv_data && av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    avcodec_free_context(&context);
    return accepted;
}

bool MuxerPrivateAccepts(const AVOutputFormat* muxer, const std::string& name, const std::string& value)
{
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, muxer, nullptr, nullptr) < 0 || !context)
        return false;
    const bool accepted = context->priv_data && av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    avformat_free_context(context);
    return accepted;
}

// Keyed on "name=value", so each distinct pair is logged once per process; the lock is dropped
// before av_log.
void LogNoEquivalentOnce(const std::string& name, const std::string& value)
{
    static std::mutex lock;
    static std::set<std::string> logged;
    {
        std::lock_guard guard(lock);
        if (!logged.insert(name + '=' + value).second)
            return;
    }
    av_log(nullptr, AV_LOG_VERBOSE, "Option \"%s\" = \"%s\" has no equivalent in this FFmpeg; ignored\n", name.c_str(),
           value.c_str());
}

} // namespace

std::string LastOptionError()
{
    std::lock_guard guard(g_errorLock);
    return g_lastOptionError;
}

void SetLastOptionError(const std::string& text)
{
    std::lock_guard guard(g_errorLock);
    g_lastOptionError = text;
}

// Codecs are searched first, then muxers, and the first private class that both knows the name and
// accepts the value ends the search. Results: accepted gives true with refused false; known but
// refused everywhere gives true with refused true; unknown gives false with refused false.
bool FindPrivateOption(const std::string& name, const std::string& value, bool& refused)
{
    bool known = false;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator))
    {
        if (!ClassKnowsOption(&codec->priv_class, name))
            continue;
        known = true;
        if (CodecPrivateAccepts(codec, name, value))
        {
            refused = false;
            return true;
        }
    }
    // The muxer walk needs its own iterator starting from null.
    iterator = nullptr;
    while (const AVOutputFormat* muxer = av_muxer_iterate(&iterator))
    {
        if (!ClassKnowsOption(&muxer->priv_class, name))
            continue;
        known = true;
        if (MuxerPrivateAccepts(muxer, name, value))
        {
            refused = false;
            return true;
        }
    }
    refused = known;
    return known;
}

// The codec contexts have no codec, so they hold only the generic options with their defaults. If
// any allocation fails, bad_alloc is thrown.
TLibraryOptions::TLibraryOptions(int scalerFlags) : m_scalerFlags(scalerFlags)
{
    for (AVCodecContext*& context : m_codec)
        context = avcodec_alloc_context3(nullptr);
    m_format = avformat_alloc_context();
    for (AVCodecContext* context : m_codec)
        if (!context)
            throw std::bad_alloc();
    if (!m_format)
        throw std::bad_alloc();
}

TLibraryOptions::~TLibraryOptions()
{
    for (AVCodecContext*& context : m_codec)
        avcodec_free_context(&context);
    avformat_free_context(m_format);
    sws_freeContext(m_scaler);
}

SwsContext* TLibraryOptions::ScalerObject() const
{
    if (!m_scaler)
    {
        // This scaler only holds option values, so a small fixed size and format suffice; the
        // object is mutable so const callers can create it.
        m_scaler = sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P, m_scalerFlags, nullptr,
                                  nullptr, nullptr);
        if (!m_scaler)
            throw std::bad_alloc();
    }
    return m_scaler;
}

AVCodecContext* TLibraryOptions::CodecObject(TOptionObject object) const
{
    // ooFormat, ooScaler and ooCount give null.
    return object >= ooVideo && object <= ooAttachment ? m_codec[object] : nullptr;
}

// An empty trimmed name returns false and leaves the error text untouched. A NoEquivalent
// translation returns true with nothing stored. Translated options are applied in order; the first
// failure returns false and keeps the earlier ones.
bool TLibraryOptions::Set(const std::string& name, const std::string& value)
{
    const std::string trimmed = TrimText(name);
    if (trimmed.empty())
        return false;
    const TLegacyTranslation translation = TranslateLegacyOption(trimmed, value);
    if (translation.NoEquivalent)
    {
        LogNoEquivalentOnce(trimmed, value);
        return true;
    }
    for (const TTranslatedOption& option : translation.Options)
        if (!SetOne(option.Name, option.Value, option.VideoOnly, option.PairSlot, option.PairDefault))
            return false;
    return true;
}

std::string TLibraryOptions::MergePair(const std::string& name, const std::string& half, int slot,
                                       const std::string& pairDefault) const
{
    // The last stored entry with this name wins over the default. Example: stored "3:5", slot 1,
    // half "7" gives "3:7"; stored "4" without a colon, slot 1, half "2" gives "4:2".
    std::string current = pairDefault;
    for (const TLibraryOption& entry : m_entries)
        if (entry.Name == name)
            current = entry.Value;
    const size_t colon = current.find(':');
    std::string first = current.substr(0, colon);
    std::string second = colon == std::string::npos ? std::string() : current.substr(colon + 1);
    (slot == 0 ? first : second) = half;
    return first + ':' + second;
}

// Codec objects are tried in enum order and each one's option must carry that media type's flag.
// Any set that fails returns false at once. True with objects 0 means nothing here knew the name.
bool TLibraryOptions::SetOnObjects(const std::string& name, const std::string& value, bool videoOnly,
                                   std::string& canonical, uint32_t& objects)
{
    canonical = name;
    objects = 0;
    for (int type = ooVideo; type <= ooAttachment; ++type)
    {
        if (videoOnly && type != ooVideo)
            continue;
        // All five contexts are codec-less and share one generic option table, so the video one
        // answers for each type under that type's flag.
        if (!KnowsOption(m_codec[ooVideo], name, kTypeFlags[type]))
            continue;
        if (av_opt_set(m_codec[type], name.c_str(), value.c_str(), 0) < 0)
            return false;
        objects |= 1u << type;
    }
    // A video-only option never reaches the format, scaler or prefix lookups.
    if (objects || videoOnly)
        return true;

    if (KnowsOption(m_format, name))
    {
        objects = 1u << ooFormat;
        return av_opt_set(m_format, name.c_str(), value.c_str(), 0) >= 0;
    }
    // The check uses the class, so the scaler is only created when the option really belongs to
    // it.
    const AVClass* scalerClass = sws_get_class();
    if (ClassKnowsOption(&scalerClass, name))
    {
        objects = 1u << ooScaler;
        return av_opt_set(ScalerObject(), name.c_str(), value.c_str(), 0) >= 0;
    }
    // "vb", "ab", "abt", ...: the rest of the name on the object of that kind.
    const TOptionObject byPrefix = name[0] == 'v' ? ooVideo : name[0] == 'a' ? ooAudio : name[0] == 's' ? ooSubtitle : ooCount;
    // Example: "abt" is taken as audio "bt" if the audio context knows "bt", and is stored under
    // "bt" with only the audio bit. A first letter other than v, a or s, or a one-letter name,
    // skips this step.
    const std::string rest = name.substr(1);
    if (byPrefix != ooCount && !rest.empty() && KnowsOption(m_codec[byPrefix], rest))
    {
        canonical = rest;
        objects = 1u << byPrefix;
        return av_opt_set(m_codec[byPrefix], rest.c_str(), value.c_str(), 0) >= 0;
    }
    return true;
}

bool TLibraryOptions::SetOne(const std::string& name, const std::string& value, bool videoOnly, int pairSlot,
                             const std::string& pairDefault)
{
    // A pair half is merged into a full "first:second" value before checking, and that full value
    // is what gets stored.
    const std::string fullValue = pairSlot < 0 ? value : MergePair(name, value, pairSlot, pairDefault);
    std::string canonical;
    uint32_t objects = 0;
    const bool accepted = SetOnObjects(name, fullValue, videoOnly, canonical, objects);
    bool refused = !accepted;
    // Unrecognized only when the generic objects accepted but none knew the name, and no private
    // class knew it either. A generic set that fails, or a private name refused everywhere, leaves
    // refused true.
    if (accepted && !objects && !FindPrivateOption(name, fullValue, refused) && !refused)
    {
        av_log(nullptr, AV_LOG_ERROR, "Unrecognized option \"%s\"\n", name.c_str());
        SetLastOptionError(FormatText("Unrecognized option \"%s\"", name.c_str()));
        return false;
    }
    if (refused)
    {
        av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", fullValue.c_str(), name.c_str());
        SetLastOptionError(FormatText("Invalid value \"%s\" for option \"%s\"", fullValue.c_str(), name.c_str()));
        return false;
    }
    // The value is stored as text so that flag values such as "+loop" apply relative to the real
    // context's defaults. objects 0 marks a private option.
    m_entries.push_back({canonical, fullValue, objects});
    // Checked after every entry; a debug option on the video or format object raises the logger to
    // debug, and nothing here lowers it.
    FollowDebugFlags();
    return true;
}

void TLibraryOptions::FollowDebugFlags() const
{
    if (m_codec[ooVideo]->debug || m_format->debug)
        Logger().SetLogLevel(llDebug);
}

int TLibraryOptions::ScalerFlags() const
{
    // Before any scaler option is set, the flags given to the constructor are returned. If reading
    // them back fails, SWS_BICUBIC is returned.
    if (!m_scaler)
        return m_scalerFlags;
    int64_t flags = 0;
    if (av_opt_get_int(m_scaler, "sws_flags", 0, &flags) < 0)
        return SWS_BICUBIC;
    return static_cast<int>(flags);
}

void TLibraryOptions::ApplyLegacyX264(AVCodecContext* context) const
{
    // AV_OPT_SEARCH_CHILDREN lets a name reach libx264's private data. Results are ignored, so a
    // setting this build lacks is skipped.
    for (const TLegacyDefault& setting : LegacyX264Defaults())
        av_opt_set(context, setting.Name, setting.Value, AV_OPT_SEARCH_CHILDREN);
}

void TLibraryOptions::CopyToCodec(AVCodecContext* context, TOptionObject source, int flags) const
{
    // Legacy defaults are applied first so that the entries below overwrite them.
    const bool legacyX264 = m_optionText && source == ooVideo && (flags & AV_OPT_FLAG_ENCODING_PARAM) &&
                            context->codec && std::strcmp(context->codec->name, "libx264") == 0;
    if (legacyX264)
        ApplyLegacyX264(context);

    const uint32_t bit = 1u << source;
    for (const TLibraryOption& entry : m_entries)
    {
        // Entries taken by other objects are skipped; private entries (0) are tried on every
        // codec.
        if (!(entry.Objects & bit) && entry.Objects != 0)
            continue;
        void* target = nullptr;
        const AVOption* generic = av_opt_find(context, entry.Name.c_str(), nullptr, 0, 0);
        // A generic option is set only when this object took the entry and the option carries
        // every bit of flags; otherwise the codec's private data gets it if it knows the name.
        // Failures only warn.
        if ((entry.Objects & bit) && generic && (generic->flags & flags) == flags)
            target = context;
        else if (KnowsOption(context->priv_data, entry.Name))
            target = context->priv_data;
        if (target && av_opt_set(target, entry.Name.c_str(), entry.Value.c_str(), 0) < 0)
            av_log(context, AV_LOG_WARNING, "Invalid value \"%s\" for option \"%s\"\n", entry.Value.c_str(),
                   entry.Name.c_str());
    }

    // The old wrapper filtered only with "+loop"; x264 deblocks by default.
    if (legacyX264 && !(context->flags & AV_CODEC_FLAG_LOOP_FILTER))
    {
        // Runs after the entries, so a text "+loop" has already set the flag and skips this.
        // Existing params are extended: "" becomes "no-deblock=1" and "ref=3" becomes
        // "ref=3:no-deblock=1".
        uint8_t* params = nullptr;
        av_opt_get(context->priv_data, "x264-params", 0, &params);
        std::string text = params ? reinterpret_cast<char*>(params) : "";
        av_free(params);
        text += text.empty() ? "no-deblock=1" : ":no-deblock=1";
        av_opt_set(context->priv_data, "x264-params", text.c_str(), 0);
    }
}

AVDictionary* TLibraryOptions::CopyToFormat(AVFormatContext* context, int flags) const
{
    // Private options are looked up in the muxer's class, or the demuxer's when there is no muxer.
    const AVClass* const* privateClass = context->oformat  ? &context->oformat->priv_class
                                         : context->iformat ? &context->iformat->priv_class
                                                            : nullptr;
    AVDictionary* pending = nullptr;
    for (const TLibraryOption& entry : m_entries)
    {
        const AVOption* generic = av_opt_find(context, entry.Name.c_str(), nullptr, 0, 0);
        // Generic entries of the format object are set directly when the option has all of flags.
        // Other generic entries are skipped. Private entries go to allocated private data, or into
        // the dictionary when only the class knows them; any other entry is dropped.
        if ((entry.Objects & (1u << ooFormat)) && generic && (generic->flags & flags) == flags)
            av_opt_set(context, entry.Name.c_str(), entry.Value.c_str(), 0);
        else if (entry.Objects != 0)
            continue;
        else if (KnowsOption(context->priv_data, entry.Name))
            av_opt_set(context->priv_data, entry.Name.c_str(), entry.Value.c_str(), 0);
        else if (ClassKnowsOption(privateClass, entry.Name))
            av_dict_set(&pending, entry.Name.c_str(), entry.Value.c_str(), 0);
    }
    // Null when nothing is pending; otherwise the caller owns and frees it.
    return pending;
}
