/*
 * Builds media files for tests on demand with the ffmpeg command line, and makes damaged copies of
 * them. Generate turns a TMediaSpec into arguments for synthetic lavfi video and sine-tone audio,
 * writes to a .part name, then renames it. It reuses any file already under that name in one
 * temporary folder shared by the whole process. The named makers each fill in a spec for one
 * fixture. The copy helpers read a file whole, change bytes in memory and write the result into
 * the same folder. Failing to read, write or run ffmpeg throws std::runtime_error.
 */
#include "MediaFixtures.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace MediaFixtures
{
namespace
{
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Reads the whole file into memory; throws if it cannot be opened.
std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name is relative to the fixture folder. A failed open also leaves the stream failed, so it
// throws too.
std::string WriteAll(const std::string& name, const char* data, size_t size)
{
    const std::string path = FixtureFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

// The muxer for a file name's extension; "-f" is needed because the real name ends in ".part".
std::string MuxerFor(const std::string& path)
{
    // Only extensions whose muxer name differs are listed. Any other extension is used as the
    // muxer name, e.g. "clip.avi" gives "avi".
    static const std::pair<const char*, const char*> muxers[] = {
        {"mkv", "matroska"}, {"mpg", "mpeg"}, {"m4a", "ipod"}, {"ts", "mpegts"}, {"m1v", "mpeg1video"}};
    const std::string ext = std::filesystem::path(path).extension().string().substr(1);
    for (const auto& [extension, muxer] : muxers)
        if (ext == extension)
            return muxer;
    return ext;
}

// Merges stderr into stdout so the exception carries ffmpeg's own message. A run over 120 s, a
// crash or a nonzero exit all throw.
std::string RunFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + arguments.join(u' ').toStdString() + "\n" +
                                 process.readAll().toStdString());
    return process.readAll().toStdString();
}
} // namespace

// Adds no default arguments; returns ffmpeg's merged output and throws like Generate on failure.
std::string FfmpegOutput(const std::vector<std::string>& arguments)
{
    QStringList args;
    for (const std::string& argument : arguments)
        args << Q(argument);
    return RunFfmpeg(args);
}

const std::string& FixtureFolder()
{
    // A function-local static: created on first call, shared by every fixture in the process and
    // removed by QTemporaryDir at exit. The cached path ends in '/' so names can be appended.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vx-media-XXXXXX"));
    static const std::string path = folder.path().toStdString() + "/";
    return path;
}

std::string Generate(const TMediaSpec& desc)
{
    const std::string path = FixtureFolder() + desc.Name;
    // Reuse depends on the name alone: an existing file is returned without checking its spec, so
    // different specs need different names.
    if (Exists(path))
        return path;
    const QString duration = QString::number(desc.DurationSec);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-nostdin"), QStringLiteral("-y")};
    // Width 0 means no video input. Options are joined with '=' when the source has none yet,
    // otherwise ':'; "src" becomes "src=size=...", while "src=a=1" becomes "src=a=1:size=...".
    if (desc.Width > 0)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("%1%2size=%3x%4:rate=%5:duration=%6")
                    .arg(Q(desc.VideoSource))
                    .arg(desc.VideoSource.find('=') == std::string::npos ? QStringLiteral("=") : QStringLiteral(":"))
                    .arg(desc.Width)
                    .arg(desc.Height)
                    .arg(desc.FrameRate)
                    .arg(duration);
    // A sample rate of 0 means no audio; otherwise a 440 Hz tone of the same duration.
    if (desc.SampleRate > 0)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(desc.SampleRate).arg(duration);
    if (desc.Width > 0)
    {
        // The sources round odd sizes down; scaling keeps the size asked for.
        args << QStringLiteral("-vf") << QStringLiteral("scale=%1:%2").arg(desc.Width).arg(desc.Height);
        args << QStringLiteral("-c:v") << Q(desc.VideoCodec);
        if (!desc.PixelFormat.empty())
            args << QStringLiteral("-pix_fmt") << Q(desc.PixelFormat);
    }
    if (desc.SampleRate > 0)
        args << QStringLiteral("-c:a") << Q(desc.AudioCodec) << QStringLiteral("-ac") << QString::number(desc.Channels);
    // Extras go after the codec options and before the output, so ffmpeg treats them as output
    // options.
    for (const std::string& extra : desc.ExtraArgs)
        args << Q(extra);
    // Written under a temporary name first, so an interrupted run never leaves a half file to reuse.
    const std::string partial = path + ".part";
    // An explicit Format takes precedence. Otherwise the muxer is derived from the final name,
    // since the .part extension would mislead ffmpeg.
    args << QStringLiteral("-f") << Q(desc.Format.empty() ? MuxerFor(path) : desc.Format) << Q(partial);
    RunFfmpeg(args);
    // The rename happens only after ffmpeg succeeds, because RunFfmpeg throws first otherwise.
    std::filesystem::rename(partial, path);
    return path;
}

std::string AviMpeg4Mp2()
{
    TMediaSpec desc;
    // Every other field keeps TMediaSpec's defaults.
    desc.Name = "clip.avi";
    return Generate(desc);
}

std::string Mp4H264Aac()
{
    TMediaSpec desc;
    desc.Name = "wide.mp4";
    desc.DurationSec = 2.0;
    desc.Width = 854;
    desc.Height = 480;
    desc.VideoCodec = "libx264";
    desc.SampleRate = 48000;
    desc.Channels = 1;
    desc.AudioCodec = "aac";
    desc.ExtraArgs = {"-metadata", "title=Wide Clip", "-metadata", "artist=Vantorix Tests"};
    return Generate(desc);
}

std::string MkvOddSize()
{
    TMediaSpec desc;
    desc.Name = "odd.mkv";
    // The odd size 641x361 relies on the scale filter in Generate to keep it.
    desc.Width = 641;
    desc.Height = 361;
    desc.FrameRate = 30;
    desc.AudioCodec = "libvorbis";
    return Generate(desc);
}

std::string AudioOnlyMp3()
{
    TMediaSpec desc;
    desc.Name = "tone.mp3";
    desc.DurationSec = 2.0;
    // Width 0 leaves out the video input, giving audio only.
    desc.Width = 0;
    desc.AudioCodec = "libmp3lame";
    return Generate(desc);
}

std::string VideoOnlyMpeg()
{
    TMediaSpec desc;
    desc.Name = "video.mpg";
    desc.Width = 320;
    desc.Height = 240;
    desc.VideoCodec = "mpeg1video";
    // Sample rate 0 leaves out the audio input, giving video only.
    desc.SampleRate = 0;
    return Generate(desc);
}

std::string RawH264NoDuration()
{
    TMediaSpec desc;
    // The extension "h264" is not in the muxer table, so it is passed to ffmpeg as the format
    // name.
    desc.Name = "raw.h264";
    desc.VideoCodec = "libx264";
    desc.SampleRate = 0;
    return Generate(desc);
}

std::string ZeroByteFile(const std::string& name)
{
    return WriteAll(name, "", 0);
}

std::string TextFile(const std::string& name, const std::string& text)
{
    return WriteAll(name, text.data(), text.size());
}

std::string TruncatedCopy(const std::string& source, const std::string& name, int64_t keepBytes)
{
    std::vector<char> data = ReadAll(source);
    // A negative keepBytes keeps nothing; a count beyond the file keeps all of it.
    data.resize(std::min<size_t>(data.size(), static_cast<size_t>(std::max<int64_t>(keepBytes, 0))));
    return WriteAll(name, data.data(), data.size());
}

std::string BitFlippedCopy(const std::string& source, const std::string& name, int64_t skipBytes, int64_t stride)
{
    std::vector<char> data = ReadAll(source);
    // Inverts every stride-th byte from skipBytes on, with a stride below 1 treated as 1. Skip 4,
    // stride 3 on 10 bytes flips bytes 4 and 7.
    for (size_t i = static_cast<size_t>(std::max<int64_t>(skipBytes, 0)); i < data.size();
         i += static_cast<size_t>(std::max<int64_t>(stride, 1)))
        data[i] = static_cast<char>(~data[i]);
    return WriteAll(name, data.data(), data.size());
}

std::string ScrambledCopy(const std::string& source, const std::string& name, uint32_t seed, int count)
{
    std::vector<char> data = ReadAll(source);
    // A fixed seed gives the same damage on every run. Positions may repeat, and an empty file is
    // copied unchanged.
    std::mt19937 random(seed);
    for (int i = 0; i < count && !data.empty(); ++i)
        data[random() % data.size()] = static_cast<char>(random() & 0xFF);
    return WriteAll(name, data.data(), data.size());
}

std::string ZeroedCopy(const std::string& source, const std::string& name, int64_t offset, int64_t count)
{
    std::vector<char> data = ReadAll(source);
    // The range is clipped to the file: offset 8 with count 100 on 20 bytes zeroes 8 to 19; an
    // offset past the end zeroes nothing.
    const size_t begin = std::min<size_t>(data.size(), static_cast<size_t>(std::max<int64_t>(offset, 0)));
    const size_t end = std::min<size_t>(data.size(), begin + static_cast<size_t>(std::max<int64_t>(count, 0)));
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(begin), data.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    return WriteAll(name, data.data(), data.size());
}

int64_t FindBytes(const std::string& path, const std::string& bytes, int occurrence)
{
    const std::vector<char> data = ReadAll(path);
    auto at = data.begin();
    // Occurrences count from 0. Each search resumes one byte after the last match, so overlapping
    // matches count: "aa" in "aaa" is found at 0, then 1.
    for (int found = 0;; ++found)
    {
        at = std::search(at, data.end(), bytes.begin(), bytes.end());
        if (at == data.end())
            return -1;
        if (found == occurrence)
            return at - data.begin();
        ++at;
    }
}

int64_t FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Returns -1 instead of throwing when the size cannot be read.
    return error ? -1 : static_cast<int64_t>(size);
}
} // namespace MediaFixtures
