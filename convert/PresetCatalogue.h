#pragma once
// The fixed catalogue of output choices: three format classes, their formats and each format's
// ordered preset captions. A choice is identified by small integers (class, format index within
// the class, preset index within the format, -1 for none); those are what the settings keep.
//
// Threads: constant data, readable from any thread.

#include "globals.h"

#include <cstdint>
#include <span>
#include <string>

struct TFormatInfo
{
    TFormatClass Class;
    int32_t Index;                         // position within its class
    const char* Name;                      // "AVI", "iPod", ...
    std::span<const char* const> Captions; // preset captions; a preset's index is its position
    int32_t DefaultPreset;                 // the preset of a first run
    const char* SettingsKey;               // "OutputAVIPreset", ...
    const char* Extension;                 // output extension with its dot
    const char* EditionSwitch;             // edition key that shows the format's button
    TPresetSlot Slot;                      // where TGlobalVars keeps its preset index
    const char* ButtonName;                // object name of the format button
    const char* ListName;                  // object name of the preset list
};

inline constexpr int32_t FormatClassCount = 3;

// Every format, class by class, in the order of the output page.
std::span<const TFormatInfo> AllFormats();
// Formats of one class; empty for a class value other than 0, 1, 2.
std::span<const TFormatInfo> ClassFormats(uint8_t formatClass);
// Null when the class or the index is outside the catalogue.
const TFormatInfo* FindFormat(uint8_t formatClass, int32_t formatIndex);

int32_t FormatCount(uint8_t formatClass);
// 0 for a format outside the catalogue.
int32_t PresetCount(uint8_t formatClass, int32_t formatIndex);
// Empty when the preset is outside its format's list.
std::string PresetCaption(uint8_t formatClass, int32_t formatIndex, int32_t presetIndex);

// The class's current format in the settings; 0 for a class outside the catalogue.
uint8_t CurrentFormatOfClass(const TGlobalVars& vars, uint8_t formatClass);
