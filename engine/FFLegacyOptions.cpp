/*
 * Translates old encoder option names and values into modern ones by looking them up in fixed
 * tables. TranslateLegacyOption finds the name in kLegacyRows and dispatches on its TRule; unknown
 * names pass through unchanged as a single option. Each result is a TLegacyTranslation whose
 * options may carry markers (VideoOnly, PairSlot with PairDefault) or, when nothing survives,
 * NoEquivalent. The generic flags options are split into tokens: tokens listed in kFlagTokenRows
 * leave the flag text and become options of their own, and the rest stay in the flag text.
 * LegacyX264Defaults exposes a fixed list of option defaults built from kX264Defaults.
 */
#include "FFLegacyOptions.h"

#include "FFText.h"

#include <cctype>
#include <iterator>

namespace {

// Selects how TranslateLegacyOption treats a row's value; its switch has a case for every rule.
enum class TRule
{
    Rename,     // same value under the modern name
    VideoOnly,  // same name and value, video streams only
    Pair,       // one half of a "first:second" option
    Partitions, // flag tokens -> x264 partition list
    MeMethod,   // old motion-estimation constants -> x264's
    FlagTokens, // split into modern flag text and separate switches (table below)
};

struct TLegacyRow
{
    // The legacy name, matched exactly and case-sensitively by FindRow.
    const char* Name;
    TRule Rule;
    const char* Modern;      // modern name (Rename, Pair)
    // -1 for every rule but Pair.
    int PairSlot;            // Pair: 0 first, 1 second
    // The whole "first:second" text of the pair, e.g. "0:0" for the deblock halves.
    const char* PairDefault; // Pair
};

// clang-format off
const TLegacyRow kLegacyRows[] = {
    {"b",              TRule::VideoOnly,  "b",               -1, ""},
    {"deblockalpha",   TRule::Pair,       "deblock",          0, "0:0"},
    {"deblockbeta",    TRule::Pair,       "deblock",          1, "0:0"},
    {"psy_rd",         TRule::Pair,       "psy-rd",           0, "1.0:0.0"},
    {"psy_trellis",    TRule::Pair,       "psy-rd",           1, "1.0:0.0"},
    {"cqp",            TRule::Rename,     "qp",              -1, ""},
    {"directpred",     TRule::Rename,     "direct-pred",     -1, ""},
    {"aq_mode",        TRule::Rename,     "aq-mode",         -1, ""},
    {"aq_strength",    TRule::Rename,     "aq-strength",     -1, ""},
    {"rc_lookahead",   TRule::Rename,     "rc-lookahead",    -1, ""},
    {"bframebias",     TRule::Rename,     "b-bias",          -1, ""},
    {"complexityblur", TRule::Rename,     "cplxblur",        -1, ""},
    {"nr",             TRule::Rename,     "noise_reduction", -1, ""},
    {"partitions",     TRule::Partitions, "partitions",      -1, ""},
    {"me_method",      TRule::MeMethod,   "me_method",       -1, ""},
    {"flags",          TRule::FlagTokens, "flags",           -1, ""},
    {"flags2",         TRule::FlagTokens, "flags2",          -1, ""},
};

// Flag tokens that left the generic "flags"/"flags2" options. Modern "" = no equivalent.
struct TFlagTokenRow
{
    // Which generic option the token belongs to; FindTokenRow needs option and token both to
    // match.
    const char* Option;
    const char* Token;
    const char* Modern;
    // Used when the token has '+' or no sign; OffValue only when it has '-'.
    const char* OnValue;
    const char* OffValue;
};

// Tokens sharing a Modern name each give a separate option of that name: flags "+qprd+cbp" gives
// mpv_flags "+qp_rd" and mpv_flags "+cbp_rd".
const TFlagTokenRow kFlagTokenRows[] = {
    {"flags",  "scan_offset",         "scan_offset",       "1",      "0"},
    {"flags",  "alt",                 "alternate_scan",    "1",      "0"},
    {"flags",  "part",                "data_partitioning", "1",      "0"},
    {"flags",  "umv",                 "umv",               "1",      "0"},
    {"flags",  "aiv",                 "aiv",               "1",      "0"},
    {"flags",  "obmc",                "obmc",              "1",      "0"},
    {"flags",  "qprd",                "mpv_flags",         "+qp_rd", "-qp_rd"},
    {"flags",  "cbp",                 "mpv_flags",         "+cbp_rd","-cbp_rd"},
    {"flags",  "mv0",                 "mpv_flags",         "+mv0",   "-mv0"},
    {"flags",  "naq",                 "mpv_flags",         "+naq",   "-naq"},
    {"flags2", "mixed_refs",          "mixed-refs",        "1",      "0"},
    {"flags2", "wpred",               "weightb",           "1",      "0"},
    {"flags2", "dct8x8",              "8x8dct",            "1",      "0"},
    {"flags2", "fastpskip",           "fast-pskip",        "1",      "0"},
    {"flags2", "mbtree",              "mbtree",            "1",      "0"},
    {"flags2", "bpyramid",            "b-pyramid",         "normal", "none"},
    {"flags2", "psy",                 "psy",               "1",      "0"},
    {"flags2", "aud",                 "aud",               "1",      "0"},
    {"flags2", "ssim",                "ssim",              "1",      "0"},
    {"flags2", "intra_refresh",       "intra-refresh",     "1",      "0"},
    {"flags2", "ivlc",                "intra_vlc",         "1",      "0"},
    {"flags2", "non_linear_q",        "non_linear_quant",  "1",      "0"},
    {"flags2", "drop_frame_timecode", "drop_frame_timecode","1",     "0"},
    {"flags2", "reservoir",           "reservoir",         "1",      "0"},
    {"flags2", "sgop",                "mpv_flags",         "+strict_gop", "-strict_gop"},
    {"flags2", "brdo",                "",                  "",       ""},
};

// Legacy partition tokens -> x264 partition names.
const std::pair<const char*, const char*> kPartitionRows[] = {
    {"parti4x4", "i4x4"}, {"parti8x8", "i8x8"}, {"partp4x4", "p4x4"}, {"partp8x8", "p8x8"}, {"partb8x8", "b8x8"},
};

// Old motion-estimation constants (names and numbers) -> x264's; anything else was hex.
const std::pair<const char*, const char*> kMeMethodRows[] = {
    {"dia", "dia"}, {"epzs", "dia"}, {"5", "dia"}, {"hex", "hex"}, {"7", "hex"}, {"umh", "umh"}, {"8", "umh"},
    {"esa", "esa"}, {"full", "esa"}, {"2", "esa"}, {"tesa", "tesa"}, {"10", "tesa"},
};
// Taken for every value not in kMeMethodRows, the empty value included, e.g. "9" gives hex.
const char* const kMeMethodFallback = "hex";

// Returned as they stand, in this order, by LegacyX264Defaults.
const TLegacyDefault kX264Defaults[] = {
    {"g", "12"}, {"bf", "0"}, {"coder", "0"}, {"b_strategy", "0"}, {"b-pyramid", "none"}, {"mixed-refs", "0"},
    {"weightb", "0"}, {"8x8dct", "0"}, {"wpredp", "0"}, {"direct-pred", "2"}, {"partitions", "none"},
    {"me_method", "dia"}, {"cmp", "0"}, {"sc_threshold", "0"}, {"refs", "1"}, {"qmin", "2"}, {"qmax", "31"},
    {"qdiff", "3"}, {"qcomp", "0.5"}, {"i_qfactor", "0.8"}, {"b_qfactor", "1.25"}, {"subq", "8"}, {"trellis", "0"},
};
// clang-format on

TTranslatedOption Option(const std::string& name, const std::string& value)
{
    // Fields other than name and value keep TTranslatedOption's own defaults.
    TTranslatedOption option;
    option.Name = name;
    option.Value = value;
    return option;
}

struct TFlagToken
{
    char Sign; // '+', '-' or 0 (no sign: the token sets the value alone)
    std::string Name;
};

// Identifier rules: a letter or underscore first, then letters, digits or underscores, so numeric
// values such as "5" are not taken for flag names.
bool IsFlagName(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// "+a+b-c" -> tokens; false when the value is not a list of named flags (a number, say).
bool SplitFlagTokens(const std::string& value, std::vector<TFlagToken>& tokens)
{
    // Trace: "+a+b-c" gives ('+', a), ('+', b), ('-', c), and "a+b" gives (0, a), ('+', b); an
    // empty name, as in "a+" or "a++b", makes the split fail.
    size_t pos = 0;
    while (pos < value.size())
    {
        TFlagToken token{0, {}};
        if (value[pos] == '+' || value[pos] == '-')
            token.Sign = value[pos++];
        const size_t end = value.find_first_of("+-", pos);
        token.Name = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!IsFlagName(token.Name))
            return false;
        tokens.push_back(std::move(token));
        pos = end == std::string::npos ? value.size() : end;
    }
    // An empty value yields no tokens and counts as not a flag list, so callers pass it through
    // unchanged.
    return !tokens.empty();
}

const TLegacyRow* FindRow(const std::string& name)
{
    for (const TLegacyRow& row : kLegacyRows)
        if (name == row.Name)
            return &row;
    return nullptr;
}

const TFlagTokenRow* FindTokenRow(const std::string& option, const std::string& token)
{
    for (const TFlagTokenRow& row : kFlagTokenRows)
        if (option == row.Option && token == row.Token)
            return &row;
    return nullptr;
}

// One option under the given name and value, NoEquivalent left at its default.
TLegacyTranslation Single(const std::string& name, const std::string& value)
{
    TLegacyTranslation result;
    result.Options.push_back(Option(name, value));
    return result;
}

// Trace: "+parti4x4+partp8x8" gives "i4x4,p8x8"; tokens missing from kPartitionRows are dropped,
// and a value that is not a flag list passes through untouched.
TLegacyTranslation TranslatePartitions(const std::string& value)
{
    std::vector<TFlagToken> tokens;
    if (!SplitFlagTokens(value, tokens))
        return Single("partitions", value);
    std::string list;
    for (const TFlagToken& token : tokens)
    {
        if (token.Sign == '-')
            continue; // the old flag value never had it; x264 would switch it on by substring
        for (const auto& [legacy, modern] : kPartitionRows)
            if (token.Name == legacy)
                list += (list.empty() ? "" : ",") + std::string(modern);
    }
    // When nothing is left, e.g. "-parti4x4" alone, the list becomes "none".
    return Single("partitions", list.empty() ? "none" : list);
}

// Exact match against the trimmed value, numbers included as text: "8" gives umh and "epzs" gives
// dia.
TLegacyTranslation TranslateMeMethod(const std::string& value)
{
    for (const auto& [legacy, modern] : kMeMethodRows)
        if (value == legacy)
            return Single("me_method", modern);
    return Single("me_method", kMeMethodFallback);
}

// Tokens that still exist stay in the flag text, signs kept, so it is applied relative to the
// codec's own defaults; moved tokens become separate options after it.
TLegacyTranslation TranslateFlagTokens(const std::string& option, const std::string& value)
{
    std::vector<TFlagToken> tokens;
    if (!SplitFlagTokens(value, tokens))
        return Single(option, value);
    // Trace for flags "loop-qprd+mv0": loop stays as the flag text "loop", qprd moves to mpv_flags
    // "-qp_rd" and mv0 to mpv_flags "+mv0", in that order after it.
    std::string kept;
    std::vector<TTranslatedOption> moved;
    bool anyMoved = false;
    for (const TFlagToken& token : tokens)
    {
        const TFlagTokenRow* row = FindTokenRow(option, token.Name);
        if (!row)
        {
            if (token.Sign)
                kept += token.Sign;
            else if (!kept.empty())
                kept += '+';
            kept += token.Name;
            continue;
        }
        anyMoved = true;
        // A row with an empty Modern, such as brdo, drops its token without output but still
        // counts as moved.
        if (*row->Modern)
            moved.push_back(Option(row->Modern, token.Sign == '-' ? row->OffValue : row->OnValue));
    }
    // With no moved token the original value is returned exactly as given, not the rebuilt text.
    if (!anyMoved)
        return Single(option, value);
    TLegacyTranslation result;
    if (!kept.empty())
        result.Options.push_back(Option(option, kept));
    for (TTranslatedOption& movedOption : moved)
        result.Options.push_back(std::move(movedOption));
    // True only when every token was dropped without equivalent, e.g. flags2 "+brdo" yields no
    // options at all.
    result.NoEquivalent = result.Options.empty();
    return result;
}

} // namespace

// Names without a row pass through as one unchanged option; every other result follows the row's
// rule.
TLegacyTranslation TranslateLegacyOption(const std::string& name, const std::string& value)
{
    const TLegacyRow* row = FindRow(name);
    if (!row)
        return Single(name, value);
    switch (row->Rule)
    {
    case TRule::Rename:
        return Single(row->Modern, value);
    case TRule::VideoOnly:
    {
        TLegacyTranslation result = Single(row->Modern, value);
        result.Options.front().VideoOnly = true;
        return result;
    }
    case TRule::Pair:
    {
        // The value is trimmed and tagged with its half and the pair's default text:
        // deblockbeta=-1 gives deblock "-1" with slot 1 and default "0:0".
        TLegacyTranslation result = Single(row->Modern, TrimText(value));
        result.Options.front().PairSlot = row->PairSlot;
        result.Options.front().PairDefault = row->PairDefault;
        return result;
    }
    case TRule::Partitions:
        // Unlike the pair and motion-estimation rules, the partition value is passed untrimmed.
        return TranslatePartitions(value);
    case TRule::MeMethod:
        return TranslateMeMethod(TrimText(value));
    case TRule::FlagTokens:
        // Leaving the switch lets the function end in a return while every rule still has its own
        // case.
        break;
    }
    // For FlagTokens rows Modern equals the legacy name, which is the Option key kFlagTokenRows is
    // searched by.
    return TranslateFlagTokens(row->Modern, value);
}

const std::vector<TLegacyDefault>& LegacyX264Defaults()
{
    // Built once, on the first call; C++ makes that initialisation safe when several threads call
    // at once.
    static const std::vector<TLegacyDefault> defaults(std::begin(kX264Defaults), std::end(kX264Defaults));
    return defaults;
}
