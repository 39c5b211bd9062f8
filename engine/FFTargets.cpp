// Target presets of the option table: "vcd", "svcd", "dvd", "dv", "dv50" with norm detection.
#include "FFOptions.h"

#include "FFUtils.h"
#include "FFmpegException.h"

#include <cmath>

namespace {

// The order of the norms is also the index into kFrameRates, so adding or reordering a norm has to
// be matched there.
enum TNorm
{
    nmPal,
    nmNtsc,
    nmFilm,
};

// Indexed by TNorm: PAL 25, NTSC 30000/1001, film 24000/1001.
const char* const kFrameRates[] = {"25", "30000/1001", "24000/1001"}; // by norm

// Frame rate in thousandths: 25000 PAL, 29970 or 23976 NTSC.
bool NormFromRate(AVRational rate, TNorm& norm)
{
    // A zero denominator marks an unset rate (TTaskOptions::FrameRate starts as 25/0), so it
    // yields no norm instead of dividing by zero.
    if (rate.den == 0)
        return false;
    // Rounding to thousandths lets fractional rates match, e.g. 30000/1001 gives 29970.03, rounded
    // to 29970. Since 23976 also maps to NTSC, film is never detected from a rate and is reached
    // only through the default.
    const long thousandths = std::lrint(rate.num * 1000.0 / rate.den);
    if (thousandths == 25000)
        norm = nmPal;
    else if (thousandths == 29970 || thousandths == 23976)
        norm = nmNtsc;
    else
        return false;
    return true;
}

TNorm DetectNorm(const TTaskOptions& options, const std::string& defaultNorm)
{
    // An unset task frame rate ends detection here with an error, before any input's rate is
    // tried.
    if (options.FrameRate.den == 0)
        throw FFmpegException("frame_rate is invalid.");
    TNorm norm = nmPal;
    // The task's own frame rate wins. Otherwise the first input video rate, in input order, that
    // is a PAL or NTSC rate decides.
    if (NormFromRate(options.FrameRate, norm))
        return norm;
    if (options.Host)
        for (const AVRational rate : options.Host->InputVideoRates())
            if (NormFromRate(rate, norm))
                return norm;
    // Any default other than "film" or "ntsc", the empty text included, falls back to PAL.
    return defaultNorm == "film" ? nmFilm : defaultNorm == "ntsc" ? nmNtsc : nmPal;
}

} // namespace

void TFFOptions::ApplyTarget(const std::string& type, const std::string& norm, const std::string& defaultNorm)
{
    const bool disc = type == "vcd" || type == "svcd" || type == "dvd";
    // Only these five presets are accepted, compared case-sensitively.
    if (!disc && type != "dv" && type != "dv50")
        throw FFmpegException("Unknown target type");

    TNorm found = nmPal;
    if (norm == "pal")
        found = nmPal;
    else if (norm == "ntsc")
        found = nmNtsc;
    else if (norm == "film")
        found = nmFilm;
    else
    {
        // Any norm text other than the three names, the empty text included, means the norm is
        // detected.
        found = DetectNorm(m_options, defaultNorm);
        if (m_options.Verbosity > 0)
            av_log(nullptr, AV_LOG_VERBOSE, "Assuming %s for target.\n", found == nmPal ? "PAL" : "NTSC");
    }
    // pal is false for both NTSC and film, so film gets the NTSC picture sizes and GOP length and
    // differs only in frame rate.
    const bool pal = found == nmPal;

    if (type == "vcd")
    {
        SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg1video");
        SetCodecName(AVMEDIA_TYPE_AUDIO, "mp2");
        m_options.FormatName = "vcd";
        // The size goes through the option table like a typed "s", not straight into the fields.
        ApplyOption("s", pal ? "352x288" : "352x240");
        SetLibraryOptionOrFail("g", pal ? "15" : "18");
        SetLibraryOptionOrFail("b", "1150000");
        SetLibraryOptionOrFail("maxrate", "1150000");
        SetLibraryOptionOrFail("minrate", "1150000");
        SetLibraryOptionOrFail("bufsize", "327680");
        SetLibraryOptionOrFail("ab", "224000");
        m_options.AudioSampleRate = 44100;
        m_options.AudioChannels = 2;
        SetLibraryOptionOrFail("packetsize", "2324");
        SetLibraryOptionOrFail("muxrate", "1411200");
        m_options.MuxPreload = 0.44; // (36000 + 3 * 1200) / 90000
    }
    else if (type == "svcd")
    {
        SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg2video");
        SetCodecName(AVMEDIA_TYPE_AUDIO, "mp2");
        m_options.FormatName = "svcd";
        ApplyOption("s", pal ? "480x576" : "480x480");
        SetLibraryOptionOrFail("g", pal ? "15" : "18");
        SetLibraryOptionOrFail("b", "2040000");
        SetLibraryOptionOrFail("maxrate", "2516000");
        SetLibraryOptionOrFail("minrate", "0");
        SetLibraryOptionOrFail("bufsize", "1835008");
        SetLibraryOptionOrFail("flags", "+scan_offset");
        SetLibraryOptionOrFail("ab", "224000");
        m_options.AudioSampleRate = 44100;
        SetLibraryOptionOrFail("packetsize", "2324");
    }
    else if (type == "dvd")
    {
        SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg2video");
        SetCodecName(AVMEDIA_TYPE_AUDIO, "ac3");
        m_options.FormatName = "dvd";
        ApplyOption("s", pal ? "720x576" : "720x480");
        SetLibraryOptionOrFail("g", pal ? "15" : "18");
        SetLibraryOptionOrFail("b", "6000000");
        SetLibraryOptionOrFail("maxrate", "9000000");
        SetLibraryOptionOrFail("minrate", "0");
        SetLibraryOptionOrFail("bufsize", "1835008");
        SetLibraryOptionOrFail("packetsize", "2048");
        SetLibraryOptionOrFail("muxrate", "10080000");
        SetLibraryOptionOrFail("ab", "448000");
        m_options.AudioSampleRate = 48000;
    }
    else
    {
        m_options.FormatName = "dv";
        ApplyOption("s", pal ? "720x576" : "720x480");
        ApplyOption("pix_fmt", type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        m_options.AudioSampleRate = 48000;
        m_options.AudioChannels = 2;
    }
    // Only svcd and dvd keep a channel count given earlier, and mono is raised to stereo. vcd and
    // dv always force two channels above.
    if ((type == "svcd" || type == "dvd") && m_options.AudioChannels == 1)
        m_options.AudioChannels = 2;
    // The frame rate comes from the norm for every type, e.g. film gives 24000/1001 even for dv.
    ApplyOption("r", kFrameRates[found]);

    // Only disc targets get a default aspect, and only when none was set: dvd gets 16:9, vcd and
    // svcd get 4:3.
    if (disc && m_options.FrameAspectRatio == 0)
    {
        const bool wide = type == "dvd";
        av_log(nullptr, AV_LOG_INFO, "Assuming %s for aspect ratio\n", wide ? "16:9" : "4:3");
        ApplyOption("aspect", wide ? "16:9" : "4:3");
    }
}
