#pragma once
// Turns the user's output choice (class, format, preset, folder) into the TOutputOptions record
// the encoder takes with SetOutputFile: per file (named after the input) or joined (one
// "Output_Merge" output for all inputs). The recipes themselves are in PresetRecipes.
//
// Threads: main thread (the overloads that read TGlobalVars or the probe); the functions taking
// a TOutputChoice touch nothing shared apart from the output folder, so any thread may call them.

#include "FFOptionRecords.h"
#include "globals.h"

#include <cstdint>
#include <set>
#include <string>

class TFFDecoder;

inline constexpr const char* JoinedOutputName = "Output_Merge";

// One output choice. Class and format are the raw bytes of the settings; values outside the
// catalogue are allowed and simply yield less.
struct TOutputChoice
{
    uint8_t FormatClass = fcVideo;
    uint8_t Format = 0;
    int32_t Preset = -1;
    std::string OutputDir;
};

// The current class, that class's current format, its preset index and the output folder.
TOutputChoice CurrentOutputChoice(const TGlobalVars& vars);

// Extension with its dot; empty for a class or format outside the catalogue.
std::string OutputExtension(uint8_t formatClass, int32_t formatIndex);
std::string OutputExtension(const TGlobalVars& vars);

// Whether the choice takes its audio bit rate from the input's first audio stream.
bool NeedsInputAudioBitrate(const TOutputChoice& choice);

// A reset record with only what the class, format and preset set: the class's video switch, the
// format-wide values, then the preset's row. No file name. An input audio bit rate, where the
// preset wants one, is not filled in.
TOutputOptions PresetOutputOptions(uint8_t formatClass, int32_t formatIndex, int32_t presetIndex);

// Output names already handed out in one batch. Two inputs with the same name part (a.avi and
// a.wmv to MP4) would otherwise both be written to a.mp4, the second overwriting the first.
using TReservedOutputs = std::set<std::string>;

// Per-file build. `inputFile` is the input's path; its file-name part, with the extension
// replaced, made unique among the files in the output folder (and among `reserved` when given,
// which then receives the chosen path) names the output. `probedAudioBitrate` is the bit rate of
// the input's first audio stream (-1 when it has none); only a preset that asks for it uses it.
TOutputOptions BuildOutputOptions(const TOutputChoice& choice, const std::string& inputFile,
                                  int32_t probedAudioBitrate, TReservedOutputs* reserved = nullptr);

// The same for the file loaded in `probe`, with the choice in the settings. Reads the probe's
// audio stream only when the preset needs it, so other presets log nothing for silent inputs.
TOutputOptions BuildOutputOptions(TFFDecoder& probe, const TGlobalVars& vars,
                                  TReservedOutputs* reserved = nullptr);
TOutputOptions BuildOutputOptions(TFFDecoder& probe, const TOutputChoice& choice,
                                  TReservedOutputs* reserved = nullptr);

struct TJoinedOutput
{
    TOutputOptions Options; // FileName and FileExt stay empty; JoinInputs is set
    std::string Path;       // folder + unique "Output_Merge" + extension, for SetOutputFile
};

// Joined build: one record for the task that joins every input. An input audio bit rate is never
// used (there is no single input to take it from).
TJoinedOutput BuildJoinedOutput(const TOutputChoice& choice);
