#pragma once
// The built-in preset table (the libx264 preset files, compiled in) and preset-file reading.
//
// Threads: the table is constant; every function may be called from any thread.

#include <optional>
#include <string>
#include <vector>

struct TBuiltinPreset
{
    const char* Name;
    const char* Text; // lines of key "=" value, each ended by a line feed
};

// All built-in presets, in name order.
const std::vector<TBuiltinPreset>& BuiltinPresets();

// Case-insensitive lookup by name.
const TBuiltinPreset* FindBuiltinPreset(const std::string& name);

// The whole content of a preset file; nothing when it is not a readable regular file of at most 1 MiB.
std::optional<std::string> ReadPresetFile(const std::string& path);

// The lines of a preset text that carry options: the text is trimmed, line breaks become line
// feeds, every line is trimmed, and empty lines and lines starting with "#" are left out.
std::vector<std::string> PresetLines(const std::string& text);
