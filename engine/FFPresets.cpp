/*
 * Provides the compiled-in preset table and reads preset texts into option lines.
 * FindBuiltinPreset returns a pointer into the static table, which lives as long as the program.
 * ReadPresetFile and PresetLines together turn a file into lines that a caller applies one by one.
 */
#include "FFPresets.h"

#include "FFText.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::vector<TBuiltinPreset> kPresets = {
#include "FFPresetsData.inc"
};

// 1 MiB.
constexpr std::uintmax_t kMaxPresetFileSize = 1 << 20;

} // namespace

const std::vector<TBuiltinPreset>& BuiltinPresets()
{
    return kPresets;
}

const TBuiltinPreset* FindBuiltinPreset(const std::string& name)
{
    // The scan is linear, and the first case-insensitive match wins.
    for (const TBuiltinPreset& preset : kPresets)
        if (SameTextAscii(preset.Name, name))
            return &preset;
    return nullptr;
}

std::optional<std::string> ReadPresetFile(const std::string& path)
{
    // Only a regular file of sensible size: a folder or a device is no preset.
    std::error_code error;
    // An error from either filesystem call makes the path count as no preset.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > kMaxPresetFileSize ||
        error)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Only a read error fails here; an empty file gives an empty text.
    if (in.bad())
        return std::nullopt;
    return text.str();
}

std::vector<std::string> PresetLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& raw : SplitLines(NormalizeLineBreaks(TrimText(text))))
    {
        std::string line = TrimText(raw);
        if (line.empty() || line[0] == '#')
            continue;
        lines.push_back(std::move(line));
    }
    return lines;
}
