#pragma once
// Translation of the option vocabulary of the older FFmpeg generation (the one the presets and
// option texts are written in) into the names and values of the FFmpeg libraries in use.
// The rules are data: one row per legacy name, one row per legacy flag token.
//
// Threads: constant tables and pure functions, any thread.

#include <string>
#include <vector>

struct TTranslatedOption
{
    std::string Name;
    std::string Value;
    bool VideoOnly = false; // the old option was a video option only (the modern one is shared)
    // Half of a "first:second" pair option (0 or 1), merged with the other half already stored;
    // -1 for a whole value.
    int PairSlot = -1;
    std::string PairDefault; // the pair's value while neither half is set
};

struct TLegacyTranslation
{
    std::vector<TTranslatedOption> Options; // in order; empty with NoEquivalent
    bool NoEquivalent = false;              // accepted, but nothing in this FFmpeg means it
};

// The modern options for one option line. A name the table does not know comes back unchanged.
TLegacyTranslation TranslateLegacyOption(const std::string& name, const std::string& value);

// The libx264 settings of the old generation for everything an option text may leave unset
// (its encoder wrapper copied every generic codec field into x264). Name/value pairs for the
// generic codec context or for libx264's private options. Each uses the name the option texts
// use ("wpredp", not "weightp"), so a text's own value replaces it rather than competing with it.
struct TLegacyDefault
{
    const char* Name;
    const char* Value;
};
const std::vector<TLegacyDefault>& LegacyX264Defaults();
