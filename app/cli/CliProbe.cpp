#include "CliProbe.h"

#include "CliArgs.h"
#include "InputFileProbe.h"
#include "TerminalProgress.h"

#include <array>
#include <string_view>

namespace
{
// The hidden columns with the names the input list gives them.
struct THiddenColumn
{
    TInputColumn Column;
    std::string_view Name;
};
constexpr std::array<THiddenColumn, 12> HiddenColumns = {{
    {icFileFullName, "FileFullName"},
    {icFileSize, "FileSize"},
    {icVideoEncoder, "VideoEncoder"},
    {icAudioChannels, "AudioChannels"},
    {icAudioSampleRate, "AudioSampleRate"},
    {icAudioBitrate, "AudioBitrate"},
    {icAudioEncoder, "AudioEncoder"},
    {icFrameRate, "FrameRate"},
    {icRealDuration, "RealDuration"},
    {icWidth, "Width"},
    {icHeight, "Height"},
    {icAspectRatio, "AspectRatio"},
}};
constexpr size_t NameWidth = 16;

void PrintInfo(const TInputFileInfo& info, TTerminal& terminal)
{
    terminal.Out(info.FileName);
    for (const TInputColumn column : {icDuration, icBitrate, icDimension})
        terminal.Out("  " + info.Cells[column]);
    for (const THiddenColumn& hidden : HiddenColumns)
    {
        std::string name(hidden.Name);
        name.resize(NameWidth, ' ');
        terminal.Out("    " + name + info.Cells[hidden.Column]);
    }
}
} // namespace

int RunProbe(const std::vector<std::string>& files, TTerminal& terminal)
{
    TFFDecoder decoder;
    int result = ceSuccess;
    for (const std::string& file : files)
    {
        const TInputFileInfo info = ProbeInputFile(decoder, FullPath(file));
        if (info.Loaded)
            PrintInfo(info, terminal);
        else
        {
            terminal.Err("vantorix-cli: " + info.FileName + ": File load error: " + info.Error);
            result = ceFailed;
        }
    }
    return result;
}
