/*
 * Applies one named option to a task. ApplyOption looks the name up in kOptionTable, stores the
 * parsed value into a TTaskOptions field through the entry's member pointer, then runs the entry's
 * handler if it has one. Names missing from the table go to the library's option set, where a
 * rejection throws only when StrictOptions is on. Handlers parse structured values such as stream
 * maps, tags, matrices and aspect ratios, and throw FFmpegException on bad syntax. ApplyPreset
 * reads built-in or file presets and feeds their lines through SetCodecName and the library
 * options.
 */
#include "FFOptions.h"

#include "FFLog.h"
#include "FFPresets.h"
#include "FFText.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "UtilFuncs.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <ctime>

namespace {

using THandler = void (*)(TFFOptions& table, const std::string& name, const std::string& value);

// Tells ApplyOption which member pointer of an entry receives the value and how the text is parsed
// before it is stored.
enum TOptionKind
{
    // Accepted and logged, with nothing stored and no handler run.
    okIgnored,
    okFlag,
    okInt,
    okInt64,
    okFloat,
    okText,
    // okDuration and okDate both write through the Int64 pointer; a duration is stored in
    // microseconds, a date in seconds.
    okDuration,
    okDate,
    // Nothing is stored; the handler does all the work.
    okSpecial,
};

// One table entry. Only the member pointer matching Kind is used; the others stay null.
struct TOptionDef
{
    const char* Name;
    TOptionKind Kind;
    bool TTaskOptions::*Flag = nullptr;
    int TTaskOptions::*Int = nullptr;
    int64_t TTaskOptions::*Int64 = nullptr;
    double TTaskOptions::*Float = nullptr;
    std::string TTaskOptions::*Text = nullptr;
    THandler Handler = nullptr; // okSpecial; with other kinds it runs after the field is stored
};

void Fail(const std::string& message)
{
    throw FFmpegException(message);
}

void LogLine(int level, const std::string& text)
{
    av_log(nullptr, level, "%s\n", text.c_str());
}

// strtol/strtod behaviour: reads a leading number, stops at the first other character.
long LeadingInt(const char*& p)
{
    char* end = nullptr;
    // Base 0 reads decimal, "0x" hex and leading-zero octal. When no digits are read, end equals
    // p, so p does not move.
    const long value = std::strtol(p, &end, 0);
    p = end;
    return value;
}

// 0 when the text does not start with a finite number.
double LeadingFloat(const std::string& text)
{
    // The C library's strtod follows the locale; option text always uses a dot.
    double value = 0;
    const std::string trimmed = TrimText(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // from_chars rejects a leading '+', so it is skipped by hand; example: " +1.5 " is trimmed and
    // read as 1.5.
    if (first != last && *first == '+')
        ++first;
    // On a parse failure from_chars leaves value at 0. "inf" parses as infinity and is turned into
    // 0 by the check below.
    std::from_chars(first, last, value);
    return std::isfinite(value) ? value : 0;
}

TCodecSelection& Selection(TTaskOptions& options, AVMediaType kind)
{
    // Data and any other kind fall to the video selection.
    return kind == AVMEDIA_TYPE_AUDIO ? options.Audio : kind == AVMEDIA_TYPE_SUBTITLE ? options.Subtitle : options.Video;
}

AVMediaType KindOf(const std::string& name)
{
    // Only the first letter counts: "acodec" gives audio, "stag" subtitle, and any other letter,
    // as in "vcodec", video.
    switch (name[0])
    {
    case 'a':
        return AVMEDIA_TYPE_AUDIO;
    case 's':
        return AVMEDIA_TYPE_SUBTITLE;
    default:
        return AVMEDIA_TYPE_VIDEO;
    }
}

void DoNothing(TFFOptions&, const std::string& name, const std::string&)
{
    LogLine(AV_LOG_INFO, "Do nothing: option - " + name);
}

void TimeLimit(TFFOptions&, const std::string&, const std::string&)
{
    // The option is accepted with a warning only; no limit is stored.
    LogLine(AV_LOG_WARNING, "Warning: -timelimit not implemented on Windows");
}

void VStats(TFFOptions& table, const std::string&, const std::string&)
{
    TTaskOptions& options = table.Options();
    // Runs after the okFlag step stored DoVStats, so "vstats=0" clears an earlier file name
    // instead of keeping it.
    if (!options.DoVStats)
    {
        options.VStatsFileName.clear();
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Example: at 14:05:09 local time the name is the program folder followed by
    // "vstats_140509.log".
    options.VStatsFileName = FormatText("%svstats_%02d%02d%02d.log", ProgramFolder().c_str(), local.tm_hour,
                                        local.tm_min, local.tm_sec);
}

void Frames(TFFOptions& table, const std::string& name, const std::string& value)
{
    // "dframes" would map to video by its first letter, so it is singled out; "vframes" and
    // "aframes" go through KindOf.
    const AVMediaType kind = name == "dframes" ? AVMEDIA_TYPE_DATA : KindOf(name);
    table.Options().MaxFrames[kind] = StrToInt(value);
}

void PositiveOnly(TFFOptions& table, const std::string& name, const std::string& value)
{
    const int number = StrToInt(value);
    // Zero and negative values leave the current value unchanged; any name other than "ar" writes
    // the channel count.
    if (number > 0)
        (name == "ar" ? table.Options().AudioSampleRate : table.Options().AudioChannels) = number;
}

void Pass(TFFOptions& table, const std::string&, const std::string& value)
{
    const int pass = StrToInt(value);
    if (pass != 1 && pass != 2)
        Fail("pass number can be only 1 or 2");
    table.Options().Pass = pass;
}

void Threads(TFFOptions& table, const std::string&, const std::string& value)
{
    table.Options().ThreadCount = StrToInt(value);
    // The thread note is logged only when Verbosity is not negative.
    if (table.Options().Verbosity >= 0)
        LogLine(AV_LOG_VERBOSE, "Warning: if the ffmpeg libraries were not compiled with thread support, it would be "
                                "using thread emulation.");
}

void QScale(TFFOptions& table, const std::string&, const std::string& value)
{
    const double q = StrToFloat(value);
    // Written as a negation so that NaN fails as well; example: 0 fails, 255 passes, 255.5 fails.
    if (!(q > 0 && q <= 255))
        Fail("qscale must be > 0.0 and <= 255");
    table.Options().VideoQScale = q;
}

void RecordingTime(TFFOptions& table, const std::string&, const std::string&)
{
    // Runs after the okDuration step stored RecordingTime, so the total duration follows each "t"
    // value.
    table.Options().TotalDuration = table.Options().RecordingTime;
}

void LogLevel(TFFOptions&, const std::string&, const std::string& value)
{
    // The level name goes to the shared logger, not to TTaskOptions.
    Logger().SetLogLevelByName(value);
}

void Map(TFFOptions& table, const std::string&, const std::string& value)
{
    TStreamMap map;
    const char* p = value.c_str();
    // The one character after each number is skipped, whatever it is. Example: "0:1" maps file 0
    // stream 1 and syncs to itself; "0:1:2:0" syncs to file 2 stream 0.
    map.FileIndex = static_cast<int>(LeadingInt(p));
    if (*p)
        ++p;
    map.StreamIndex = static_cast<int>(LeadingInt(p));
    if (*p)
    {
        ++p;
        map.SyncFileIndex = static_cast<int>(LeadingInt(p));
        if (*p)
            ++p;
        map.SyncStreamIndex = static_cast<int>(LeadingInt(p));
    }
    else
    {
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    table.Options().StreamMaps.push_back(map);
}

// ",<type>[index]" after a file index; no comma means global.
void ParseMetaType(const char*& p, TMetaDataSpec& desc)
{
    // Example: "0,s1" reads file 0, then type 's' with index 1; "0" alone is global.
    if (*p != ',')
    {
        desc.Type = 'g';
        return;
    }
    // The pre-increment steps over the comma to the type letter. 'g' takes no index; 's', 'c' and
    // 'p' read one. Text ending right after the comma reads '\0' and fails.
    desc.Type = *++p;
    switch (desc.Type)
    {
    case 'g':
        ++p;
        break;
    case 's':
    case 'c':
    case 'p':
        ++p;
        desc.Index = static_cast<int>(LeadingInt(p));
        break;
    default:
        Fail(FormatText("Invalid metadata type %s.", std::string(1, desc.Type).c_str()));
    }
}

void MapMetaData(TFFOptions& table, const std::string&, const std::string& value)
{
    TTaskOptions& options = table.Options();
    TMetaDataMap map;
    const char* p = value.c_str();
    // The output spec comes first, then one separator character, then the input spec. Example:
    // "0,s0:1" maps file 1's global metadata to stream 0 of output 0.
    map.Output.FileIndex = static_cast<int>(LeadingInt(p));
    ParseMetaType(p, map.Output);
    if (*p)
        ++p;
    map.Input.FileIndex = static_cast<int>(LeadingInt(p));
    ParseMetaType(p, map.Input);
    // Each side's type turns off automatic copying of that kind of metadata; 'p' turns nothing
    // off.
    for (const char type : {map.Output.Type, map.Input.Type})
    {
        if (type == 'g')
            options.MetadataGlobalAutoCopy = false;
        else if (type == 's')
            options.MetadataStreamsAutoCopy = false;
        else if (type == 'c')
            options.MetadataChaptersAutoCopy = false;
    }
    options.MetaDataMaps.push_back(map);
}

void MapChapters(TFFOptions& table, const std::string&, const std::string& value)
{
    TChapterMap map;
    const char* p = value.c_str();
    // Example: "0:1" copies chapters from input 1 to output 0.
    map.OutputFile = static_cast<int>(LeadingInt(p));
    if (*p)
        ++p;
    map.InputFile = static_cast<int>(LeadingInt(p));
    table.Options().ChapterMaps.push_back(map);
}

void ItsScale(TFFOptions& table, const std::string&, const std::string& value)
{
    const char* p = value.c_str();
    const long index = LeadingInt(p);
    if (*p)
        ++p;
    // The rest is read with the dot-based LeadingFloat, and the index is checked only afterwards;
    // example: "1:0.5" stores 0.5 at index 1 of InputTsScale.
    const double scale = LeadingFloat(p);
    if (index < 0 || index >= kMaxStreams)
        Fail(FormatText("stream index over MAX_STREAMS(%d)", kMaxStreams));
    table.Options().InputTsScale[static_cast<size_t>(index)] = scale;
}

void Metadata(TFFOptions& table, const std::string&, const std::string& value)
{
    const size_t equals = value.find('=');
    // Splits at the first "=", so "title=a=b" stores key "title" and value "a=b". An empty value
    // is allowed; an empty key is not.
    if (equals == std::string::npos)
        Fail("Missing =");
    if (equals == 0)
        Fail("wrong parameter of metadata");
    table.Options().Metadata.emplace_back(value.substr(0, equals), value.substr(equals + 1));
}

void Target(TFFOptions& table, const std::string&, const std::string& value)
{
    // A "pal-", "ntsc-" or "film-" prefix selects the norm; example: "pal-dvd" gives type "dvd"
    // with norm "pal". Without a prefix the norm is "auto" with "ntsc" as fallback.
    for (const char* norm : {"pal", "ntsc", "film"})
    {
        const std::string prefix = std::string(norm) + '-';
        if (StartsWith(value, prefix))
        {
            table.ApplyTarget(value.substr(prefix.size()), norm, "ntsc");
            return;
        }
    }
    table.ApplyTarget(value, "auto", "ntsc");
}

void Bitrate(TFFOptions& table, const std::string& name, const std::string& value)
{
    TTaskOptions& options = table.Options();
    // The library option is set first. The warning then checks the bit rate the library holds, in
    // bits per second, so "ab=128" is accepted but warned about.
    if (!table.SetLibraryOption(name, value))
    {
        if (options.StrictOptions)
            Fail(LastOptionError());
        return;
    }
    const TOptionObject object = name == "ab" ? ooAudio : ooVideo;
    if (options.Library.CodecObject(object)->bit_rate < 1000)
        LogLine(AV_LOG_WARNING,
                "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void FrameRate(TFFOptions& table, const std::string&, const std::string& value)
{
    AVRational rate{};
    // av_parse_video_rate takes numbers, fractions such as "30000/1001" or abbreviations such as
    // "ntsc".
    if (av_parse_video_rate(&rate, value.c_str()) < 0)
        Fail("Incorrect frame rate");
    table.Options().FrameRate = rate;
}

void FrameSize(TFFOptions& table, const std::string&, const std::string& value)
{
    int width = 0;
    int height = 0;
    // Takes "WxH" or a size abbreviation; FrameSizeGiven records that the size came from an
    // option.
    if (av_parse_video_size(&width, &height, value.c_str()) < 0)
        Fail("Incorrect frame size");
    table.Options().FrameWidth = width;
    table.Options().FrameHeight = height;
    table.Options().FrameSizeGiven = true;
}

void Aspect(TFFOptions& table, const std::string&, const std::string& value)
{
    double ratio = 0;
    const size_t colon = value.find(':');
    if (colon != std::string::npos)
    {
        const double width = LeadingFloat(value.substr(0, colon));
        const double height = LeadingFloat(value.substr(colon + 1));
        if (height > 0)
            ratio = width / height;
        else
            Fail("Incorrect aspect ratio specification.");
    }
    else
        ratio = LeadingFloat(value);
    if (ratio == 0 || !std::isfinite(ratio))
        Fail("Incorrect aspect ratio specification.");
    table.Options().FrameAspectRatio = ratio;
    table.Options().FrameAspectGiven = true;
}

void PixelFormat(TFFOptions& table, const std::string&, const std::string& value)
{
    // "list" logs every pixel format libavutil knows instead of selecting one.
    if (value == "list")
    {
        LogLine(AV_LOG_INFO, "Pixel formats:\nNAME            NB_COMPONENTS BITS_PER_PIXEL");
        for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d; d = av_pix_fmt_desc_next(d))
            LogLine(AV_LOG_INFO, FormatText("%-16s %d %d", d->name, d->nb_components, av_get_bits_per_pixel(d)));
        return;
    }
    const AVPixelFormat format = av_get_pix_fmt(value.c_str());
    if (format == AV_PIX_FMT_NONE)
        Fail(FormatText("Unknown pixel format requested: %s", value.c_str()));
    table.Options().FramePixFmt = format;
}

void SampleFormat(TFFOptions& table, const std::string&, const std::string& value)
{
    if (value == "list")
    {
        char line[128];
        // Passing AV_SAMPLE_FMT_NONE yields the header line of the listing.
        LogLine(AV_LOG_INFO, av_get_sample_fmt_string(line, sizeof line, AV_SAMPLE_FMT_NONE));
        for (int i = 0; i < AV_SAMPLE_FMT_NB; ++i)
            LogLine(AV_LOG_INFO, av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(i)));
        return;
    }
    const AVSampleFormat format = av_get_sample_fmt(value.c_str());
    if (format == AV_SAMPLE_FMT_NONE)
        Fail(FormatText("Invalid sample format \"%s\"", value.c_str()));
    table.Options().AudioSampleFmt = format;
}

void Crop(TFFOptions&, const std::string&, const std::string&)
{
    // Every crop and pad name is accepted by the table but always fails, pointing to the matching
    // filter.
    Fail("Removed, use the crop filter instead");
}

void Pad(TFFOptions&, const std::string&, const std::string&)
{
    Fail("Removed, use the pad filter instead");
}

void Codec(TFFOptions& table, const std::string& name, const std::string& value)
{
    // Empty names and "copy" are handled by SetCodecName.
    table.SetCodecName(KindOf(name), value);
}

void Tag(TFFOptions& table, const std::string& name, const std::string& value)
{
    if (value.empty())
        return;
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 0);
    uint32_t tag = 0;
    // A value strtoul reads completely is a numeric tag. Otherwise exactly four characters are
    // packed with MKTAG, the first in the lowest byte, and anything else fails. Empty values
    // return earlier because strtoul would read them as 0.
    if (*end == '\0')
        tag = static_cast<uint32_t>(number);
    else if (value.size() == 4)
        tag = MKTAG(value[0], value[1], value[2], value[3]);
    else
        Fail("tag parameter must be 4 chars or int value");
    Selection(table.Options(), KindOf(name)).Tag = tag;
}

void NewStream(TFFOptions& table, const std::string& name, const std::string&)
{
    TOptionHost* host = table.Options().Host;
    if (!host || host->OutputFileCount() == 0)
        Fail("At least one output file must be specified");
    // Dropping the "new" prefix lets KindOf see "video", "audio" or "subtitle". The host must
    // already have an output file.
    host->NewStream(KindOf(name.substr(3)));
}

void StreamId(TFFOptions& table, const std::string& name, const std::string& value)
{
    const size_t colon = value.find(':');
    try
    {
        // A missing colon is thrown so it reaches the same catch as a failed number conversion and
        // gives the same message. Example: "0:301" sets stream 0's id to 301.
        if (colon == std::string::npos)
            throw FFmpegException(std::string());
        const int index = StrToInt(value.substr(0, colon));
        table.Options().StreamIds[index] = StrToInt(value.substr(colon + 1));
    }
    catch (const FFmpegException&)
    {
        Fail(FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", value.c_str(),
                        name.c_str()));
    }
}

void Matrix(TFFOptions& table, const std::string& name, const std::string& value)
{
    std::vector<uint16_t> matrix(64);
    const char* p = value.c_str();
    // Reads 64 comma-separated coefficients with atoi. A missing comma before the 64th fails,
    // naming that coefficient index; text after the 64th is ignored.
    for (int i = 0; i < 64; ++i)
    {
        matrix[static_cast<size_t>(i)] = static_cast<uint16_t>(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p && i < 63)
            Fail(FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
        if (p)
            ++p;
    }
    (name == "intra_matrix" ? table.Options().IntraMatrix : table.Options().InterMatrix) = std::move(matrix);
}

// Legacy frame-hook modules are shared libraries of an interface FFmpeg dropped long ago; this
// platform does not load them.
void FrameHook(TFFOptions&, const std::string&, const std::string& value)
{
    Fail("Failed to add video hook function: " + value);
}

void BitstreamFilter(TFFOptions& table, const std::string& name, const std::string& value)
{
    const std::string trimmed = TrimText(value);
    // An empty value, or one with no name before "=", is ignored. Only the trimmed filter name
    // before "=" is checked and stored.
    if (trimmed.empty() || trimmed[0] == '=')
        return;
    const std::string filter = TrimText(trimmed.substr(0, trimmed.find('=')));
    if (!av_bsf_get_by_name(filter.c_str()))
        Fail(FormatText("Unknown bitstream filter %s", trimmed.c_str()));
    Selection(table.Options(), KindOf(name)).BitstreamFilters.push_back(filter);
}

void Preset(TFFOptions& table, const std::string& name, const std::string& value)
{
    table.ApplyPreset(name, value);
}

void Language(TFFOptions& table, const std::string& name, const std::string& value)
{
    Selection(table.Options(), KindOf(name)).Language = value;
}

void Disable(TFFOptions& table, const std::string& name, const std::string& value)
{
    // Any value except "0" disables, so both "vn=1" and an empty "vn" disable video.
    Selection(table.Options(), KindOf(name)).Disable = value != "0";
}

using T = TTaskOptions;

// clang-format off
const TOptionDef kOptionTable[] = {
    {.Name = "L", .Kind = okIgnored},
    {.Name = "h", .Kind = okIgnored},
    {.Name = "version", .Kind = okIgnored},
    {.Name = "formats", .Kind = okIgnored},
    {.Name = "codecs", .Kind = okIgnored},
    {.Name = "bsfs", .Kind = okIgnored},
    {.Name = "protocols", .Kind = okIgnored},
    {.Name = "filters", .Kind = okIgnored},
    {.Name = "i", .Kind = okIgnored},
    {.Name = "y", .Kind = okIgnored},
    {.Name = "benchmark", .Kind = okIgnored},
    {.Name = "timelimit", .Kind = okSpecial, .Handler = TimeLimit},

    {.Name = "dump", .Kind = okFlag, .Flag = &T::DoDump},
    {.Name = "hex", .Kind = okFlag, .Flag = &T::DoHexDump},
    {.Name = "re", .Kind = okFlag, .Flag = &T::RateEmulation},
    {.Name = "loop_input", .Kind = okFlag, .Flag = &T::LoopInput},
    {.Name = "copyts", .Kind = okFlag, .Flag = &T::CopyTs},
    {.Name = "copytb", .Kind = okFlag, .Flag = &T::CopyTb},
    {.Name = "shortest", .Kind = okFlag, .Flag = &T::Shortest},
    {.Name = "xerror", .Kind = okFlag, .Flag = &T::ExitOnError},
    {.Name = "intra", .Kind = okFlag, .Flag = &T::IntraOnly},
    {.Name = "vn", .Kind = okSpecial, .Handler = Disable},
    {.Name = "sameq", .Kind = okFlag, .Flag = &T::SameQuality},
    {.Name = "deinterlace", .Kind = okFlag, .Flag = &T::Deinterlace},
    {.Name = "psnr", .Kind = okFlag, .Flag = &T::DoPsnr},
    {.Name = "qphist", .Kind = okFlag, .Flag = &T::QpHistogram},
    {.Name = "force_fps", .Kind = okFlag, .Flag = &T::ForceFps},
    {.Name = "an", .Kind = okSpecial, .Handler = Disable},
    {.Name = "sn", .Kind = okSpecial, .Handler = Disable},
    {.Name = "isync", .Kind = okFlag, .Flag = &T::InputSync},
    {.Name = "vstats", .Kind = okFlag, .Flag = &T::DoVStats, .Handler = VStats},

    {.Name = "dframes", .Kind = okSpecial, .Handler = Frames},
    {.Name = "vframes", .Kind = okSpecial, .Handler = Frames},
    {.Name = "aframes", .Kind = okSpecial, .Handler = Frames},
    {.Name = "loop_output", .Kind = okInt, .Int = &T::LoopOutput},
    {.Name = "v", .Kind = okInt, .Int = &T::Verbosity},
    {.Name = "threads", .Kind = okSpecial, .Handler = Threads},
    {.Name = "vsync", .Kind = okInt, .Int = &T::VideoSync},
    {.Name = "async", .Kind = okInt, .Int = &T::AudioSync},
    {.Name = "vglobal", .Kind = okInt, .Int = &T::UseGlobalHeader},
    {.Name = "programid", .Kind = okInt, .Int = &T::ProgramId},
    {.Name = "copyinkf", .Kind = okInt, .Int = &T::CopyInitialNonKeyframes},
    {.Name = "vdt", .Kind = okInt, .Int = &T::VideoDiscard},
    {.Name = "me_threshold", .Kind = okInt, .Int = &T::MeThreshold},
    {.Name = "top", .Kind = okInt, .Int = &T::TopFieldFirst},
    {.Name = "dc", .Kind = okInt, .Int = &T::IntraDcPrecision},
    {.Name = "vol", .Kind = okInt, .Int = &T::AudioVolume},
    {.Name = "vc", .Kind = okInt, .Int = &T::VideoChannel},
    {.Name = "ar", .Kind = okSpecial, .Handler = PositiveOnly},
    {.Name = "ac", .Kind = okSpecial, .Handler = PositiveOnly},
    {.Name = "pass", .Kind = okSpecial, .Handler = Pass},

    {.Name = "fs", .Kind = okInt64, .Int64 = &T::LimitFileSize},

    {.Name = "adrift_threshold", .Kind = okFloat, .Float = &T::AudioDriftThreshold},
    {.Name = "dts_delta_threshold", .Kind = okFloat, .Float = &T::DtsDeltaThreshold},
    {.Name = "aq", .Kind = okFloat, .Float = &T::AudioQScale},
    {.Name = "qscale", .Kind = okSpecial, .Handler = QScale},
    {.Name = "muxdelay", .Kind = okFloat, .Float = &T::MuxMaxDelay},
    {.Name = "muxpreload", .Kind = okFloat, .Float = &T::MuxPreload},

    {.Name = "f", .Kind = okText, .Text = &T::FormatName},
    {.Name = "passlogfile", .Kind = okText, .Text = &T::PassLogFileName},
    {.Name = "vstats_file", .Kind = okText, .Text = &T::VStatsFileName},
    {.Name = "vlang", .Kind = okSpecial, .Handler = Language},
    {.Name = "alang", .Kind = okSpecial, .Handler = Language},
    {.Name = "slang", .Kind = okSpecial, .Handler = Language},
    {.Name = "force_key_frames", .Kind = okText, .Text = &T::ForcedKeyFrames},
    {.Name = "rc_override", .Kind = okText, .Text = &T::VideoRcOverride},
    {.Name = "tvstd", .Kind = okText, .Text = &T::TvStandard},
    {.Name = "vf", .Kind = okText, .Text = &T::VideoFilters},
    {.Name = "vfilters", .Kind = okText, .Text = &T::VideoFilters},

    {.Name = "t", .Kind = okDuration, .Int64 = &T::RecordingTime, .Handler = RecordingTime},
    {.Name = "ss", .Kind = okDuration, .Int64 = &T::StartTime},
    {.Name = "itsoffset", .Kind = okDuration, .Int64 = &T::InputTsOffset},
    {.Name = "timestamp", .Kind = okDate, .Int64 = &T::RecordingTimestamp},

    {.Name = "loglevel", .Kind = okSpecial, .Handler = LogLevel},
    {.Name = "map", .Kind = okSpecial, .Handler = Map},
    {.Name = "map_meta_data", .Kind = okSpecial, .Handler = MapMetaData},
    {.Name = "map_chapters", .Kind = okSpecial, .Handler = MapChapters},
    {.Name = "itsscale", .Kind = okSpecial, .Handler = ItsScale},
    {.Name = "metadata", .Kind = okSpecial, .Handler = Metadata},
    {.Name = "target", .Kind = okSpecial, .Handler = Target},
    {.Name = "b", .Kind = okSpecial, .Handler = Bitrate},
    {.Name = "vb", .Kind = okSpecial, .Handler = Bitrate},
    {.Name = "ab", .Kind = okSpecial, .Handler = Bitrate},
    {.Name = "r", .Kind = okSpecial, .Handler = FrameRate},
    {.Name = "s", .Kind = okSpecial, .Handler = FrameSize},
    {.Name = "aspect", .Kind = okSpecial, .Handler = Aspect},
    {.Name = "pix_fmt", .Kind = okSpecial, .Handler = PixelFormat},
    {.Name = "sample_fmt", .Kind = okSpecial, .Handler = SampleFormat},
    {.Name = "croptop", .Kind = okSpecial, .Handler = Crop},
    {.Name = "cropbottom", .Kind = okSpecial, .Handler = Crop},
    {.Name = "cropleft", .Kind = okSpecial, .Handler = Crop},
    {.Name = "cropright", .Kind = okSpecial, .Handler = Crop},
    {.Name = "padtop", .Kind = okSpecial, .Handler = Pad},
    {.Name = "padbottom", .Kind = okSpecial, .Handler = Pad},
    {.Name = "padleft", .Kind = okSpecial, .Handler = Pad},
    {.Name = "padright", .Kind = okSpecial, .Handler = Pad},
    {.Name = "padcolor", .Kind = okSpecial, .Handler = Pad},
    {.Name = "vcodec", .Kind = okSpecial, .Handler = Codec},
    {.Name = "acodec", .Kind = okSpecial, .Handler = Codec},
    {.Name = "scodec", .Kind = okSpecial, .Handler = Codec},
    {.Name = "vtag", .Kind = okSpecial, .Handler = Tag},
    {.Name = "atag", .Kind = okSpecial, .Handler = Tag},
    {.Name = "stag", .Kind = okSpecial, .Handler = Tag},
    {.Name = "newvideo", .Kind = okSpecial, .Handler = NewStream},
    {.Name = "newaudio", .Kind = okSpecial, .Handler = NewStream},
    {.Name = "newsubtitle", .Kind = okSpecial, .Handler = NewStream},
    {.Name = "streamid", .Kind = okSpecial, .Handler = StreamId},
    {.Name = "intra_matrix", .Kind = okSpecial, .Handler = Matrix},
    {.Name = "inter_matrix", .Kind = okSpecial, .Handler = Matrix},
    {.Name = "vhook", .Kind = okSpecial, .Handler = FrameHook},
    {.Name = "absf", .Kind = okSpecial, .Handler = BitstreamFilter},
    {.Name = "vbsf", .Kind = okSpecial, .Handler = BitstreamFilter},
    {.Name = "sbsf", .Kind = okSpecial, .Handler = BitstreamFilter},
    {.Name = "apre", .Kind = okSpecial, .Handler = Preset},
    {.Name = "vpre", .Kind = okSpecial, .Handler = Preset},
    {.Name = "spre", .Kind = okSpecial, .Handler = Preset},
    {.Name = "fpre", .Kind = okSpecial, .Handler = Preset},
};
// clang-format on

const TOptionDef* FindOption(const std::string& name)
{
    // Linear, case-sensitive search; the first matching entry wins.
    for (const TOptionDef& def : kOptionTable)
        if (name == def.Name)
            return &def;
    return nullptr;
}

int64_t ParseTime(const std::string& name, const std::string& value, bool duration)
{
    int64_t result = AV_NOPTS_VALUE;
    // av_parse_time yields microseconds. A result of AV_NOPTS_VALUE is rejected too, so it never
    // reaches a field as a parsed time.
    if (av_parse_time(&result, value.c_str(), duration ? 1 : 0) < 0 || result == AV_NOPTS_VALUE)
        Fail(FormatText("Invalid %s specification for %s: %s", duration ? "duration" : "date", name.c_str(),
                        value.c_str()));
    return result;
}

} // namespace

void TFFOptions::ApplyOption(const std::string& name, const std::string& value)
{
    const TOptionDef* def = FindOption(name);
    if (!def)
    {
        SetLibraryOptionOrFail(name, value);
        return;
    }
    switch (def->Kind)
    {
    case okIgnored:
        // Returns before the handler step, so ignored names never run one.
        DoNothing(*this, name, value);
        return;
    case okFlag:
        // Any value but "0" sets the flag, including an empty one.
        m_options.*(def->Flag) = value != "0";
        break;
    case okInt:
        m_options.*(def->Int) = StrToInt(value);
        break;
    case okInt64:
        m_options.*(def->Int64) = StrToInt64(value);
        break;
    case okFloat:
        m_options.*(def->Float) = StrToFloat(value);
        break;
    case okText:
        m_options.*(def->Text) = value;
        break;
    case okDuration:
        m_options.*(def->Int64) = ParseTime(name, value, true);
        break;
    case okDate:
        // Dates are stored as whole seconds, dropping the microseconds.
        m_options.*(def->Int64) = ParseTime(name, value, false) / 1000000;
        break;
    case okSpecial:
        break;
    }
    // Runs after the field is stored, so handlers such as VStats and RecordingTime see the new
    // value.
    if (def->Handler)
        def->Handler(*this, name, value);
}

bool TFFOptions::SetLibraryOption(const std::string& name, const std::string& value)
{
    return m_options.Library.Set(name, value);
}

void TFFOptions::SetLibraryOptionOrFail(const std::string& name, const std::string& value)
{
    // Without StrictOptions a rejected name or value is ignored silently.
    if (SetLibraryOption(name, value) || !m_options.StrictOptions)
        return;
    // An empty name leaves the last error alone, which would then describe some other option.
    if (TrimText(name).empty())
        Fail(FormatText("Unrecognized option \"%s\"", name.c_str()));
    Fail(LastOptionError());
}

void TFFOptions::SetCodecName(AVMediaType kind, const std::string& name)
{
    if (name.empty())
        return;
    TCodecSelection& selection = Selection(m_options, kind);
    // "copy" sets Copy and leaves Name as it was.
    if (name == "copy")
    {
        selection.Copy = true;
        return;
    }
    // Falls back to "aac" only when no libfaac encoder is registered.
    if (kind == AVMEDIA_TYPE_AUDIO && name == "libfaac" && !avcodec_find_encoder_by_name("libfaac"))
    {
        LogLine(AV_LOG_INFO, "libfaac is not available, using the native aac encoder");
        selection.Name = "aac";
        return;
    }
    selection.Name = name;
}

void TFFOptions::ApplyPreset(const std::string& kind, const std::string& name)
{
    if (kind.empty() || name.empty())
        return;
    std::string text;
    std::string presetName = name;
    const TBuiltinPreset* builtin = nullptr;
    // "fpre" always names a preset file. Other kinds first try a built-in preset by name, then one
    // named after the selected encoder, and only then a file. Example: encoder "libx264" with name
    // "fast" looks up "libx264-fast".
    if (kind != "fpre")
    {
        builtin = FindBuiltinPreset(name);
        const std::string& codec = Selection(m_options, KindOf(kind)).Name;
        if (!builtin && !codec.empty())
            builtin = FindBuiltinPreset(codec + "-" + name);
    }
    if (builtin)
    {
        text = builtin->Text;
        presetName = builtin->Name;
    }
    else
    {
        const std::optional<std::string> file = ReadPresetFile(name);
        if (!file)
            Fail(FormatText("Preset \"%s\" not found", name.c_str()));
        text = *file;
    }

    // Marks the start of option text before the preset's lines reach the library.
    m_options.Library.MarkOptionText();
    for (const std::string& line : PresetLines(text))
    {
        const size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        // Each line must be "key=value" with both parts non-empty; otherwise the preset name and
        // the line are reported.
        if (key.empty() || value.empty())
            Fail(FormatText("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));
        // Codec keys match in any case and are lowered so KindOf reads their first letter. Every
        // other key goes to the library and fails only with StrictOptions.
        if (SameTextAscii(key, "acodec") || SameTextAscii(key, "vcodec") || SameTextAscii(key, "scodec"))
            SetCodecName(KindOf(LowerAscii(key)), value);
        else if (!SetLibraryOption(key, value) && m_options.StrictOptions)
            Fail(FormatText("%s\r\n%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                            LastOptionError().c_str(), presetName.c_str(), line.c_str(), key.c_str(), value.c_str()));
    }
}

// Switches the context to fixed quantizer mode; example: q 2 gives 2 × FF_QP2LAMBDA (118) = 236 as
// global_quality. Products beyond the int range are clamped.
void SetFixedQuality(AVCodecContext* context, double q)
{
    context->flags |= AV_CODEC_FLAG_QSCALE;
    const double lambda = std::clamp(FF_QP2LAMBDA * q, 0.0, static_cast<double>(INT_MAX));
    context->global_quality = static_cast<int>(lambda); // truncated, as the old engine did
}
