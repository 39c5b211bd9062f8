// The older generation's option vocabulary on the FFmpeg in use: every option of the device
// option texts, the built-in presets and the targets is accepted and reaches the real encoder
// or muxer with its old meaning.
#include "FFLegacyOptions.h"
#include "FFPresets.h"
#include "FFText.h"
#include "FFmpegException.h"
#include "OptionTestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The two option texts of the device presets, as the output option builder writes them.
const char* const kX264StandardOptions =
    "flags=+loop\r\ncmp=+chroma\r\ndeblockalpha=0\r\ndeblockbeta=0\r\ncrf=24\r\nrefs=1\r\ncoder=0\r\n"
    "me_range=16\r\nsubq=5\r\npartitions=+parti4x4+parti8x8+partp8x8\r\ng=250\r\nkeyint_min=25\r\n"
    "level=30\r\nqmin=10\r\nqmax=51\r\ntrellis=2\r\nsc_threshold=40\r\ni_qfactor=0.71\r\n";
// Unlike the standard text, this one has no line break after its last pair, so ApplyText must
// still yield "level=21" as a line. It sets coder=1 and bf=1, which the main-profile test depends
// on.
const char* const kX264PspOptions =
    "flags=+loop\r\ncmp=+chroma\r\npartitions=+parti4x4+partp8x8+partb8x8\r\nme_method=umh\r\nsubq=5\r\n"
    "trellis=1\r\nrefs=2\r\nbf=1\r\ncoder=1\r\nme_range=16\r\ng=300\r\nkeyint_min=25\r\nsc_threshold=40\r\n"
    "i_qfactor=0.71\r\nbt=64k\r\nmaxrate=4M\r\nbufsize=4M\r\nrc_eq='blurCplx^(1-qComp)'\r\nqcomp=0.6\r\n"
    "qmin=10\r\nqmax=51\r\nqdiff=4\r\nlevel=21";

// These are profile_idc values as an H.264 stream carries them: 66 is baseline (constrained when
// constraint_set1 is also set), 77 is main and 100 is high.
constexpr int kConstrainedBaseline = 66;
constexpr int kMain = 77;
constexpr int kHigh = 100;

// Applies an option text pair by pair, the way device presets arrive. MarkOptionText comes first.
// The standard-text test shows libx264 then starting from the old defaults, while
// WithoutOptionTextTheEncoderKeepsItsOwnDefaults shows that without the mark it keeps its own.
void ApplyText(TOptionFixture& f, const std::string& text)
{
    f.Options.Library.MarkOptionText();
    for (const std::string& line : SplitLines(NormalizeLineBreaks(text)))
    {
        // The break after the standard text's last pair can leave an empty line here.
        if (line.empty())
            continue;
        // If a line had no '=', find would return npos, and npos + 1 wraps to 0. Both name and
        // value would then be the whole line.
        const size_t equals = line.find('=');
        f.Table.ApplyOption(line.substr(0, equals), line.substr(equals + 1));
    }
}

// The libx264 tests skip instead of failing when the linked FFmpeg was built without that encoder.
bool HasLibx264()
{
    return avcodec_find_encoder_by_name("libx264") != nullptr;
}

TEST(LegacyTranslation, RowsGiveTheModernOptions)
{
    // Joins every translated pair with spaces, so a single legacy option that maps to several
    // modern ones shows them all in order.
    auto one = [](const char* name, const char* value) {
        const TLegacyTranslation t = TranslateLegacyOption(name, value);
        std::string text;
        for (const TTranslatedOption& o : t.Options)
            text += (text.empty() ? "" : " ") + o.Name + "=" + o.Value;
        return text;
    };
    EXPECT_EQ(one("cqp", "0"), "qp=0");
    EXPECT_EQ(one("directpred", "3"), "direct-pred=3");
    EXPECT_EQ(one("rc_lookahead", "10"), "rc-lookahead=10");
    EXPECT_EQ(one("me_method", "epzs"), "me_method=dia");
    EXPECT_EQ(one("me_method", "full"), "me_method=esa");
    EXPECT_EQ(one("me_method", "phods"), "me_method=hex");
    // Only the "+" tokens survive, each without its "part" prefix: "+parti8x8" becomes "i8x8". The
    // "-partb8x8" token is dropped.
    EXPECT_EQ(one("partitions", "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8"), "partitions=i8x8,i4x4,p8x8,p4x4");
    // A value with no "+" token at all becomes "none".
    EXPECT_EQ(one("partitions", "-parti8x8"), "partitions=none");
    EXPECT_EQ(one("flags2", "+mixed_refs+wpred-dct8x8+fastpskip"),
              "mixed-refs=1 weightb=1 8x8dct=0 fast-pskip=1");
    // Tokens that flags2 still accepts stay in flags2. The others become options of their own, so
    // "-bpyramid" turns into "b-pyramid=none".
    EXPECT_EQ(one("flags2", "-bpyramid+fast"), "flags2=+fast b-pyramid=none");
    EXPECT_EQ(one("flags", "+loop+scan_offset"), "flags=+loop scan_offset=1");
    EXPECT_EQ(one("flags", "+loop"), "flags=+loop");
    EXPECT_EQ(one("flags", "0x800"), "flags=0x800") << "numbers are not token lists";
    // A token with no modern counterpart marks the whole row NoEquivalent instead of producing
    // options.
    EXPECT_TRUE(TranslateLegacyOption("flags2", "+brdo").NoEquivalent);
}

TEST(LegacyTranslation, OptionWithoutEquivalentIsLoggedOnceAtVerbose)
{
    TOptionFixture f;
    TLogCapture log;
    f.Table.ApplyOption("flags2", "-brdo");
    f.Table.ApplyOption("flags2", "-brdo");
    // Neither call adds anything to the library options.
    EXPECT_TRUE(f.Options.Library.Entries().empty());
    int count = 0;
    for (const std::string& line : log.Lines())
        count += line.find("flags2") != std::string::npos;
    // The same option applied twice must log only once, so exactly one captured line names flags2.
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(log.Contains("no equivalent", AV_LOG_VERBOSE));
}

TEST(LegacyTranslation, DeblockHalvesMergeIntoOneOption)
{
    TOptionFixture f;
    // The beta half comes first, but the merged deblock value still lists alpha first: beta -2
    // followed by alpha 1 gives "1:-2".
    f.Table.ApplyOption("deblockbeta", "-2");
    f.Table.ApplyOption("deblockalpha", "1");
    f.Table.ApplyOption("psy_rd", "0.5");
    const auto& entries = f.Options.Library.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Name, "deblock");
    EXPECT_EQ(entries[1].Value, "1:-2");
    // psy_rd given alone gets its missing second half as "0.0".
    EXPECT_EQ(entries[2].Value, "0.5:0.0");
}

// Trap (a): an option text starts libx264 from the old defaults, giving the profiles the
// devices play; trap (c): partitions are the "+" tokens only.
TEST(LegacyX264, StandardTextGivesConstrainedBaseline)
{
    if (!HasLibx264())
        GTEST_SKIP() << "no libx264";
    TOptionFixture f;
    ApplyText(f, kX264StandardOptions);
    const TCodecContextPtr encoder = OpenVideoForTask(f.Options, "libx264");
    ASSERT_TRUE(encoder);
    // Profile and level are read from the encoded stream itself, and the settings from the text
    // x264 writes into that stream.
    const std::string stream = EncodeVideo(encoder.get(), 3);
    const TH264Profile profile = ReadH264Profile(stream);
    EXPECT_EQ(profile.ProfileIdc, kConstrainedBaseline);
    EXPECT_TRUE(profile.Constraints & 0x40) << "constraint_set1: constrained baseline";
    EXPECT_EQ(profile.LevelIdc, 30);
    const std::string settings = X264Settings(stream);
    // CABAC off comes from coder=0. Together with no B-frames and no 8x8 transform, this is what
    // keeps the stream baseline.
    EXPECT_EQ(X264Setting(settings, "cabac"), "0");
    EXPECT_EQ(X264Setting(settings, "ref"), "1");
    // Deblocking is on because of flags=+loop, and its strengths are the text's alpha 0 and beta
    // 0.
    EXPECT_EQ(X264Setting(settings, "deblock"), "1:0:0");
    EXPECT_EQ(X264Setting(settings, "analyse"), "0x1:0x11") << settings; // i4x4, p8x8; i8x8 needs 8x8dct
    EXPECT_EQ(X264Setting(settings, "subme"), "5");
    EXPECT_EQ(X264Setting(settings, "trellis"), "2");
    EXPECT_EQ(X264Setting(settings, "bframes"), "0");
    // x264 reports the crf=24 of the text with one decimal.
    EXPECT_EQ(X264Setting(settings, "crf"), "24.0");
    EXPECT_EQ(X264Setting(settings, "keyint"), "250");
    EXPECT_EQ(X264Setting(settings, "qpmin"), "10");
}

TEST(LegacyX264, PspTextGivesMainProfile)
{
    if (!HasLibx264())
        GTEST_SKIP() << "no libx264";
    TOptionFixture f;
    ApplyText(f, kX264PspOptions);
    f.Table.ApplyOption("vb", "500000");
    const TCodecContextPtr encoder = OpenVideoForTask(f.Options, "libx264");
    ASSERT_TRUE(encoder);
    const std::string stream = EncodeVideo(encoder.get(), 3);
    // B-frames (bf=1) and CABAC (coder=1) in the PSP text lift the stream to main profile.
    EXPECT_EQ(ReadH264Profile(stream).ProfileIdc, kMain);
    EXPECT_EQ(ReadH264Profile(stream).LevelIdc, 21);
    const std::string settings = X264Settings(stream);
    EXPECT_EQ(X264Setting(settings, "me"), "umh");
    EXPECT_EQ(X264Setting(settings, "bframes"), "1");
    // maxrate=4M is reported in kbit/s, hence 4000.
    EXPECT_EQ(X264Setting(settings, "vbv_maxrate"), "4000");
    EXPECT_EQ(X264Setting(settings, "qpstep"), "4");
    // The 8x8 transform stays off, as main profile requires.
    EXPECT_EQ(X264Setting(settings, "8x8dct"), "0");
}

TEST(LegacyX264, WithoutOptionTextTheEncoderKeepsItsOwnDefaults)
{
    if (!HasLibx264())
        GTEST_SKIP() << "no libx264";
    TOptionFixture f;
    f.Table.ApplyOption("vb", "300000");
    const TCodecContextPtr encoder = OpenVideoForTask(f.Options, "libx264");
    ASSERT_TRUE(encoder) << "x264 refuses the old defaults without the text that goes with them";
    const std::string stream = EncodeVideo(encoder.get(), 2);
    // High profile shows that none of the old defaults were applied.
    EXPECT_EQ(ReadH264Profile(stream).ProfileIdc, kHigh);
}

// Trap (b): flag text is applied to the real encoder, relative to its own defaults.
TEST(LegacyX264, FlagTextKeepsTheEncoderDefaults)
{
    if (!HasLibx264())
        GTEST_SKIP() << "no libx264";
    TOptionFixture f;
    // The flag text is applied on top of libx264's own flags instead of replacing them.
    f.Table.ApplyOption("flags", "+loop");
    const TCodecContextPtr encoder = OpenVideoForTask(f.Options, "libx264");
    ASSERT_TRUE(encoder);
    EXPECT_TRUE(encoder->flags & AV_CODEC_FLAG_CLOSED_GOP) << "libx264's own +cgop survives";
    EXPECT_TRUE(encoder->flags & AV_CODEC_FLAG_LOOP_FILTER);
}

TEST(LegacyX264, LoopFlagDecidesDeblocking)
{
    if (!HasLibx264())
        GTEST_SKIP() << "no libx264";
    TOptionFixture f;
    // Only the loop flag is flipped; every other pair of the standard text stays as it is.
    ApplyText(f, ReplaceAll(kX264StandardOptions, "flags=+loop", "flags=-loop"));
    const TCodecContextPtr encoder = OpenVideoForTask(f.Options, "libx264");
    ASSERT_TRUE(encoder);
    // Deblocking is now off ("0"), still with the text's alpha and beta of 0.
    EXPECT_EQ(X264Setting(X264Settings(EncodeVideo(encoder.get(), 1)), "deblock"), "0:0:0");
}

// Preset keys whose value x264 reports unchanged in its settings text.
const std::pair<const char*, const char*> kX264SettingOf[] = {
    {"coder", "cabac"}, {"refs", "ref"}, {"bf", "bframes"}, {"subq", "subme"}, {"me_range", "me_range"},
    {"me_method", "me"}, {"g", "keyint"}, {"sc_threshold", "scenecut"}, {"qmin", "qpmin"}, {"qmax", "qpmax"},
    {"qdiff", "qpstep"}, {"trellis", "trellis"}, {"cqp", "qp"}, {"directpred", "direct"}, {"wpredp", "weightp"},
    {"b_strategy", "b_adapt"}, {"rc_lookahead", "rc_lookahead"}, {"aq_mode", "aq"},
};

// flags2 tokens and the x264 setting each one switches ("1"/"0"; b_pyramid "2"/"0").
const std::pair<const char*, const char*> kX264SettingOfToken[] = {
    {"mixed_refs", "mixed_ref"}, {"wpred", "weightb"}, {"dct8x8", "8x8dct"},
    {"fastpskip", "fast_pskip"}, {"mbtree", "mbtree"},  {"bpyramid", "b_pyramid"},
};

// Checks each "+token"/"-token" of a flags2 line against what x264 reports, where x264 uses it.
int CompareFlags2(const std::string& value, const std::string& settings)
{
    // Counts the checks made, which the caller adds to its total.
    int compared = 0;
    // atoi yields 0 when x264 leaves a setting out, so an absent ref or bframes setting counts as
    // the smallest value in the skips below.
    const int refs = std::atoi(X264Setting(settings, "ref").c_str());
    const int bframes = std::atoi(X264Setting(settings, "bframes").c_str());
    for (size_t pos = 0; pos < value.size();)
    {
        // The value is split at each '+' or '-'. For "+mixed_refs-dct8x8", the first pass gives
        // token "mixed_refs" (on) with pos 11, and the second gives "dct8x8" (off) and ends the
        // loop.
        const size_t next = value.find_first_of("+-", pos + 1);
        const bool on = value[pos] == '+';
        const std::string token = value.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        pos = next == std::string::npos ? value.size() : next;
        for (const auto& [legacy, x264] : kX264SettingOfToken)
        {
            const std::string reported = X264Setting(settings, x264);
            // A token is skipped when x264 does not report its setting, or when the encoder's mode
            // leaves it without effect: mixed refs below 2 refs, b-pyramid below 2 B-frames,
            // weighted B without B-frames, fast-pskip at qp 0, and mbtree reported off when
            // lookahead is 0.
            if (token != legacy || reported.empty() || (token == "mixed_refs" && refs < 2) ||
                (token == "bpyramid" && bframes < 2) || (token == "wpred" && bframes == 0) ||
                (token == "fastpskip" && X264Setting(settings, "qp") == "0") || // lossless never skips
                (token == "mbtree" && reported == "0" && X264Setting(settings, "rc_lookahead") == "0"))
                continue;
            EXPECT_EQ(reported, on ? (token == "bpyramid" ? "2" : "1") : "0") << token << " in " << settings;
            ++compared;
        }
    }
    return compared;
}

// Every built-in preset applies under strict options; each one opens on top of the preset it
// was made to refine (as "-vpre medium -vpre baseline" did), and its settings reach x264.
TEST(LegacyX264, EveryBuiltinPresetAppliesAndOpens)
{
    if (!HasLibx264())
        GTEST_SKIP() << "no libx264";
    // Pinning the count at 36 means a preset cannot be added or removed without this test
    // noticing.
    ASSERT_EQ(BuiltinPresets().size(), 36u);
    int compared = 0;
    for (const TBuiltinPreset& preset : BuiltinPresets())
    {
        SCOPED_TRACE(preset.Name);
        TOptionFixture f;
        f.Table.ApplyOption("vcodec", "libx264");
        f.Table.ApplyOption("vb", "400000");
        const std::string name = preset.Name;
        // A refinement sets only a few keys. Medium is applied first so that the refinement's
        // later keys override it.
        const bool refinement = name == "libx264-baseline" || name == "libx264-main" ||
                                name.find("ipod") != std::string::npos;
        if (refinement)
            f.Table.ApplyPreset("vpre", "medium");
        // Under strict options an unknown key would throw here.
        ASSERT_NO_THROW(f.Table.ApplyPreset("vpre", preset.Name));
        const TCodecContextPtr encoder = OpenVideoForTask(f.Options, "libx264");
        ASSERT_TRUE(encoder);
        const std::string settings = X264Settings(EncodeVideo(encoder.get(), 1));
        ASSERT_FALSE(settings.empty());
        for (const std::string& line : PresetLines(preset.Text))
        {
            const size_t equals = line.find('=');
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            // flags2 lines carry several tokens, so CompareFlags2 checks them one by one. Other
            // keys are matched through the name table below.
            if (key == "flags2")
                compared += CompareFlags2(value, settings);
            for (const auto& [legacy, x264] : kX264SettingOf)
            {
                // x264 leaves out what its mode does not use (rate-control details with
                // constant QP, B-frame settings without B-frames) and searches dia and hex in 16.
                const std::string reported = X264Setting(settings, x264);
                const std::string me = X264Setting(settings, "me");
                if (key != legacy || reported.empty() || (key == "me_range" && (me == "dia" || me == "hex")))
                    continue;
                EXPECT_EQ(reported, value) << line << " in " << settings;
                ++compared;
            }
        }
        const std::string text = preset.Text;
        // A preset that removes b8x8, either with "-partb8x8" or with a partitions value made only
        // of "-" tokens, must leave b8x8 out of libx264's private partitions option. That option
        // is read from priv_data.
        if (text.find("-partb8x8") != std::string::npos || text.find("partitions=-") != std::string::npos)
        {
            EXPECT_EQ(OptionText(encoder->priv_data, "partitions").find("b8x8"), std::string::npos);
        }
    }
    // More than 400 comparisons across all presets ensure that the skip rules above have not made
    // nearly every check vacuous.
    EXPECT_GT(compared, 400);
}

TEST(LegacyOptions, VcdMuxOptionsReachTheMuxer)
{
    TOptionFixture f;
    f.Table.ApplyOption("target", "ntsc-vcd");
    AVFormatContext* muxer = avformat_alloc_context();
    muxer->oformat = av_guess_format("vcd", nullptr, nullptr);
    AVDictionary* pending = f.Options.Library.CopyToFormat(muxer, AV_OPT_FLAG_ENCODING_PARAM);
    // packet_size is a field of the format context, so the target sets it directly.
    EXPECT_EQ(muxer->packet_size, 2324u);
    // muxrate has no such field and comes back in the pending dictionary, which the caller then
    // owns and must free.
    ASSERT_NE(av_dict_get(pending, "muxrate", nullptr, 0), nullptr);
    EXPECT_STREQ(av_dict_get(pending, "muxrate", nullptr, 0)->value, "1411200");
    av_dict_free(&pending);
    avformat_free_context(muxer);
    // The preload stays in the task options instead of going to the muxer.
    EXPECT_DOUBLE_EQ(f.Options.MuxPreload, 0.44);
}

} // namespace
