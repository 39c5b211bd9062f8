// Presets (built-in table, encoder prefix, files) and the disc and DV targets.
#include "FFPresets.h"
#include "FFmpegException.h"
#include "OptionTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

// Runs ApplyPreset and returns the FFmpegException's text, or "<no error>" if the call returns, so
// the tests can compare refusals as strings. Only FFmpegException is caught; any other exception
// leaves the test.
std::string PresetError(TOptionFixture& f, const std::string& kind, const std::string& name)
{
    try
    {
        f.Table.ApplyPreset(kind, name);
    }
    catch (const FFmpegException& e)
    {
        return e.what();
    }
    return "<no error>";
}

std::string WriteFile(const QTemporaryDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.path().toStdString() + "/" + name;
    // Binary mode keeps "\r\n" line ends exactly as given. The stream is a temporary, so it is
    // flushed and closed at the end of this statement, before the path is handed back.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Presets, BuiltinTableHoldsTheQuotedTexts)
{
    // The built-in table must hold exactly 36 presets, so adding or removing one means changing
    // this count.
    ASSERT_EQ(BuiltinPresets().size(), 36u);
    const TBuiltinPreset* baseline = FindBuiltinPreset("libx264-baseline");
    ASSERT_NE(baseline, nullptr);
    EXPECT_STREQ(baseline->Text, "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0\n");
    const TBuiltinPreset* standard = FindBuiltinPreset("libx264-default");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(PresetLines(standard->Text).size(), 22u);
    EXPECT_EQ(PresetLines(standard->Text).back(), "wpredp=2");
}

TEST(Presets, LookupIgnoresCaseAndUsesTheEncoderPrefix)
{
    TOptionFixture f;
    // The upper-case name still finds "libx264-default", so the lookup ignores case. Stored
    // entries and OptionText show that the preset's lines reached the library.
    f.Table.ApplyPreset("vpre", "LIBX264-DEFAULT");
    EXPECT_FALSE(f.Options.Library.Entries().empty());
    EXPECT_TRUE(f.Options.Library.OptionText());

    TOptionFixture prefixed;
    // A bare "default" is found only once vcodec names an encoder, which then serves as the prefix
    // for the lookup.
    EXPECT_EQ(PresetError(prefixed, "vpre", "default"), "Preset \"default\" not found");
    prefixed.Table.ApplyOption("vcodec", "libx264");
    EXPECT_EQ(PresetError(prefixed, "vpre", "default"), "<no error>");
    EXPECT_EQ(PresetError(prefixed, "vpre", "nosuch"), "Preset \"nosuch\" not found");
    // "apre" prefixes with the audio encoder, and none is set here, so the bare name stays
    // unknown.
    EXPECT_EQ(PresetError(prefixed, "apre", "default"), "Preset \"default\" not found") << "audio has no encoder set";

    TOptionFixture empty;
    // An empty kind or an empty name applies nothing and throws nothing.
    empty.Table.ApplyPreset("", "default");
    empty.Table.ApplyPreset("vpre", "");
    EXPECT_TRUE(empty.Options.Library.Entries().empty());
}

TEST(Presets, FilesSkipCommentsAndRejectBadLines)
{
    QTemporaryDir dir;
    TOptionFixture f;
    // The file has a comment with leading blanks, an empty line, CRLF ends, blanks around a pair
    // and an upper-case key. All three settings still arrive, so lines are trimmed and keys are
    // matched without regard to case.
    const std::string good = WriteFile(dir, "good.ffpreset", "  # comment\r\n\r\nvcodec=mpeg4\r\n  qmin=3  \r\nACODEC=mp2");
    f.Table.ApplyPreset("fpre", good);
    EXPECT_EQ(f.Options.Video.Name, "mpeg4");
    EXPECT_EQ(f.Options.Audio.Name, "mp2");
    EXPECT_EQ(f.Options.Library.CodecObject(ooVideo)->qmin, 3);

    const std::string bad = WriteFile(dir, "bad.ffpreset", "qmin=3\nqmin\n");
    // A line without "=" is refused, with the file path and the offending line in the text, even
    // though a valid line comes before it.
    EXPECT_EQ(PresetError(f, "fpre", bad), bad + ": Invalid syntax: \"qmin\"");
    const std::string unknown = WriteFile(dir, "unknown.ffpreset", "nosuchoption=1\n");
    // "vpre" also takes a file path. An unknown key gives two messages joined by "\r\n": the
    // option's own refusal, then the file's line with its parsed key and value.
    EXPECT_EQ(PresetError(f, "vpre", unknown), "Unrecognized option \"nosuchoption\"\r\n" + unknown +
                                                    ": Invalid option or argument: \"nosuchoption=1\", parsed as "
                                                    "\"nosuchoption\" = \"1\"");
    EXPECT_EQ(PresetError(f, "fpre", "libx264-default"), "Preset \"libx264-default\" not found")
        << "fpre reads files only";
    const std::string folder = dir.path().toStdString();
    // A directory path cannot be read as a preset, so it is reported as not found.
    EXPECT_EQ(PresetError(f, "vpre", folder), "Preset \"" + folder + "\" not found");
    // With StrictOptions off, the unknown key in the file no longer raises an error.
    f.Options.StrictOptions = false;
    EXPECT_EQ(PresetError(f, "fpre", unknown), "<no error>");
}

TEST(Targets, NormFromPrefixFrameRateOrInputs)
{
    TOptionFixture pal;
    // The "pal-" prefix picks the PAL norm: 352x288 at 25 fps with a GOP of 15, plus the VCD
    // codecs, format and audio bit rate.
    pal.Table.ApplyOption("target", "pal-vcd");
    EXPECT_EQ(pal.Options.FrameWidth, 352);
    EXPECT_EQ(pal.Options.FrameHeight, 288);
    EXPECT_EQ(av_cmp_q(pal.Options.FrameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(pal.Options.Library.CodecObject(ooVideo)->gop_size, 15);
    EXPECT_EQ(pal.Options.Video.Name, "mpeg1video");
    EXPECT_EQ(pal.Options.Audio.Name, "mp2");
    EXPECT_EQ(pal.Options.FormatName, "vcd");
    EXPECT_EQ(pal.Options.Library.CodecObject(ooAudio)->bit_rate, 224000);
    EXPECT_DOUBLE_EQ(pal.Options.FrameAspectRatio, 4.0 / 3.0);

    TOptionFixture afterInput;
    // Because 1 fps matches neither norm, the norm comes from the input rates. 30000/1001 selects
    // NTSC: 240 lines, that rate and a GOP of 18.
    afterInput.Table.ApplyOption("r", "1"); // matches no norm: the inputs decide
    afterInput.InputRates = {{30000, 1001}};
    afterInput.Table.ApplyOption("target", "vcd");
    EXPECT_EQ(afterInput.Options.FrameHeight, 240);
    EXPECT_EQ(av_cmp_q(afterInput.Options.FrameRate, AVRational{30000, 1001}), 0);
    EXPECT_EQ(afterInput.Options.Library.CodecObject(ooVideo)->gop_size, 18);

    TOptionFixture film;
    film.Table.ApplyOption("r", "12");
    // The norm "auto" with the third argument "film" gives 24000/1001 and NTSC's 480 lines,
    // despite the 12 fps set earlier.
    film.Table.ApplyTarget("dvd", "auto", "film");
    EXPECT_EQ(film.Options.FrameHeight, 480);
    EXPECT_EQ(av_cmp_q(film.Options.FrameRate, AVRational{24000, 1001}), 0);

    TOptionFixture unset;
    try
    {
        // Without a prefix, a frame rate or any input rates, the norm cannot be chosen, so
        // ApplyOption throws.
        unset.Table.ApplyOption("target", "dvd");
        FAIL() << "no frame rate";
    }
    catch (const FFmpegException& e)
    {
        EXPECT_STREQ(e.what(), "frame_rate is invalid.");
    }
}

TEST(Targets, DvdDvAndUnknownTypes)
{
    TOptionFixture dvd;
    // The DVD target overrides the one channel asked for here and sets 2.
    dvd.Table.ApplyOption("ac", "1");
    {
        TLogCapture log;
        dvd.Table.ApplyOption("target", "ntsc-dvd");
        // With no aspect given, the DVD target assumes 16:9 and logs that at info level.
        EXPECT_TRUE(log.Contains("Assuming 16:9 for aspect ratio", AV_LOG_INFO));
    }
    EXPECT_EQ(dvd.Options.AudioChannels, 2);
    EXPECT_EQ(dvd.Options.AudioSampleRate, 48000);
    EXPECT_EQ(dvd.Options.Audio.Name, "ac3");
    EXPECT_EQ(dvd.Options.Library.CodecObject(ooVideo)->rc_max_rate, 9000000);
    EXPECT_EQ(dvd.Options.Library.FormatObject()->packet_size, 2048u);
    EXPECT_DOUBLE_EQ(dvd.Options.FrameAspectRatio, 16.0 / 9.0);

    TOptionFixture dv;
    // NTSC DV uses 4:1:1 pictures in the "dv" format and leaves the aspect at 0.
    dv.Table.ApplyOption("target", "ntsc-dv");
    EXPECT_EQ(dv.Options.FramePixFmt, AV_PIX_FMT_YUV411P);
    EXPECT_EQ(dv.Options.FormatName, "dv");
    EXPECT_DOUBLE_EQ(dv.Options.FrameAspectRatio, 0) << "no aspect assumed for dv";
    TOptionFixture dv50;
    // DV50 uses 4:2:2 instead, and the PAL prefix gives 720x576.
    dv50.Table.ApplyOption("target", "pal-dv50");
    EXPECT_EQ(dv50.Options.FramePixFmt, AV_PIX_FMT_YUV422P);
    EXPECT_EQ(dv50.Options.FrameWidth, 720);
    EXPECT_EQ(dv50.Options.FrameHeight, 576);

    TOptionFixture unknown;
    EXPECT_THROW(unknown.Table.ApplyOption("target", "pal-bluray"), FFmpegException);
    try
    {
        unknown.Table.ApplyOption("target", "laserdisc");
    }
    catch (const FFmpegException& e)
    {
        EXPECT_STREQ(e.what(), "Unknown target type");
    }
    // Both unknown targets left the library empty, so the type is checked before any setting is
    // applied.
    EXPECT_TRUE(unknown.Options.Library.Entries().empty()) << "nothing applied before the check";
}

} // namespace
