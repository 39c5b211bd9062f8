/*
 * Builds the encoder's option record from an output choice. PresetOutputOptions layers the recipe
 * values: first the class's video switch, then the format's Common values, then EveryRow and the
 * row itself, but only when the preset index names a row. The per-file build adds the extension,
 * an output name taken from the input and made unique on disk (and, in a batch, against names
 * already handed out), and the probed audio bit rate when the row asks for it. The probe overloads
 * read the audio stream only in that case and then hand off to the choice-based build.
 */
#include "OutputOptionBuilder.h"

#include "FFDecode.h"
#include "PresetCatalogue.h"
#include "PresetRecipes.h"
#include "UtilFuncs.h"

namespace
{

// Null for a negative index (a choice's default of -1 means no preset) or for one past the
// recipe's rows, so callers skip the row's values.
const TPresetValues* PresetRow(const TFormatRecipe& recipe, int32_t presetIndex)
{
    if (presetIndex < 0 || static_cast<size_t>(presetIndex) >= recipe.Rows.size())
        return nullptr;
    return &recipe.Rows[static_cast<size_t>(presetIndex)];
}

// The input's name part with the output extension in place of its own.
std::string OutputNameFor(const std::string& inputFile, const std::string& ext)
{
    // For "C:\in\clip.avi" and ".mp4", the name part without its extension, "clip", goes to
    // FitFileName with ".mp4".
    return FitFileName(RemoveFileExt(ExtractFileName(inputFile)), ext);
}

// UniqueFileName only looks at the disk; with a batch, names handed out earlier count as taken.
std::string UniqueOutputName(const std::string& name, const std::string& folder,
                             const TReservedOutputs* reserved)
{
    // With no batch, or when this disk answer is not reserved either, it is returned as it is.
    const std::string onDisk = UniqueFileName(name, folder);
    // Free means no earlier output of the batch holds folder + candidate, and the disk check hands
    // the candidate back unchanged. It is only called once `reserved` is known to be set, because
    // the test below short-circuits.
    const auto isFree = [&](const std::string& candidate)
    { return !reserved->contains(folder + candidate) && UniqueFileName(candidate, folder) == candidate; };
    if (!reserved || isFree(onDisk))
        return onDisk;
    const std::string base = RemoveFileExt(name);
    const std::string ext = ExtractFileExt(name);
    // Counts up from 1 with no upper bound until a name is free. With a.mp4 reserved, it tries "a"
    // fitted with "(1).mp4", then with "(2).mp4".
    for (int n = 1;; ++n)
    {
        const std::string candidate = FitFileName(base, "(" + std::to_string(n) + ")" + ext);
        if (isFree(candidate))
            return candidate;
    }
}

} // namespace

// Preset stays -1 when the class's current format is not in the catalogue.
TOutputChoice CurrentOutputChoice(const TGlobalVars& vars)
{
    TOutputChoice choice;
    choice.FormatClass = vars.OutputFormatClass;
    choice.Format = CurrentFormatOfClass(vars, vars.OutputFormatClass);
    if (const TFormatInfo* format = FindFormat(choice.FormatClass, choice.Format))
        choice.Preset = vars.Presets[format->Slot];
    choice.OutputDir = vars.OutputFileDir;
    return choice;
}

std::string OutputExtension(uint8_t formatClass, int32_t formatIndex)
{
    const TFormatInfo* format = FindFormat(formatClass, formatIndex);
    return format ? format->Extension : std::string();
}

std::string OutputExtension(const TGlobalVars& vars)
{
    return OutputExtension(vars.OutputFormatClass, CurrentFormatOfClass(vars, vars.OutputFormatClass));
}

// False for a format outside the catalogue or a preset index outside its rows.
bool NeedsInputAudioBitrate(const TOutputChoice& choice)
{
    const TFormatInfo* format = FindFormat(choice.FormatClass, choice.Format);
    if (!format)
        return false;
    const TPresetValues* row = PresetRow(RecipeForSlot(format->Slot), choice.Preset);
    return row && row->AudioBitrateFromInput;
}

TOutputOptions PresetOutputOptions(uint8_t formatClass, int32_t formatIndex, int32_t presetIndex)
{
    TOutputOptions options;
    // Any other class keeps the record's default video switch.
    if (formatClass == fcVideo)
        options.DisableVideo = false;
    else if (formatClass == fcAudio)
        options.DisableVideo = true;
    const TFormatInfo* format = FindFormat(formatClass, formatIndex);
    if (!format)
        return options;
    const TFormatRecipe& recipe = RecipeForSlot(format->Slot);
    ApplyPresetValues(recipe.Common, options);
    // With no valid row, EveryRow is skipped as well, so only the Common values apply.
    if (const TPresetValues* row = PresetRow(recipe, presetIndex))
    {
        ApplyPresetValues(recipe.EveryRow, options);
        ApplyPresetValues(*row, options);
    }
    return options;
}

TOutputOptions BuildOutputOptions(const TOutputChoice& choice, const std::string& inputFile,
                                  int32_t probedAudioBitrate, TReservedOutputs* reserved)
{
    TOutputOptions options = PresetOutputOptions(choice.FormatClass, choice.Format, choice.Preset);
    options.FileExt = OutputExtension(choice.FormatClass, choice.Format);
    // Reserved entries are full paths (folder with its trailing separator plus the name), so they
    // compare the same way isFree builds them.
    const std::string folder = IncludeBackslash(choice.OutputDir);
    options.FileName = folder + UniqueOutputName(OutputNameFor(inputFile, options.FileExt), folder, reserved);
    // Recording the path makes a later input with the same name part get "(1)" and so on.
    if (reserved)
        reserved->insert(options.FileName);
    // Otherwise the preset's own bit rate stays. A -1 from a silent input is passed on as it is.
    if (NeedsInputAudioBitrate(choice))
        options.AudioBitrate = probedAudioBitrate;
    return options;
}

TOutputOptions BuildOutputOptions(TFFDecoder& probe, const TGlobalVars& vars, TReservedOutputs* reserved)
{
    return BuildOutputOptions(probe, CurrentOutputChoice(vars), reserved);
}

TOutputOptions BuildOutputOptions(TFFDecoder& probe, const TOutputChoice& choice, TReservedOutputs* reserved)
{
    // Stays -1 when the preset does not need it or the stream query fails.
    int32_t audioBitrate = -1;
    if (NeedsInputAudioBitrate(choice))
    {
        // Without an audio stream the probe logs "no audio stream." and the record stays at -1.
        TAudioStreamInfo audio;
        if (probe.GetAudioStreamInfo(-1, audio))
            audioBitrate = audio.BitRate;
    }
    return BuildOutputOptions(choice, probe.FileName(), audioBitrate, reserved);
}

TJoinedOutput BuildJoinedOutput(const TOutputChoice& choice)
{
    TJoinedOutput joined;
    joined.Options = PresetOutputOptions(choice.FormatClass, choice.Format, choice.Preset);
    joined.Options.JoinInputs = true;
    const std::string folder = IncludeBackslash(choice.OutputDir);
    const std::string name = JoinedOutputName + OutputExtension(choice.FormatClass, choice.Format);
    // Unique against the disk only; the reserved set plays no part here.
    joined.Path = folder + UniqueFileName(name, folder);
    return joined;
}
