#pragma once
// The encoding recipe of every preset: which TOutputOptions fields a preset writes and with what.
// Values are kept exactly as the program always encoded them, odd ones included (a sample rate of
// 44000, a size of 276x144, bit rates that differ from the captions); the engine decides what to
// do with a value its encoders refuse.
//
// Threads: constant data, readable from any thread.

#include "globals.h"

#include <cstdint>
#include <span>

struct TOutputOptions;

// Fields a recipe may set. Null texts and -1 numbers (0 for the target) are "not set" and leave
// the record's field as it is.
struct TPresetValues
{
    const char* FormatName = nullptr;
    const char* VideoCodec = nullptr;
    const char* VideoPreset = nullptr;
    const char* VideoTag = nullptr;
    const char* FrameSize = nullptr;
    const char* FrameRate = nullptr;
    const char* AspectRatio = nullptr;
    int32_t VideoBitrate = -1;
    int32_t VideoMaxRate = -1;
    int32_t VideoMinRate = -1;
    int32_t VideoBufSize = -1;
    int32_t TargetType = 0;
    int32_t TargetNorm = 0;
    const char* AudioCodec = nullptr;
    int32_t AudioSampleRate = -1;
    int32_t AudioChannels = -1;
    int32_t AudioBitrate = -1;
    bool AudioBitrateFromInput = false; // the input's first audio stream decides (per-file builds only)
    const char* ExtraOptions = nullptr;
};

struct TFormatRecipe
{
    TPresetValues Common = {};   // written for every preset index, also one that matches no row
    TPresetValues EveryRow = {}; // written together with each row, never for an unmatched index
    std::span<const TPresetValues> Rows = {};
};

// 18 lines, each ended by CR LF.
extern const char X264StandardOptions[];
// 23 lines separated by CR LF, none after the last.
extern const char X264PspOptions[];

const TFormatRecipe& RecipeForSlot(TPresetSlot slot);

// Writes the set values of `values` into the record.
void ApplyPresetValues(const TPresetValues& values, TOutputOptions& options);
