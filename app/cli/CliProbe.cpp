/*
 * Probes each named file with one shared decoder, reading the container facts, the stream counts
 * and the first video and first audio stream. It then prints them either as aligned text lines or
 * as one compact JSON object per file. ProbeFacts opens, reads and closes the file, and turns an
 * engine error or an exception into the Error field. The text and JSON printers work only from
 * that struct. RunProbe goes through the files in the order given and keeps going past failures.
 */
#include "CliProbe.h"

#include "CliArgs.h"
#include "FFDecode.h"
#include "FFUtils.h"
#include "TerminalProgress.h"
#include "UtilFuncs.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;
#include <exception>
#include <optional>

namespace
{
// When the file did not open, Size stays -1 and both optionals stay empty; the JSON output for
// such a file holds only file, ok and error.
struct TProbeFacts
{
    std::string File;
    std::string Error; // empty when the file opened
    TFileStreamInfo Container;
    int64_t Size = -1;
    int32_t VideoStreams = 0;
    int32_t AudioStreams = 0;
    int32_t SubtitleStreams = 0;
    std::optional<TVideoStreamInfo> Video; // the first of each kind
    std::optional<TAudioStreamInfo> Audio;
};

// The same reads as the input list makes when a file is added. Never throws: a missing engine
// library counts as a file that does not open.
TProbeFacts ProbeFacts(TFFDecoder& decoder, const std::string& file)
{
    TProbeFacts facts;
    facts.File = file;
    try
    {
        if (!decoder.LoadFile(file))
        {
            // An empty engine message is replaced by the path, because every caller reads an empty
            // Error as success.
            facts.Error = decoder.LastError().empty() ? file : decoder.LastError();
            return facts;
        }
        decoder.GetFileStreamInfo(facts.Container);
        facts.Size = decoder.FileSize();
        facts.VideoStreams = decoder.VideoStreamCount();
        facts.AudioStreams = decoder.AudioStreamCount();
        facts.SubtitleStreams = decoder.SubtitleStreamCount();
        TVideoStreamInfo video;
        // A stream whose details cannot be read leaves its optional empty, so the text output
        // shows "none" and the JSON output shows null for it.
        if (decoder.FirstVideoStreamIndex() >= 0 && decoder.GetVideoStreamInfo(-1, video))
            facts.Video = video;
        TAudioStreamInfo audio;
        if (decoder.FirstAudioStreamIndex() >= 0 && decoder.GetAudioStreamInfo(-1, audio))
            facts.Audio = audio;
    }
    catch (const std::exception& error)
    {
        facts.Error = error.what();
    }
    // Reached after success, after a load failure that was not thrown, and after a caught
    // exception, so the shared decoder is closed before the next file is loaded.
    decoder.CloseFile();
    return facts;
}

// The engine names a decoder "mpeg4(MPEG-4 part 2)": its short name and its long one.
struct TCodecName
{
    std::string Short;
    std::string Long;
};

TCodecName SplitCodecName(const std::string& name)
{
    // "mpeg4(MPEG-4 part 2)" gives open = 5, Short "mpeg4" and Long "MPEG-4 part 2" (the length
    // leaves out the closing bracket). A name without "(" or not ending in ")" is returned whole
    // as Short.
    const size_t open = name.find('(');
    if (open == std::string::npos || name.back() != ')')
        return {name, {}};
    return {name.substr(0, open), name.substr(open + 1, name.size() - open - 2)};
}

std::optional<double> FrameRate(const TVideoStreamInfo& video)
{
    // A part that is zero or negative gives no rate instead of a division by zero; 30000/1001
    // gives about 29.97.
    if (video.FrameRateNum <= 0 || video.FrameRateDen <= 0)
        return std::nullopt;
    return static_cast<double>(video.FrameRateNum) / video.FrameRateDen;
}

// Dividing by a power of ten gives the double nearest the decimal, which JSON then prints short.
double Rounded(double value, int decimals)
{
    // Rounded(29.97002997, 3): scale 1000, round(29970.03) = 29970, and 29970 / 1000 = 29.97.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// ---------------------------------------------------------------------------- text

const char* const NotKnown = "not known";

std::string CodecText(const std::string& name)
{
    const TCodecName codec = SplitCodecName(name);
    if (codec.Short.empty())
        return NotKnown;
    return codec.Long.empty() ? codec.Short : codec.Short + " (" + codec.Long + ")";
}

std::string BitRateText(int32_t bitRate)
{
    // Integer division by 1000: 128000 prints "128 Kbps", and 999 prints "0 Kbps" because any
    // positive rate counts as known.
    return bitRate > 0 ? FormatText("%d Kbps", bitRate / 1000) : NotKnown;
}

void Line(TTerminal& terminal, const std::string& label, const std::string& value)
{
    // The label and colon are padded with spaces to 19 columns so the values line up; resize would
    // cut a longer label.
    std::string text = "  " + label + ":";
    text.resize(19, ' ');
    terminal.Out(text + value);
}

void PrintVideo(const TVideoStreamInfo& video, TTerminal& terminal)
{
    Line(terminal, "Video encoder", CodecText(video.CodecName));
    Line(terminal, "Dimension", video.Width > 0 && video.Height > 0
                                    ? FormatText("%d x %d", video.Width, video.Height)
                                    : NotKnown);
    const std::optional<double> rate = FrameRate(video);
    Line(terminal, "Frame rate", rate ? FormatText("%.2f fps", *rate) : NotKnown);
    Line(terminal, "Aspect ratio", video.DisplayAspect > 0 ? FormatText("%.3f", video.DisplayAspect) : NotKnown);
    Line(terminal, "Video bit rate", BitRateText(video.BitRate));
}

void PrintAudio(const TAudioStreamInfo& audio, TTerminal& terminal)
{
    Line(terminal, "Audio encoder", CodecText(audio.CodecName));
    Line(terminal, "Channels", audio.Channels > 0 ? std::to_string(audio.Channels) : NotKnown);
    Line(terminal, "Sample rate", audio.SampleRate > 0 ? std::to_string(audio.SampleRate) + " Hz" : NotKnown);
    Line(terminal, "Audio bit rate", BitRateText(audio.BitRate));
}

void PrintText(const TProbeFacts& facts, TTerminal& terminal)
{
    terminal.Out(facts.File);
    const int64_t duration = facts.Container.Duration;
    // Zero is a known duration here, while the bit rates need a value above zero.
    Line(terminal, "Duration", duration >= 0 ? FormatDuration(duration) : NotKnown);
    Line(terminal, "Bit rate", BitRateText(facts.Container.BitRate));
    // Only files that opened reach this line, so Size holds the decoder's value rather than -1.
    Line(terminal, "File size", std::to_string(facts.Size) + " bytes");
    Line(terminal, "Streams", FormatText("%d video, %d audio, %d subtitle", facts.VideoStreams, facts.AudioStreams,
                                         facts.SubtitleStreams));
    if (!facts.Container.Title.empty())
        Line(terminal, "Title", facts.Container.Title);
    if (facts.Video)
        PrintVideo(*facts.Video, terminal);
    else
        Line(terminal, "Video", "none");
    if (facts.Audio)
        PrintAudio(*facts.Audio, terminal);
    else
        Line(terminal, "Audio", "none");
}

// ---------------------------------------------------------------------------- JSON

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QJsonValue Positive(int64_t value)
{
    // Zero or negative becomes JSON null, so an unknown count or rate never appears as 0.
    return value > 0 ? QJsonValue(static_cast<qint64>(value)) : QJsonValue();
}

QJsonObject CodecJson(const std::string& name)
{
    const TCodecName codec = SplitCodecName(name);
    return {{u"codec"_s, codec.Short.empty() ? QJsonValue() : QJsonValue(Q(codec.Short))},
            {u"codec_long_name"_s, codec.Long.empty() ? QJsonValue() : QJsonValue(Q(codec.Long))}};
}

QJsonValue VideoJson(const std::optional<TVideoStreamInfo>& video)
{
    if (!video)
        return {};
    QJsonObject object = CodecJson(video->CodecName);
    const std::optional<double> rate = FrameRate(*video);
    object.insert(u"width"_s, Positive(video->Width));
    object.insert(u"height"_s, Positive(video->Height));
    object.insert(u"frame_rate"_s, rate ? QJsonValue(Rounded(*rate, 3)) : QJsonValue());
    object.insert(u"aspect"_s,
                  video->DisplayAspect > 0 ? QJsonValue(Rounded(video->DisplayAspect, 4)) : QJsonValue());
    object.insert(u"bit_rate"_s, Positive(video->BitRate));
    return object;
}

QJsonValue AudioJson(const std::optional<TAudioStreamInfo>& audio)
{
    if (!audio)
        return {};
    QJsonObject object = CodecJson(audio->CodecName);
    object.insert(u"channels"_s, Positive(audio->Channels));
    object.insert(u"sample_rate"_s, Positive(audio->SampleRate));
    object.insert(u"bit_rate"_s, Positive(audio->BitRate));
    return object;
}

QJsonObject FactsJson(const TProbeFacts& facts)
{
    // A file that failed still gets its own line, so a JSON reader sees one object per input, in
    // the given order.
    if (!facts.Error.empty())
        return {{u"file"_s, Q(facts.File)}, {u"ok"_s, false}, {u"error"_s, Q(facts.Error)}};
    const int64_t duration = facts.Container.Duration;
    return {{u"file"_s, Q(facts.File)},
            {u"ok"_s, true},
            {u"duration"_s, duration >= 0 ? QJsonValue(Rounded(duration / 1e6, 3)) : QJsonValue()},
            {u"bit_rate"_s, Positive(facts.Container.BitRate)},
            {u"size"_s, static_cast<qint64>(facts.Size)},
            {u"title"_s, facts.Container.Title.empty() ? QJsonValue() : QJsonValue(Q(facts.Container.Title))},
            {u"streams"_s,
             QJsonObject{{u"video"_s, facts.VideoStreams},
                         {u"audio"_s, facts.AudioStreams},
                         {u"subtitle"_s, facts.SubtitleStreams}}},
            {u"video"_s, VideoJson(facts.Video)},
            {u"audio"_s, AudioJson(facts.Audio)}};
}
} // namespace

int RunProbe(const std::vector<std::string>& files, bool json, TTerminal& terminal)
{
    TFFDecoder decoder;
    int result = ceSuccess;
    for (const std::string& file : files)
    {
        // FullPath makes the "file" field and every message show the full path, whatever form was
        // typed.
        const TProbeFacts facts = ProbeFacts(decoder, FullPath(file));
        if (!facts.Error.empty())
        {
            // The error goes to standard error in both modes. In JSON mode the line with "ok":
            // false still follows; in text mode nothing is written to standard output for that
            // file.
            terminal.Err("vantorix-cli: " + facts.File + ": File load error: " + facts.Error);
            result = ceFailed;
        }
        if (json)
            terminal.Out(QJsonDocument(FactsJson(facts)).toJson(QJsonDocument::Compact).toStdString());
        else if (facts.Error.empty())
            PrintText(facts, terminal);
    }
    // ceFailed if any file failed to open, even when later files opened.
    return result;
}
