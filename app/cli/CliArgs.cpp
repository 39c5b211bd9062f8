/*
 * Turns the command-line arguments into a TCliParseResult, and builds the help, version and
 * formats texts. ParseCommandLine first looks for a help flag before any "--". It then picks a
 * command from argument 0 and passes one TArgReader, which holds the read position and whether
 * options have ended, to ParseProbe, ParseConvert or ParseDownload. Those parsers collect option
 * values as optional strings and check them only after the whole list is read, against the format
 * catalogue, the quality table and the service links. Any error returns a fresh result that
 * carries only the error text, so whatever was parsed before it is dropped.
 */
#include "CliArgs.h"

#include "PresetCatalogue.h"
#include "Quality.h"
#include "ServiceLinks.h"
#include "UtilFuncs.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string_view>

namespace
{
// Indexed by class number: ParseClass returns a position in this array and ResolveChoice compares
// it with TFormatInfo::Class, so the order has to follow the catalogue's class numbers.
constexpr std::string_view ClassNames[FormatClassCount] = {"Video", "Device", "Audio"};

// Case-insensitive comparison that checks sizes first, so std::equal never reads past the end of
// b; bytes go to tolower as unsigned char because negative values are not allowed there.
bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Gives the class number for "video", "AUDIO" and so on, and nullopt for anything else, including
// empty text.
std::optional<uint8_t> ParseClass(std::string_view name)
{
    for (int i = 0; i < FormatClassCount; ++i)
        if (SameText(name, ClassNames[i]))
            return static_cast<uint8_t>(i);
    return std::nullopt;
}

// Format names are unique over all classes, so the name alone finds the format.
const TFormatInfo* FindFormatByName(std::string_view name)
{
    // The first match in AllFormats order wins.
    for (const TFormatInfo& format : AllFormats())
        if (SameText(name, format.Name))
            return &format;
    return nullptr;
}

// The whole text must be a decimal int32. from_chars rejects leading spaces, a '+' and values out
// of range, and the end check rejects trailing characters. So "3x" and "" fail, while "-1" parses
// and is left to each caller's range check.
std::optional<int32_t> ParseIndex(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Only these exact spellings count; "--help=x" is not a help flag.
bool IsHelpFlag(std::string_view arg)
{
    return arg == "-h" || arg == "--help";
}

// Walks the arguments of one command: options (with "--name value" or "--name=value") and files.
class TArgReader
{
public:
    // The reader keeps a reference to the vector, which must outlive it; in ParseCommandLine the
    // vector is the caller's args.
    explicit TArgReader(const std::vector<std::string>& args) : m_args(args) {}

    bool AtEnd() const { return m_next >= m_args.size(); }
    // The next argument; options end at a lone "--", after which everything is a file.
    const std::string& Take() { return m_args[m_next++]; }
    // Once ended, options never restart: the parsers treat every later argument, even a second
    // "--", as a file or link.
    bool OptionsEnded() const { return m_optionsEnded; }
    void EndOptions() { m_optionsEnded = true; }

    // The value of an option whose name was just taken (inline after "=" or the next argument).
    std::optional<std::string> Value(const std::optional<std::string>& inlineValue)
    {
        // An inline value wins even when it is empty ("--out="), and the callers then report it as
        // missing.
        if (inlineValue)
            return inlineValue;
        // An option given as the last argument has no value; the callers turn this into "missing
        // value for ...".
        if (AtEnd())
            return std::nullopt;
        // The next argument is taken whatever it looks like, so "--out --json" uses "--json" as
        // the folder.
        return Take();
    }

private:
    const std::vector<std::string>& m_args;
    size_t m_next = 1; // the command itself is argument 0
    bool m_optionsEnded = false;
};

// Raw texts gathered while reading, checked only after the loop; a repeated option overwrites the
// earlier one, so the last one wins.
struct TConvertOptions
{
    std::optional<std::string> ClassName, FormatName, Preset, OutputDir;
};

// Only Error is set; every other field keeps its default.
TCliParseResult Failure(std::string error)
{
    TCliParseResult result;
    result.Error = std::move(error);
    return result;
}

// Fills the class, format and preset; an error text when they do not name a catalogue entry.
std::string ResolveChoice(const TConvertOptions& options, TCliArguments& arguments)
{
    // Checks run in a fixed order (format, then class, then preset), so the format error is the
    // one reported when several are wrong.
    if (!options.FormatName)
        return "--format is required (see 'vantorix-cli formats')";
    const TFormatInfo* format = FindFormatByName(*options.FormatName);
    if (!format)
        return "unknown format '" + *options.FormatName + "' (see 'vantorix-cli formats')";
    // The class is optional and only cross-checked: "--class Audio --format X" fails when X is in
    // another class.
    if (options.ClassName)
    {
        const std::optional<uint8_t> formatClass = ParseClass(*options.ClassName);
        if (!formatClass)
            return "unknown class '" + *options.ClassName + "' (Video, Device or Audio)";
        if (*formatClass != format->Class)
            return "format " + std::string(format->Name) + " is not in class " +
                   std::string(ClassNames[*formatClass]);
    }
    // These fields are filled before the preset is checked; on an error the caller returns
    // Failure, so partly filled values never reach the result.
    arguments.FormatClass = format->Class;
    arguments.Format = format->Index;
    arguments.Preset = format->DefaultPreset;
    if (options.Preset)
    {
        // For a format with five captions, "4" is taken, while "5", "-1" or "2.0" fail with "0 to
        // 4".
        const std::optional<int32_t> preset = ParseIndex(*options.Preset);
        const int32_t count = static_cast<int32_t>(format->Captions.size());
        if (!preset || *preset < 0 || *preset >= count)
            return "preset '" + *options.Preset + "' is not one of " + format->Name + "'s presets (0 to " +
                   std::to_string(count - 1) + ")";
        arguments.Preset = *preset;
    }
    // Empty text means success; callers test with empty().
    return {};
}

// Splits "--name=value" into its name and value.
std::pair<std::string, std::optional<std::string>> SplitOption(const std::string& arg)
{
    // Splits at the first '=', so "--out=a=b" gives the value "a=b".
    const size_t equals = arg.find('=');
    if (equals == std::string::npos)
        return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// The result comes in by value with Command already set, and the parsed arguments are filled into
// it.
TCliParseResult ParseConvert(TArgReader& reader, TCliParseResult result)
{
    TConvertOptions options;
    TCliArguments& arguments = result.Arguments;
    while (!reader.AtEnd())
    {
        const std::string& arg = reader.Take();
        // Anything that does not start with '-', and a lone "-", is an input file, as is every
        // argument after "--".
        if (reader.OptionsEnded() || arg.size() < 2 || arg[0] != '-')
        {
            arguments.Files.push_back(arg);
            continue;
        }
        // The first "--" is used up here and is not added as a file.
        if (arg == "--")
        {
            reader.EndOptions();
            continue;
        }
        const auto [name, inlineValue] = SplitOption(arg);
        // Where the value of a valued option goes; nullptr marks both the flags and unknown
        // options.
        std::optional<std::string>* target = name == "--class"    ? &options.ClassName
                                             : name == "--format" ? &options.FormatName
                                             : name == "--preset" ? &options.Preset
                                             : name == "--out"    ? &options.OutputDir
                                                                  : nullptr;
        // Flags take no value: "--json=1" reaches the null target below and is reported as an
        // unknown option.
        if ((name == "--join" || name == "--json") && !inlineValue)
        {
            (name == "--join" ? arguments.Join : arguments.Json) = true;
            continue;
        }
        if (!target)
            return Failure("unknown option '" + arg + "' for convert");
        *target = reader.Value(inlineValue);
        // An empty value is rejected as firmly as a missing one.
        if (!*target || (*target)->empty())
            return Failure("missing value for " + name);
    }
    // Resolved after the loop, so options may come in any order and the class and preset are
    // checked against the last format given.
    if (std::string error = ResolveChoice(options, arguments); !error.empty())
        return Failure(error);
    // Only its presence is checked here; the folder itself is not touched.
    if (!options.OutputDir)
        return Failure("--out is required");
    arguments.OutputDir = *options.OutputDir;
    if (arguments.Files.empty())
        return Failure("no input files given");
    result.Ok = true;
    return result;
}

// Probe knows only --json and "--"; "--json=x" and any other dashed word before "--" fail.
TCliParseResult ParseProbe(TArgReader& reader, TCliParseResult result)
{
    while (!reader.AtEnd())
    {
        const std::string& arg = reader.Take();
        if (!reader.OptionsEnded() && arg == "--")
            reader.EndOptions();
        else if (!reader.OptionsEnded() && arg == "--json")
            result.Arguments.Json = true;
        else if (!reader.OptionsEnded() && arg.size() >= 2 && arg[0] == '-')
            return Failure("unknown option '" + arg + "' for probe");
        else
            result.Arguments.Files.push_back(arg);
    }
    // This check runs only after every argument is read, so an unknown option is reported before a
    // missing file.
    if (result.Arguments.Files.empty())
        return Failure("no files given");
    result.Ok = true;
    return result;
}

// "6, 18, 35, ...": the itags of the quality table, in its order.
std::string QualityItagsText()
{
    std::string text;
    // With itags 6, 18 and 35 in the table, this gives "6, 18, 35".
    for (const TQualityRow& row : QualityTable())
        text += (text.empty() ? "" : ", ") + std::to_string(row.Itag);
    return text;
}

// "22,18,35": itags of the quality table, each once, into quality indices in that order.
std::string ParseQualityOrder(const std::string& text, std::vector<uint8_t>& order)
{
    // Duplicates are tracked by itag. A negative quality index below marks an itag that is not in
    // the table, or text that is not a number.
    std::set<int> seen;
    for (const std::string& item : SplitString(text, ","))
    {
        // Items are parsed exactly as split, so an item with a space around it, or an empty one,
        // fails ParseIndex.
        const std::optional<int32_t> itag = ParseIndex(item);
        const int quality = itag ? QualityIndexOfItag(*itag) : -1;
        if (quality < 0)
            return "'" + item + "' in --prefer is not one of the itags " + QualityItagsText();
        if (!seen.insert(*itag).second)
            return "itag " + item + " is given twice in --prefer";
        // Indices are appended to the caller's vector; when a later item fails, the partly filled
        // vector is dropped along with the whole result by Failure.
        order.push_back(static_cast<uint8_t>(quality));
    }
    return {};
}

// Letters, digits, '.', '-' and '_' only; the byte is unsigned char, as isalnum needs.
bool IsHostNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
}

// "name" or "name:port": what may stand between "http://" and the path of a link.
bool ValidServiceHost(const std::string& host)
{
    // Splits at the first colon. Without one, substr(0, npos) takes the whole text. With
    // "host:80:90", the port text "80:90" fails ParseIndex.
    const size_t colon = host.find(':');
    const std::string name = host.substr(0, colon);
    // An empty name rejects ":8080" and "".
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsHostNameChar))
        return false;
    if (colon == std::string::npos)
        return true;
    // The port must be a whole number from 1 to 65535: "0", "65536", "" and "+80" fail, while
    // "080" parses as 80.
    const std::optional<int32_t> port = ParseIndex(host.substr(colon + 1));
    return port && *port > 0 && *port <= 65535;
}

// The links must be the service's, each once, as the link page accepts them.
std::string CheckLinks(const std::vector<std::string>& links, const std::string& host)
{
    if (links.empty())
        return "no links given";
    std::set<std::string> seen;
    for (const std::string& link : links)
    {
        // IsVideoServiceLink decides, against the host that was chosen, whether the link belongs
        // to the service.
        if (!IsVideoServiceLink(link, host))
            return "'" + link + "' is not a video link of " + host;
        // Only exact repeats of the same text are caught.
        if (!seen.insert(link).second)
            return "'" + link + "' is given twice";
    }
    return {};
}

// Free arguments are links here, gathered into Links the same way convert gathers files.
TCliParseResult ParseDownload(TArgReader& reader, TCliParseResult result)
{
    TCliArguments& arguments = result.Arguments;
    std::optional<std::string> prefer, host, resolver, extractor;
    std::optional<std::string> outputDir;
    bool defaultQuality = false;
    while (!reader.AtEnd())
    {
        const std::string& arg = reader.Take();
        if (reader.OptionsEnded() || arg.size() < 2 || arg[0] != '-')
        {
            arguments.Links.push_back(arg);
            continue;
        }
        if (arg == "--")
        {
            reader.EndOptions();
            continue;
        }
        const auto [name, inlineValue] = SplitOption(arg);
        // A flag with no value; "--default-quality=x" falls through to the unknown-option error.
        if (name == "--default-quality" && !inlineValue)
        {
            defaultQuality = true;
            continue;
        }
        std::optional<std::string>* target = name == "--out"            ? &outputDir
                                             : name == "--prefer"       ? &prefer
                                             : name == "--service-host" ? &host
                                             : name == "--resolver"     ? &resolver
                                             : name == "--extractor"    ? &extractor
                                                                        : nullptr;
        if (!target)
            return Failure("unknown option '" + arg + "' for download");
        *target = reader.Value(inlineValue);
        if (!*target || (*target)->empty())
            return Failure("missing value for " + name);
    }
    // Checked after the loop, so the conflict is found whichever of the two comes first.
    if (prefer && defaultQuality)
        return Failure("--prefer and --default-quality exclude each other");
    if (prefer)
        if (std::string error = ParseQualityOrder(*prefer, arguments.QualityOrder); !error.empty())
            return Failure(error);
    // PreferQuality is true unless --default-quality was given, even without --prefer, in which
    // case QualityOrder stays empty.
    arguments.PreferQuality = !defaultQuality;
    // The host is checked before the links, so links are only matched against a well-formed host.
    arguments.ServiceHost = host.value_or(DefaultVideoServiceHost);
    if (!ValidServiceHost(arguments.ServiceHost))
        return Failure("'" + arguments.ServiceHost + "' is not a host name with an optional :PORT");
    if (std::string error = CheckLinks(arguments.Links, arguments.ServiceHost); !error.empty())
        return Failure(error);
    // Without --resolver, Resolver keeps its default value.
    if (resolver)
    {
        const std::optional<TResolverKind> kind = ParseResolverKind(*resolver);
        if (!kind)
            return Failure("--resolver takes auto, page or extractor, not '" + *resolver + "'");
        arguments.Resolver = *kind;
    }
    // A bare program name rather than a path when --extractor is not given.
    arguments.ExtractorPath = extractor.value_or("yt-dlp");
    // Empty when --out is absent; the help text calls this the current folder.
    arguments.OutputDir = outputDir.value_or("");
    result.Ok = true;
    return result;
}
} // namespace

// Makes the path absolute against the current folder, then removes "." and ".." as text without
// following links: "out/../clip.avi" run in /home/u gives "/home/u/clip.avi". If absolute fails,
// its error is ignored and the input comes back unchanged.
std::string FullPath(const std::string& path)
{
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

// args[0] is the command, not the program name; TArgReader starts after it.
TCliParseResult ParseCommandLine(const std::vector<std::string>& args)
{
    if (args.empty())
        return Failure("no command given");
    // Help anywhere before "--" wins over everything else.
    for (const std::string& arg : args)
    {
        if (arg == "--")
            break;
        // args[0] is scanned too, so "-h" or "--help" in the command position also gives help.
        if (IsHelpFlag(arg))
        {
            // A separate result, so help wins even with an unknown command or bad options.
            TCliParseResult help;
            help.Ok = true;
            help.Arguments.Command = TCliCommand::Help;
            return help;
        }
    }
    TCliParseResult result;
    TArgReader reader(args);
    // "--version" is recognised only in the command position; elsewhere it is an unknown option or
    // an extra argument.
    const std::string& command = args[0];
    if (command == "--version" || command == "version")
        result.Arguments.Command = TCliCommand::Version;
    else if (command == "help")
        result.Arguments.Command = TCliCommand::Help;
    else if (command == "formats")
        result.Arguments.Command = TCliCommand::Formats;
    else if (command == "probe")
    {
        result.Arguments.Command = TCliCommand::Probe;
        // The result is moved in with Command set, and the sub-parser's result is returned as it
        // is.
        return ParseProbe(reader, std::move(result));
    }
    else if (command == "convert")
    {
        result.Arguments.Command = TCliCommand::Convert;
        return ParseConvert(reader, std::move(result));
    }
    else if (command == "download")
    {
        result.Arguments.Command = TCliCommand::Download;
        return ParseDownload(reader, std::move(result));
    }
    else
        return Failure("unknown command '" + command + "'");
    // Version, help and formats take no arguments; the first extra one is reported.
    if (!reader.AtEnd())
        return Failure("unexpected argument '" + reader.Take() + "'");
    result.Ok = true;
    return result;
}

namespace
{
// "AVI, MP4, ... (Video); iPod, ... (Device); ..." wrapped to the help's option column.
std::string FormatNamesText()
{
    // 18 spaces line up with the option descriptions in CliHelpText.
    const std::string indent(18, ' ');
    std::string text;
    std::string line = indent;
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
    {
        const std::span<const TFormatInfo> formats = ClassFormats(static_cast<uint8_t>(formatClass));
        for (size_t i = 0; i < formats.size(); ++i)
        {
            // Words end in a comma, except the last format of a class, which gets " (Video);", or
            // " (Audio)." for the last class.
            std::string word = formats[i].Name;
            if (i + 1 < formats.size())
                word += ",";
            else
                word += " (" + std::string(ClassNames[formatClass]) + (formatClass + 1 < FormatClassCount ? ");" : ").");
            // Starts a new line when a space plus the word would pass 96 characters; words are
            // never split.
            if (line.size() + 1 + word.size() > 96)
            {
                text += line + "\n";
                line = indent;
            }
            // Adds a space between words, but not after the indent.
            line += (line.size() > indent.size() ? " " : "") + word;
        }
    }
    // The last line is always added, with its own newline.
    return text + line + "\n";
}

// "18,35,22,...": the itags of the default quality order.
std::string DefaultOrderItagsText()
{
    // DefaultQualityOrder holds quality indices, turned into itags through QualityTable and joined
    // without spaces, in the form --prefer accepts.
    std::string text;
    for (const uint8_t quality : DefaultQualityOrder)
        text += (text.empty() ? "" : ",") + std::to_string(QualityTable()[quality].Itag);
    return text;
}
} // namespace

// The format list and the itags are built from the same tables the parser checks, so the help
// names exactly what it accepts.
std::string CliHelpText()
{
    return "Usage:\n"
           "  vantorix-cli probe [--json] FILE...\n"
           "  vantorix-cli convert [--class Video|Device|Audio] --format NAME [--preset N] [--join]\n"
           "                       [--json] --out DIR FILE...\n"
           "  vantorix-cli download [--out DIR] [--prefer ITAGS | --default-quality]\n"
           "                        [--service-host HOST[:PORT]] LINK...\n"
           "  vantorix-cli formats\n"
           "  vantorix-cli --help | -h\n"
           "  vantorix-cli --version\n"
           "\n"
           "Commands:\n"
           "  probe     Shows for each file what the converter's input list knows of it: duration,\n"
           "            bit rate, file size, streams, and the encoder, size, frame rate and aspect of\n"
           "            its video and the encoder, channels, sample rate and bit rate of its sound.\n"
           "  convert   Converts each FILE into DIR with the chosen format and preset. An output is\n"
           "            named after its input (clip.avi gives clip.mp3, or clip(1).mp3, clip(2).mp3 ...\n"
           "            when that name is taken). With --join all FILEs are joined, in the order\n"
           "            given, into one output \"Output_Merge\" plus the extension.\n"
           "  download  Downloads the video of each LINK into DIR, trying the preferred qualities in\n"
           "            order and the next one when a stream fails. A video is saved under its title\n"
           "            with the quality's extension (Title.mp4, or Title(1).mp4 when that is taken).\n"
           "  formats   Lists the format classes, their formats and every preset with its number.\n"
           "\n"
           "Probe options:\n"
           "  --json          one JSON object per FILE and line instead of text (see below).\n"
           "\n"
           "Convert options:\n"
           "  --class CLASS   Video, Device or Audio; optional, the format names it.\n"
           "  --format NAME   a format of the catalogue, in any case:\n" +
           FormatNamesText() +
           "  --preset N      the preset's number in 'vantorix-cli formats'; by default the format's\n"
           "                  default preset.\n"
           "  --join          join every input into one output.\n"
           "  --out DIR       the output folder. It must be writable; a missing one is made when the\n"
           "                  first output is written, and taken away again if nothing is left in it.\n"
           "  --json          progress and results as JSON lines on standard output (see below).\n"
           "  --              ends the options; later arguments are files.\n"
           "\n"
           "Download options:\n"
           "  --out DIR             the output folder; created when missing; by default the current\n"
           "                        folder.\n"
           "  --prefer ITAGS        the streams to try, comma-separated, in that order (for example\n"
           "                        22,18,35), of the itags " + QualityItagsText() + ";\n"
           "                        by default " + DefaultOrderItagsText() + ".\n"
           "  --default-quality     take the default stream only (itag 5, saved as .flv).\n"
           "  --service-host HOST   the video service's host, with an optional :PORT; by default\n"
           "                        " + DefaultVideoServiceHost + ". Every LINK must name it.\n"
           "  --resolver KIND       how links are resolved: 'extractor' runs the link extractor\n"
           "                        (yt-dlp), 'page' reads the service's documented pages, 'auto'\n"
           "                        (the default) takes the extractor when one is found and the host\n"
           "                        is the service's own.\n"
           "  --extractor PATH      the link extractor to run; by default yt-dlp found on PATH.\n"
           "  --                    ends the options; later arguments are links.\n"
           "\n"
           "Progress goes to standard error (one updating line on a terminal), one result line per\n"
           "task or link and a summary to standard output, and engine errors to standard error.\n"
           "Ctrl+C stops the conversion: the output being written is finished as a valid, shorter\n"
           "file. It stops a download too: the video being downloaded is not kept.\n"
           "The program reads no edition file and writes no settings.\n"
           "\n"
           "JSON output (--json): standard output holds only JSON objects, one per line; messages\n"
           "stay on standard error. Times are in seconds, null when not known.\n"
           "  probe: per FILE {\"file\", \"ok\", and either \"error\" or \"duration\", \"bit_rate\"\n"
           "    (bit/s), \"size\" (bytes), \"title\", \"streams\" {\"video\", \"audio\", \"subtitle\"},\n"
           "    \"video\" {\"codec\", \"codec_long_name\", \"width\", \"height\", \"frame_rate\",\n"
           "    \"aspect\", \"bit_rate\"} and \"audio\" {\"codec\", \"codec_long_name\", \"channels\",\n"
           "    \"sample_rate\", \"bit_rate\"}, each null when the file has no such stream}.\n"
           "  convert: {\"event\":\"progress\", \"task\", \"tasks\", \"input\", \"time\", \"duration\",\n"
           "    \"percent\", \"total_percent\", \"elapsed\", \"left\"} about twice a second;\n"
           "    {\"event\":\"result\", \"task\" (from 1; null for a file that could not be queued),\n"
           "    \"status\" (\"ok\", \"failed\" or \"stopped\"), \"inputs\", \"output\", \"error\",\n"
           "    \"failed_input\", \"shortened\"} once per task and per file that could not be queued;\n"
           "    last {\"event\":\"summary\", \"converted\", \"failed\", \"stopped\", \"elapsed\",\n"
           "    \"exit_code\"}.\n"
           "\n"
           "Exit codes:\n"
           "  0    everything succeeded\n"
           "  1    a task, a file or a video failed, nothing could be converted, or the download\n"
           "       folder cannot be made or written\n"
           "  2    wrong command line, or a conversion output folder that cannot be made or written\n"
           "  130  interrupted by Ctrl+C (SIGINT); 143 for SIGTERM";
}

std::string CliVersionText()
{
    // Puts the program's version next to the version string the FFmpeg library reports.
    return std::string("vantorix-cli ") + VX_VERSION + " (FFmpeg " + av_version_info() + ")";
}

std::string CliFormatsText()
{
    // Lists each class, then its formats indented by two, then each preset by number, with "*"
    // marking the default.
    std::string text;
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
    {
        text += std::string(ClassNames[formatClass]) + "\n";
        for (const TFormatInfo& format : ClassFormats(static_cast<uint8_t>(formatClass)))
        {
            text += "  " + std::string(format.Name) + " (" + format.Extension + ")\n";
            for (size_t preset = 0; preset < format.Captions.size(); ++preset)
            {
                const bool isDefault = static_cast<int32_t>(preset) == format.DefaultPreset;
                // Presets 0 to 9 get one more space, so one- and two-digit numbers line up on the
                // right.
                text += (preset < 10 ? "     " : "    ") + std::to_string(preset) + (isDefault ? " * " : "   ") +
                        format.Captions[preset] + "\n";
            }
        }
    }
    // The legend ends the text without a newline.
    text += "(* the default preset)";
    return text;
}
