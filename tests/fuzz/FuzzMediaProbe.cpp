// The input list's probe on a damaged file: open, describe, seek to the middle and take the
// thumbnail, as adding the file does. The file goes through the file system, as the probe reads
// it; the first byte picks the extension, so format guessing by name is exercised as well.

#include "FFLoad.h"
#include "FuzzSupport.h"
#include "InputFileProbe.h"

extern "C" {
#include <libavutil/log.h>
}

#include <array>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr std::array<const char*, 16> Extensions = {".avi", ".mp4", ".mkv", ".flv", ".mpg", ".ts",  ".ogg", ".webm",
                                                    ".mov", ".wmv", ".mp3", ".wav", ".flac", ".aac", ".m4a", ".dat"};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetInstallLogger(false); // no main thread to deliver engine log lines to
    if (!LoadLibraries("lib")) {
        std::fprintf(stderr, "%s\n", LastLoadError().c_str());
        std::exit(1);
    }
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string name = std::string("probe") + Extensions[data[0] % Extensions.size()];
    const std::string path = WriteScratchFile(name, data + 1, size - 1);
    TFFDecoder decoder;
    const TInputFileInfo info = ProbeInputFile(decoder, path);
    const TBitmap& thumbnail = info.Thumbnail;
    if (!thumbnail.Pixels.empty())
        FuzzCheck(thumbnail.Width > 0 && thumbnail.Height > 0
                      && thumbnail.Pixels.size() >= size_t(thumbnail.Stride) * size_t(thumbnail.Height),
                  "a thumbnail whose size does not match its pixels");
    std::remove(path.c_str());
    return 0;
}
