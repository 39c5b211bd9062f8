#pragma once
// The library-option store of a task: options handed to FFmpeg's generic option system
// (AVOption) by name. Values are checked on option objects that only hold them (one codec
// context per media type, a container context, a scaler context); the accepted options are kept
// in order, as text, and copied into the real codec, container and scaler contexts when the task
// creates them. Keeping the text matters for flag options: "+loop" must be applied relative to
// the real codec's defaults, not as the number it resolved to on a default object.
//
// Old option names and values are translated first (FFLegacyOptions.h).
//
// Threads: a store belongs to one task and is used by one thread at a time. LastOptionError is
// engine-wide and may be read and written from any thread.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SwsContext;

// The option objects, in the order the lookup tries the codec ones.
enum TOptionObject : int
{
    ooVideo,
    ooAudio,
    ooData,
    ooSubtitle,
    ooAttachment,
    ooFormat,
    ooScaler,
    ooCount
};

struct TLibraryOption
{
    std::string Name;  // canonical name (after translation and prefix removal)
    std::string Value; // as given
    uint32_t Objects;  // bit (1 << TOptionObject) per object that took it; 0: a private option of some codec or muxer
};

class TLibraryOptions
{
public:
    explicit TLibraryOptions(int scalerFlags = 4 /* SWS_BICUBIC */);
    ~TLibraryOptions();
    TLibraryOptions(const TLibraryOptions&) = delete;
    TLibraryOptions& operator=(const TLibraryOptions&) = delete;

    // The library-option fall-back. False when refused; then LastOptionError() says why (an
    // empty name is refused without touching it).
    bool Set(const std::string& name, const std::string& value);

    const std::vector<TLibraryOption>& Entries() const { return m_entries; }
    AVCodecContext* CodecObject(TOptionObject object) const;
    AVFormatContext* FormatObject() const { return m_format; }
    // Made on first use: a scaler context is some 55 KB, and few tasks set a scaler option.
    SwsContext* ScalerObject() const;

    // Marks that the task received option text (an ExtraOptions line or a preset), so libx264
    // streams start from the old generation's libx264 settings.
    void MarkOptionText() { m_optionText = true; }
    bool OptionText() const { return m_optionText; }

    // Copies the options taken by codec object `source` (and the private options the codec
    // knows) into a codec context allocated for its codec. `flags` is AV_OPT_FLAG_ENCODING_PARAM
    // or AV_OPT_FLAG_DECODING_PARAM: generic options without it are left out.
    void CopyToCodec(AVCodecContext* context, TOptionObject source, int flags) const;
    // Sets the generic container options on `context`; returns the muxer's or demuxer's private
    // options that its not yet allocated private data will take (for avformat_write_header or
    // avformat_open_input). The caller frees the dictionary.
    AVDictionary* CopyToFormat(AVFormatContext* context, int flags) const;
    // The scaler flags ("sws_flags") the scaler object holds.
    int ScalerFlags() const;

private:
    bool SetOne(const std::string& name, const std::string& value, bool videoOnly, int pairSlot,
                const std::string& pairDefault);
    bool SetOnObjects(const std::string& name, const std::string& value, bool videoOnly, std::string& canonical,
                      uint32_t& objects);
    std::string MergePair(const std::string& name, const std::string& half, int slot, const std::string& pairDefault) const;
    void FollowDebugFlags() const;
    void ApplyLegacyX264(AVCodecContext* context) const;

    std::array<AVCodecContext*, 5> m_codec{};
    AVFormatContext* m_format = nullptr;
    int m_scalerFlags;
    mutable SwsContext* m_scaler = nullptr;
    std::vector<TLibraryOption> m_entries;
    bool m_optionText = false;
};

// Engine-wide text of the last library option that was refused.
std::string LastOptionError();
void SetLastOptionError(const std::string& text);

// True when some codec's or muxer's private options know the name; `refused` tells whether
// every one that knows it refused the value.
bool FindPrivateOption(const std::string& name, const std::string& value, bool& refused);
