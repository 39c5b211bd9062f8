// vx_service_double: the double of the video service as a program of its own, for shell tests
// and benchmarks that run vantorix-cli against it.
//
//   vx_service_double [--port-file F] [--default-stream] [--bytes-per-second N]
//                     [--video ID TITLE FILE]... [--stream ID TITLE ITAG FILE]...
//                     [--size-stream ID TITLE BYTES]...
//
// Each video offers its body as itag 18 and, with --default-stream, as itag 5 too. It prints the
// watch link of every video, writes the port to F once it listens, and serves until SIGINT or
// SIGTERM, then exits 0.

#include "VideoServiceDouble.h"

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int UsageExit = 2;

struct TDoubleArguments
{
    std::string PortFile;
    bool DefaultStream = false;
    int64_t BytesPerSecond = 0;
    std::vector<TServiceVideo> Videos; // one itag-18 stream each, filled from the arguments
};

std::optional<int64_t> ParseCount(const std::string& text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TServiceVideo VideoWithStream(const std::string& id, const std::string& title, TServiceStream stream)
{
    TServiceVideo video;
    video.Id = id;
    video.Title = title;
    stream.Itag = 18;
    video.Streams.push_back(std::move(stream));
    return video;
}

// An error text, or empty when `arguments` is filled.
std::string ParseArguments(int argc, char** argv, TDoubleArguments& arguments)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& name = args[i];
        const auto values = [&](size_t count) { return i + count < args.size(); };
        if (name == "--default-stream")
            arguments.DefaultStream = true;
        else if (name == "--port-file" && values(1))
            arguments.PortFile = args[++i];
        else if (name == "--bytes-per-second" && values(1))
        {
            const std::optional<int64_t> rate = ParseCount(args[++i]);
            if (!rate)
                return "--bytes-per-second needs a count of bytes, not '" + args[i] + "'";
            arguments.BytesPerSecond = *rate;
        }
        else if (name == "--video" && values(3))
        {
            const std::optional<std::string> data = ReadWholeFile(args[i + 3]);
            if (!data)
                return "cannot read '" + args[i + 3] + "'";
            TServiceStream stream;
            stream.Data = *data;
            arguments.Videos.push_back(VideoWithStream(args[i + 1], args[i + 2], std::move(stream)));
            i += 3;
        }
        else if (name == "--stream" && values(4))
        {
            // A stream of any itag; streams of the same ID make one video (a separate video and
            // audio stream, for example).
            const std::optional<int64_t> itag = ParseCount(args[i + 3]);
            const std::optional<std::string> data = ReadWholeFile(args[i + 4]);
            if (!itag || !data)
                return "--stream needs ID TITLE ITAG FILE, not '" + args[i + 3] + " " + args[i + 4] + "'";
            TServiceStream stream;
            stream.Itag = static_cast<int>(*itag);
            stream.Data = *data;
            if (!arguments.Videos.empty() && arguments.Videos.back().Id == args[i + 1])
                arguments.Videos.back().Streams.push_back(std::move(stream));
            else
            {
                arguments.Videos.push_back(VideoWithStream(args[i + 1], args[i + 2], std::move(stream)));
                arguments.Videos.back().Streams.back().Itag = static_cast<int>(*itag);
            }
            i += 4;
        }
        else if (name == "--size-stream" && values(3))
        {
            const std::optional<int64_t> size = ParseCount(args[i + 3]);
            if (!size)
                return "--size-stream needs a count of bytes, not '" + args[i + 3] + "'";
            TServiceStream stream;
            stream.Size = *size;
            arguments.Videos.push_back(VideoWithStream(args[i + 1], args[i + 2], std::move(stream)));
            i += 3;
        }
        else
            return "unknown option or missing values: '" + name + "'";
    }
    if (arguments.Videos.empty())
        return "no video given (--video ID TITLE FILE or --size-stream ID TITLE BYTES)";
    return {};
}

// Written under a temporary name first, so a reader polling for the file never sees half of it.
bool WritePortFile(const std::string& path, const std::string& port)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        if (!(file << port << '\n'))
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

int Serve(TDoubleArguments& arguments, const sigset_t& stopSignals)
{
    TVideoServiceDouble service;
    for (TServiceVideo& video : arguments.Videos)
    {
        for (TServiceStream& stream : video.Streams)
            stream.BytesPerSecond = arguments.BytesPerSecond;
        if (arguments.DefaultStream)
        {
            video.Streams.push_back(video.Streams.front());
            video.Streams.back().Itag = 5;
        }
        std::printf("%s\n", service.WatchLink(video.Id).c_str());
        service.AddVideo(std::move(video));
    }
    std::fflush(stdout);
    const std::string host = service.Host();
    if (!arguments.PortFile.empty() && !WritePortFile(arguments.PortFile, host.substr(host.rfind(':') + 1)))
    {
        std::fprintf(stderr, "vx_service_double: cannot write '%s'\n", arguments.PortFile.c_str());
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    TDoubleArguments arguments;
    if (const std::string error = ParseArguments(argc, argv, arguments); !error.empty())
    {
        std::fprintf(stderr, "vx_service_double: %s\n", error.c_str());
        return UsageExit;
    }
    // Blocked before the server starts its threads, which inherit the mask: only sigwait
    // receives the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try
    {
        return Serve(arguments, stopSignals);
    }
    catch (const std::exception& error) // no loopback port to listen on
    {
        std::fprintf(stderr, "vx_service_double: %s\n", error.what());
        return 1;
    }
}
