/*
 * Turns a host's input and output records into options on a TFFOptions table. Some values are fed
 * as name/value pairs through ApplyOption, others are written straight into the table's
 * TTaskOptions. Free ExtraOptions text is split into lines first. For an output, the encoder,
 * preset, size and filter lines are held back and applied in a fixed order, so typed record fields
 * and the late size and filter lines override them. ApplyOutputOptions returns the held-back
 * lines, and ApplyNewStreamLines must get them after the output is open so each new stream
 * receives its own values.
 */
#include "FFOptionRecords.h"

#include "FFText.h"
#include "FFUtils.h"
#include "FFmpegException.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

namespace {

// Exact, case-sensitive comparison with each listed name; an empty list gives false.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Lines that only concern outputs (new streams, presets, the filter chain) are dropped when
// ExtraOptions belongs to an input.
bool SkippedForInput(const std::string& name)
{
    return IsOneOf(name, {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"});
}

// On output the encoder and frame size lines are dropped too, because ApplyOutputOptions collects
// them with presets and filters and applies them itself in its own order.
bool SkippedForOutput(const std::string& name)
{
    return SkippedForInput(name) || IsOneOf(name, {"acodec", "vcodec", "scodec", "s"});
}

void ApplyLines(TFFOptions& table, const TOptionLines& lines, bool (*skipped)(const std::string&))
{
    // The library is told option text begins only when at least one line will follow, and before
    // the first one.
    if (!lines.empty())
        table.Options().Library.MarkOptionText();
    for (const auto& [name, value] : lines)
        if (!skipped(name))
            table.ApplyOption(name, value);
}

// Record integers use -1 for "not set", so zero and negative values are skipped here and in
// LibraryPositive.
void ApplyPositive(TFFOptions& table, const char* name, int32_t value)
{
    if (value > 0)
        table.ApplyOption(name, std::to_string(value));
}

// Goes straight to the library options; with StrictOptions a rejected name or value throws.
void LibraryPositive(TFFOptions& table, const char* name, int32_t value)
{
    if (value > 0)
        table.SetLibraryOptionOrFail(name, std::to_string(value));
}

void ApplyText(TFFOptions& table, const char* name, const std::string& value)
{
    if (!value.empty())
        table.ApplyOption(name, value);
}

// Looks for the "def_" entry of name, e.g. "def_vcodec" for "vcodec", and appends one with an
// empty value when none exists. The returned reference points into lines and is invalidated when
// lines grows.
std::string& DefaultEntry(TOptionLines& lines, const std::string& name)
{
    for (auto& [entryName, value] : lines)
        if (entryName == "def_" + name)
            return value;
    lines.emplace_back("def_" + name, std::string());
    return lines.back().second;
}

void ApplyMetadata(TTaskOptions& options, const TStreamInfo& info)
{
    // A Timestamp of 0 means the current time and a positive value a local date-time in days;
    // negative values leave RecordingTimestamp unchanged.
    if (info.Timestamp == 0)
        options.RecordingTimestamp = static_cast<int64_t>(std::time(nullptr));
    else if (info.Timestamp > 0)
        options.RecordingTimestamp = LocalDaysToUnixSeconds(info.Timestamp);
    if (info.Year > 0)
        options.Metadata.emplace_back("year", std::to_string(info.Year));
    if (info.Track > 0)
        options.Metadata.emplace_back("track", std::to_string(info.Track));
    // Text fields become metadata in this fixed order, and only when non-empty.
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre},
    };
    for (const auto& [key, text] : texts)
        if (!text->empty())
            options.Metadata.emplace_back(key, *text);
}

// A target's audio bit rate suits the target's own encoder only (448 kb/s is AC-3's, beyond
// MP2's limit), so a record that names another audio encoder keeps its own bit rate.
bool OwnAudioEncoderWithTarget(const TOutputOptions& record)
{
    // Indexed by TargetType - 1, so vcd and svcd use "mp2" and dvd uses "ac3". Example: TargetType
    // 3 with AudioCodec "mp2" returns true, so the record's audio bit rate is still applied.
    static const char* const kTargetAudioEncoders[] = {"mp2", "mp2", "ac3"};
    return record.TargetType >= 1 && record.TargetType <= 3 && !record.AudioCodec.empty() &&
           record.AudioCodec != kTargetAudioEncoders[record.TargetType - 1];
}

// Runs after the ExtraOptions lines, so each field set here overrides a line of the same meaning.
// The language, sync and input-sync fields are assigned unconditionally, even when empty or zero.
void ApplyTypedFields(TFFOptions& table, const TOutputOptions& record)
{
    TTaskOptions& options = table.Options();
    ApplyText(table, "f", record.FormatName);
    LibraryPositive(table, "packetsize", record.PacketSize);
    LibraryPositive(table, "muxrate", record.MuxRate);
    if (record.MuxDelay > 0)
        options.MuxMaxDelay = record.MuxDelay;
    if (record.MuxPreload > 0)
        options.MuxPreload = record.MuxPreload;

    if (record.DisableAudio)
        table.ApplyOption("an", "1");
    // Unlike the other integers, zero is applied here; only negative values mean "not set".
    if (record.AudioVolume >= 0)
        table.ApplyOption("vol", std::to_string(record.AudioVolume));
    ApplyPositive(table, "ac", record.AudioChannels);
    ApplyPositive(table, "ar", record.AudioSampleRate);
    if (record.TargetType == 0 || OwnAudioEncoderWithTarget(record))
        LibraryPositive(table, "ab", record.AudioBitrate);
    LibraryPositive(table, "abt", record.AudioBitrateTolerance);
    options.Audio.Language = record.AudioLanguage;
    options.AudioSync = record.AudioSync;
    ApplyText(table, "atag", record.AudioTag);

    if (record.DisableVideo)
        table.ApplyOption("vn", "1");
    ApplyText(table, "r", record.FrameRate);
    ApplyText(table, "aspect", record.AspectRatio);
    LibraryPositive(table, "g", record.GopSize);
    // A target sets its own video bit rate, so the record's is applied only without a target.
    if (record.TargetType == 0)
        LibraryPositive(table, "vb", record.VideoBitrate);
    LibraryPositive(table, "maxrate", record.VideoMaxRate);
    LibraryPositive(table, "minrate", record.VideoMinRate);
    LibraryPositive(table, "bt", record.VideoBitrateTolerance);
    LibraryPositive(table, "bufsize", record.VideoBufSize);
    options.VideoSync = record.VideoSync;
    ApplyText(table, "vtag", record.VideoTag);
    options.Video.Language = record.VideoLanguage;

    if (record.DisableSubtitle)
        table.ApplyOption("sn", "1");
    options.Subtitle.Language = record.SubtitleLanguage;

    options.InputSync = record.InputSync;
    // Only switches timestamp copying on; a false field leaves an earlier "copyts" line in effect.
    if (record.CopyTimestamps)
        options.CopyTs = true;
    if (record.StartTime != AV_NOPTS_VALUE)
        options.StartTime = record.StartTime;
    // The recording time also becomes the total duration, as the "t" option's handler does.
    if (record.RecordingTime != AV_NOPTS_VALUE)
    {
        options.RecordingTime = record.RecordingTime;
        options.TotalDuration = record.RecordingTime;
    }
    ApplyMetadata(options, record.Metadata);
}

} // namespace

int64_t LocalDaysToUnixSeconds(double days)
{
    // Treat the day count as a UTC wall clock, then let mktime take the local offset (with DST).
    const auto wallSeconds = static_cast<std::time_t>(std::llround((days - 25569.0) * 86400.0));
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, so the wall seconds count from
    // 1970. Example: 25569.5 gives 43200 seconds, which gmtime_r splits into noon on 1970-01-01.
    std::tm wall{};
    gmtime_r(&wallSeconds, &wall);
    wall.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&wall));
}

TOptionLines ExtraOptionLines(const std::string& text)
{
    TOptionLines lines;
    const std::string prepared = ReplaceAll(NormalizeLineBreaks(TrimText(text)), "<CRLF>", "\n");
    // Only the first "=" splits, so "VF=scale=320:240" gives name "vf" and value "scale=320:240".
    for (const std::string& line : SplitLines(prepared))
    {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            lines.emplace_back(LowerAscii(line), std::string());
        else
            lines.emplace_back(LowerAscii(line.substr(0, equals)), line.substr(equals + 1));
    }
    return lines;
}

void ApplyInputOptions(TFFOptions& table, TInputOptions& stored, TInputOptions* record, const std::string& fileName)
{
    if (!record)
    {
        stored = TInputOptions();
        return;
    }
    if (record->FileName.empty())
        record->FileName = fileName;
    stored = *record;
    // ExtraOptions lines go first so the record's format, start time and program ID override lines
    // of the same name.
    ApplyLines(table, ExtraOptionLines(record->ExtraOptions), SkippedForInput);
    ApplyText(table, "f", record->FormatName);
    if (record->StartTime != AV_NOPTS_VALUE)
        table.Options().StartTime = record->StartTime;
    if (record->ProgramID >= 0)
        table.ApplyOption("programid", std::to_string(record->ProgramID));
}

TOptionLines ApplyOutputOptions(TFFOptions& table, TOutputOptions& stored, TOutputOptions* record,
                                const std::string& fileName)
{
    if (!record)
    {
        stored = TOutputOptions();
        return {};
    }
    if (record->FileName.empty())
        record->FileName = fileName;
    stored = *record;

    // The list starts with one "def_" entry per record field. These are the defaults
    // ApplyNewStreamLines falls back to when no line of a kind is left.
    TOptionLines list = {
        {"def_acodec", record->AudioCodec},  {"def_vcodec", record->VideoCodec},   {"def_scodec", record->SubtitleCodec},
        {"def_apre", record->AudioPreset},   {"def_vpre", record->VideoPreset},    {"def_spre", record->SubtitlePreset},
        {"def_s", record->FrameSize},        {"def_vf", record->VideoFilters},
    };
    const TOptionLines extra = ExtraOptionLines(record->ExtraOptions);
    // Each non-empty encoder, preset, size or filter line is kept in list, with "vfilters" read as
    // "vf". The first such line also becomes the default when the record field is empty. Example:
    // an empty AudioCodec with lines "acodec=aac" and "acodec=mp3" gives def_acodec "aac" plus two
    // acodec entries.
    for (const auto& [lineName, value] : extra)
    {
        const std::string name = lineName == "vfilters" ? "vf" : lineName;
        if (value.empty() || !IsOneOf(name, {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vf"}))
            continue;
        std::string& fallback = DefaultEntry(list, name);
        // The default is written before emplace_back, which may reallocate list and invalidate
        // fallback.
        if (fallback.empty())
            fallback = value;
        list.emplace_back(name, value);
    }

    // The target comes first so every later step can override it. TargetNorm 1 and 2 pick "pal"
    // and "ntsc" and anything else "auto"; TargetDefaultNorm 1 picks "pal" and anything else
    // "ntsc".
    if (record->TargetType >= 1 && record->TargetType <= 3)
    {
        static const char* const kTypes[] = {"vcd", "svcd", "dvd"};
        const char* norm = record->TargetNorm == 1 ? "pal" : record->TargetNorm == 2 ? "ntsc" : "auto";
        table.ApplyTarget(kTypes[record->TargetType - 1], norm, record->TargetDefaultNorm == 1 ? "pal" : "ntsc");
    }

    // Encoder names are set before the presets because ApplyPreset also looks up a built-in preset
    // under the selected encoder's name.
    table.SetCodecName(AVMEDIA_TYPE_AUDIO, DefaultEntry(list, "acodec"));
    table.SetCodecName(AVMEDIA_TYPE_VIDEO, DefaultEntry(list, "vcodec"));
    table.SetCodecName(AVMEDIA_TYPE_SUBTITLE, DefaultEntry(list, "scodec"));
    table.ApplyPreset("apre", DefaultEntry(list, "apre"));
    table.ApplyPreset("vpre", DefaultEntry(list, "vpre"));
    table.ApplyPreset("spre", DefaultEntry(list, "spre"));

    // Lines handled above are skipped; the rest are applied here so ApplyTypedFields, next,
    // overrides them.
    ApplyLines(table, extra, SkippedForOutput);
    ApplyTypedFields(table, *record);

    // Frame size and filter chain come last, so they win over the target, presets and typed
    // fields.
    ApplyText(table, "s", DefaultEntry(list, "s"));
    ApplyText(table, "vf", DefaultEntry(list, "vf"));

    TTaskOptions& options = table.Options();
    options.AudioHook = record->AudioHook;
    options.VideoInputHook = record->VideoInputHook;
    options.VideoOutputHook = record->VideoOutputHook;
    // BitsPixel must be 8, 15, 16, 24 or 32; the check runs after all other options were applied
    // to the table.
    constexpr int32_t kDepths[] = {8, 15, 16, 24, 32};
    if (std::find(std::begin(kDepths), std::end(kDepths), record->BitsPixel) == std::end(kDepths))
        throw FFmpegException(FormatText("Invalid BitsPixel %d", record->BitsPixel));
    options.BitsPixel = record->BitsPixel;
    return list;
}

// lines is a copy and gets consumed. Each newaudio, newvideo or newsubtitle line, in ExtraOptions
// order, takes and removes the first remaining entry of each of its kind's names, so the n-th new
// stream of a kind gets the n-th collected value. Example: entries acodec=aac and acodec=mp3 with
// three newaudio lines give aac, mp3, then the def_acodec value.
void ApplyNewStreamLines(TFFOptions& table, const TOutputOptions* record, TOptionLines lines)
{
    if (!record)
        return;
    for (const auto& [name, value] : ExtraOptionLines(record->ExtraOptions))
    {
        std::vector<const char*> kindLines;
        if (name == "newaudio")
            kindLines = {"acodec", "apre"};
        else if (name == "newvideo")
            kindLines = {"vcodec", "vpre", "s", "vf"};
        else if (name == "newsubtitle")
            kindLines = {"scodec", "spre"};
        else
            continue;
        for (const char* kindLine : kindLines)
        {
            // An exact name match never takes a "def_" entry; those serve only as the fallback
            // below.
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == kindLine; });
            if (line != lines.end())
            {
                const std::string lineValue = line->second;
                lines.erase(line);
                table.ApplyOption(kindLine, lineValue);
            }
            else
                ApplyText(table, kindLine, DefaultEntry(lines, kindLine));
        }
        // The new-stream option comes after its kind's values, so they are already set when the
        // stream is added.
        table.ApplyOption(name, value);
    }
}
