// The option builder: records, output names in a real folder, the input bit rate through the real
// probe, and the records as the engine's option reader sees them.
#include "OutputOptionBuilder.h"
#include "FFDecode.h"
#include "FFLoad.h"
#include "FFOptions.h"
#include "MediaFixtures.h"
#include "OutputRecordText.h"
#include "PresetCatalogue.h"
#include "PresetRecipes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace
{

// Format indices count within their own class, so one value stands for different formats (kAVI,
// kIPod and kWAV are all 0); each index means something only beside fcVideo, fcDevice or fcAudio.
enum : uint8_t
{
    kAVI = 0,
    kMPEG = 4,
    kIPod = 0,
    kPSP = 3,
    kBlackBerry = 4,
    kWAV = 0,
    kMP3 = 1,
    kWMA = 2,
    kOGG = 3,
    kFLAC = 6,
};

// Tests that never touch the disk keep the default "/out" folder, which is why their expected
// names start with "/out/".
TOutputChoice Choice(uint8_t formatClass, uint8_t format, int32_t preset, const std::string& dir = "/out")
{
    TOutputChoice choice;
    choice.FormatClass = formatClass;
    choice.Format = format;
    choice.Preset = preset;
    choice.OutputDir = dir;
    return choice;
}

// Each test gets a fresh, empty temporary folder, so a numbered name depends only on the files
// that test touches itself.
class OutputNaming : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    std::string Dir() const { return m_folder.path().toStdString(); }
    // A one-byte file is enough to take a name; the temporary stream is flushed and closed at the
    // end of the statement, before the builder looks at the folder.
    void Touch(const std::string& name) const { std::ofstream(Dir() + "/" + name) << "x"; }
    // Uses preset 0 and -1 for the probed bit rate, so only the naming differs between calls; a
    // null reserved set means that only the files on disk count.
    std::string OutputFor(const std::string& input, uint8_t formatClass, uint8_t format,
                          TReservedOutputs* reserved = nullptr) const
    {
        return BuildOutputOptions(Choice(formatClass, format, 0, Dir()), input, -1, reserved).FileName;
    }

    // QTemporaryDir deletes the folder and its files when the fixture is destroyed, so no test
    // sees another's files.
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(OutputNaming, IPodPreset5RecordIsComplete)
{
    // Folder given without its trailing separator.
    const TOutputOptions record = BuildOutputOptions(Choice(fcDevice, kIPod, 5, Dir()), "/v/clip.avi", -1);

    // Fields left unset keep their defaults, and the comparison of the whole record text checks
    // that the builder set nothing beyond these.
    TOutputOptions expected;
    expected.FileName = Dir() + "/clip.mp4";
    expected.FileExt = ".mp4";
    expected.FrameSize = "320x240";
    expected.FrameRate = "24";
    expected.VideoBitrate = 1000000;
    expected.AudioSampleRate = 44100;
    expected.AudioChannels = 2;
    expected.AudioBitrate = 128000;
    expected.VideoCodec = "libx264";
    expected.AudioCodec = "libfaac";
    expected.ExtraOptions = X264StandardOptions;
    EXPECT_EQ(OutputRecordText(record), OutputRecordText(expected));

    // Only the frame rate and video bit rate are checked here; they are the values that tell
    // presets 8 and 9 apart.
    const TOutputOptions preset8 = PresetOutputOptions(fcDevice, kIPod, 8);
    const TOutputOptions preset9 = PresetOutputOptions(fcDevice, kIPod, 9);
    EXPECT_EQ(preset8.FrameRate, "24");
    EXPECT_EQ(preset8.VideoBitrate, 1000000);
    EXPECT_EQ(preset9.FrameRate, "15");
    EXPECT_EQ(preset9.VideoBitrate, 500000);
}

TEST_F(OutputNaming, ExistingFilesGetNumberedNames)
{
    // Numbering starts at 1 and takes the first name not on disk: clip.mp4, then clip(1).mp4, then
    // clip(2).mp4.
    EXPECT_EQ(OutputFor("/v/clip.avi", fcDevice, kIPod), Dir() + "/clip.mp4");
    Touch("clip.mp4");
    EXPECT_EQ(OutputFor("/v/clip.avi", fcDevice, kIPod), Dir() + "/clip(1).mp4");
    Touch("clip(1).mp4");
    EXPECT_EQ(OutputFor("/v/clip.avi", fcDevice, kIPod), Dir() + "/clip(2).mp4");

    // Only the last dot starts the extension; a name without one gets it appended; dots in the
    // folder part do not count.
    EXPECT_EQ(OutputFor("/v/a.b.c.avi", fcAudio, kMP3), Dir() + "/a.b.c.mp3");
    EXPECT_EQ(OutputFor("/v/noext", fcAudio, kMP3), Dir() + "/noext.mp3");
    // The dot in "v.d" belongs to the folder, so the name "noext" still counts as having no
    // extension.
    EXPECT_EQ(OutputFor("/v.d/noext", fcAudio, kMP3), Dir() + "/noext.mp3");
    // A folder stored with its separator gets no second one.
    const TOutputOptions record = BuildOutputOptions(Choice(fcAudio, kMP3, 0, Dir() + "/"), "/v/x.wav", -1);
    EXPECT_EQ(record.FileName, Dir() + "/x.mp3");
    EXPECT_EQ(record.FileExt, ".mp3");
}

// Trace: a.mp4 is on disk, so the first input gets a(1) and reserves it; the second input, from
// another folder, finds a(1) reserved and takes a(2); b is free; after a(3) is touched, the next a
// skips to a(4). That makes four reservations, one per call.
TEST_F(OutputNaming, InputsOfOneBatchNeverShareAnOutput)
{
    Touch("a.mp4");
    TReservedOutputs batch;
    EXPECT_EQ(OutputFor("/v/a.avi", fcDevice, kIPod, &batch), Dir() + "/a(1).mp4");
    EXPECT_EQ(OutputFor("/w/a.wmv", fcDevice, kIPod, &batch), Dir() + "/a(2).mp4");
    EXPECT_EQ(OutputFor("/w/b.wmv", fcDevice, kIPod, &batch), Dir() + "/b.mp4");
    Touch("a(3).mp4");
    EXPECT_EQ(OutputFor("/x/a.mkv", fcDevice, kIPod, &batch), Dir() + "/a(4).mp4");
    EXPECT_EQ(batch.size(), 4u);
    // Without a batch only the disk counts.
    EXPECT_EQ(OutputFor("/v/a.avi", fcDevice, kIPod), Dir() + "/a(1).mp4");
}

// The joined output's path comes back apart from its options: the record equals the preset's own
// with JoinInputs set, and keeps FileName and FileExt empty.
TEST_F(OutputNaming, JoinedOutputIsOneUniqueMergeFile)
{
    const TJoinedOutput joined = BuildJoinedOutput(Choice(fcVideo, kAVI, 3, Dir()));
    EXPECT_EQ(joined.Path, Dir() + "/Output_Merge.avi");
    TOutputOptions expected = PresetOutputOptions(fcVideo, kAVI, 3);
    expected.JoinInputs = true;
    EXPECT_EQ(OutputRecordText(joined.Options), OutputRecordText(expected));
    EXPECT_TRUE(joined.Options.FileName.empty());
    EXPECT_TRUE(joined.Options.FileExt.empty());
    // 1500000 is the video bit rate of AVI preset 3, which shows that the preset row really was
    // applied to the record.
    EXPECT_EQ(joined.Options.VideoBitrate, 1500000);

    Touch("Output_Merge.avi");
    EXPECT_EQ(BuildJoinedOutput(Choice(fcVideo, kAVI, 3, Dir())).Path, Dir() + "/Output_Merge(1).avi");
    Touch("Output_Merge(1).avi");
    EXPECT_EQ(BuildJoinedOutput(Choice(fcVideo, kAVI, 3, Dir())).Path, Dir() + "/Output_Merge(2).avi");
    // Device formats all write MP4.
    EXPECT_EQ(BuildJoinedOutput(Choice(fcDevice, kPSP, 0, Dir())).Path, Dir() + "/Output_Merge.mp4");
    // The input-rate preset has no input to ask in joined mode.
    EXPECT_EQ(BuildJoinedOutput(Choice(fcAudio, kWMA, 4, Dir())).Options.AudioBitrate, -1);
}

// Indices below zero or past the last row match no row, so the record holds only what the format
// sets for every preset: codecs and option text for iPod, the same plus the psp format name for
// PSP, nothing at all for AVI and BlackBerry, video disabled for the audio formats.
TEST(OutputOptionBuilder, UnmatchedPresetIndexLeavesOnlyFormatWideValues)
{
    for (const int32_t index : {-1, 29, 1000})
    {
        // The trace names the failing index, since all three indices run through the same
        // expectations.
        SCOPED_TRACE(index);
        TOutputOptions iPod;
        iPod.VideoCodec = "libx264";
        iPod.AudioCodec = "libfaac";
        iPod.ExtraOptions = X264StandardOptions;
        EXPECT_EQ(OutputRecordText(PresetOutputOptions(fcDevice, kIPod, index)), OutputRecordText(iPod));

        TOutputOptions psp = iPod;
        psp.FormatName = "psp";
        psp.ExtraOptions = X264PspOptions;
        EXPECT_EQ(OutputRecordText(PresetOutputOptions(fcDevice, kPSP, index)), OutputRecordText(psp));

        const TOutputOptions nothingSet;
        EXPECT_EQ(OutputRecordText(PresetOutputOptions(fcVideo, kAVI, index)), OutputRecordText(nothingSet));
        EXPECT_EQ(OutputRecordText(PresetOutputOptions(fcDevice, kBlackBerry, index)),
                  OutputRecordText(nothingSet));

        TOutputOptions ogg;
        ogg.DisableVideo = true;
        ogg.AudioCodec = "libvorbis";
        ogg.VideoCodec = "libtheora";
        EXPECT_EQ(OutputRecordText(PresetOutputOptions(fcAudio, kOGG, index)), OutputRecordText(ogg));

        TOutputOptions wav;
        wav.DisableVideo = true;
        EXPECT_EQ(OutputRecordText(PresetOutputOptions(fcAudio, kWAV, index)), OutputRecordText(wav));
    }
    // The row still sets what the format-wide values leave open.
    EXPECT_EQ(PresetOutputOptions(fcAudio, kFLAC, 7).ExtraOptions, "compression_level=7");
    EXPECT_EQ(PresetOutputOptions(fcAudio, kFLAC, 7).AudioCodec, "flac");
    EXPECT_EQ(PresetOutputOptions(fcAudio, kOGG, 4).ExtraOptions, "aq=8.05");
}

// An unknown class has no extension, so the name is the input's stem with nothing after it; only
// the audio class still disables video, even for an unknown format.
TEST(OutputOptionBuilder, ClassOrFormatOutsideTheCatalogueSetsOnlyTheName)
{
    TOutputOptions expected;
    expected.FileName = "/out/clip";
    EXPECT_EQ(OutputExtension(3, 0), "");
    EXPECT_EQ(OutputRecordText(BuildOutputOptions(Choice(3, 0, 2), "/in/clip.avi", 128000)),
              OutputRecordText(expected));
    EXPECT_EQ(OutputRecordText(BuildOutputOptions(Choice(fcDevice, 7, 2), "/in/clip.avi", 128000)),
              OutputRecordText(expected));
    // A video format outside the class still makes a video output.
    EXPECT_EQ(OutputRecordText(BuildOutputOptions(Choice(fcVideo, 9, 0), "/in/clip.avi", -1)),
              OutputRecordText(expected));
    expected.DisableVideo = true;
    EXPECT_EQ(OutputRecordText(BuildOutputOptions(Choice(fcAudio, 200, 0), "/in/clip.avi", -1)),
              OutputRecordText(expected));
}

// CurrentOutputChoice takes the format stored for the current class and that format's preset slot;
// an unknown format has no slot and gives preset -1 and an empty extension.
TEST(OutputOptionBuilder, ChoiceAndExtensionFollowTheSettings)
{
    TGlobalVars vars;
    vars.OutputFileDir = "/music";
    vars.OutputVideoFormat = kMPEG;
    vars.OutputDeviceFormat = kPSP;
    vars.OutputAudioFormat = kFLAC;
    vars.Presets[psMPEG] = 7;
    vars.Presets[psPSP] = 2;
    vars.Presets[psFLAC] = 1;

    vars.OutputFormatClass = fcAudio;
    TOutputChoice choice = CurrentOutputChoice(vars);
    EXPECT_EQ(choice.Format, kFLAC);
    EXPECT_EQ(choice.Preset, 1);
    EXPECT_EQ(choice.OutputDir, "/music");
    EXPECT_EQ(OutputExtension(vars), ".flac");

    vars.OutputFormatClass = fcDevice;
    EXPECT_EQ(CurrentOutputChoice(vars).Preset, 2);
    EXPECT_EQ(OutputExtension(vars), ".mp4");

    vars.OutputFormatClass = fcVideo;
    EXPECT_EQ(CurrentOutputChoice(vars).Preset, 7);
    EXPECT_EQ(OutputExtension(vars), ".mpg");

    vars.OutputVideoFormat = 9;
    EXPECT_EQ(CurrentOutputChoice(vars).Preset, -1);
    EXPECT_EQ(OutputExtension(vars), "");
    vars.OutputFormatClass = 3;
    EXPECT_EQ(OutputExtension(vars), "");
}

// Each row gives a preset with its expected target type and norm. With a target set, the video
// codec, frame size and maximum rate stay unset so the target decides them, while the audio codec
// is still mp2.
TEST(OutputOptionBuilder, MpegDiscTargetsLeaveEncoderAndSizeToTheTarget)
{
    struct
    {
        int32_t Preset, Type, Norm;
    } const targets[] = {{2, 3, 2}, {3, 3, 1}, {10, 2, 2}, {11, 2, 1}, {12, 1, 2}, {13, 1, 1}};
    for (const auto& target : targets)
    {
        SCOPED_TRACE(target.Preset);
        const TOutputOptions record = PresetOutputOptions(fcVideo, kMPEG, target.Preset);
        EXPECT_EQ(record.TargetType, target.Type);
        EXPECT_EQ(record.TargetNorm, target.Norm);
        EXPECT_EQ(record.VideoCodec, "");
        EXPECT_EQ(record.FrameSize, "");
        EXPECT_EQ(record.VideoMaxRate, -1);
        EXPECT_EQ(record.AudioCodec, "mp2");
    }
    // All the other presets checked here leave the target at 0.
    for (const int32_t preset : {0, 1, 4, 5, 6, 7, 8, 9})
        EXPECT_EQ(PresetOutputOptions(fcVideo, kMPEG, preset).TargetType, 0) << preset;
}

TEST(OutputOptionBuilder, X264OptionTextsKeepTheirLineBreaks)
{
    const std::string standard = X264StandardOptions;
    const std::string psp = X264PspOptions;
    // Counts matches without overlap by resuming the search just after each one.
    const auto count = [](const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    };
    // Equal counts for "\r\n" and "\n" mean that every line break is CRLF, with no bare LF.
    EXPECT_EQ(count(standard, "\r\n"), 18u);
    EXPECT_EQ(count(standard, "\n"), 18u);
    EXPECT_EQ(standard.substr(standard.size() - 2), "\r\n");
    EXPECT_EQ(standard.rfind("flags=+loop\r\ncmp=+chroma\r\n", 0), 0u);
    // The PSP text ends in "level=21" with no break after it, so its 22 breaks give 23 lines,
    // while the standard text ends in a break and its 18 breaks give 18 lines.
    EXPECT_EQ(count(psp, "\r\n"), 22u);
    EXPECT_EQ(count(psp, "\n"), 22u);
    EXPECT_EQ(psp.substr(psp.size() - 10), "\r\nlevel=21");

    // As the engine reads them: one name=value pair per line, none lost or merged.
    const TOptionLines standardLines = ExtraOptionLines(standard);
    ASSERT_EQ(standardLines.size(), 18u);
    EXPECT_EQ(standardLines[9],
              std::make_pair(std::string("partitions"), std::string("+parti4x4+parti8x8+partp8x8")));
    EXPECT_EQ(standardLines[17], std::make_pair(std::string("i_qfactor"), std::string("0.71")));
    const TOptionLines pspLines = ExtraOptionLines(psp);
    ASSERT_EQ(pspLines.size(), 23u);
    EXPECT_EQ(pspLines[17], std::make_pair(std::string("rc_eq"), std::string("'blurCplx^(1-qComp)'")));
    EXPECT_EQ(pspLines[22], std::make_pair(std::string("level"), std::string("21")));
}

TEST(OutputOptionBuilder, WmaLosslessTakesTheInputBitrate)
{
    // Among these cases, only audio-class WMA preset 4 asks for the input's bit rate; preset -1
    // and an unknown class do not.
    EXPECT_TRUE(NeedsInputAudioBitrate(Choice(fcAudio, kWMA, 4)));
    EXPECT_FALSE(NeedsInputAudioBitrate(Choice(fcAudio, kWMA, 3)));
    EXPECT_FALSE(NeedsInputAudioBitrate(Choice(fcAudio, kWMA, -1)));
    EXPECT_FALSE(NeedsInputAudioBitrate(Choice(3, kWMA, 4)));

    // The probed rate passes through unchanged, and -1 (nothing probed) stays -1, while the sample
    // rate still comes from the row.
    EXPECT_EQ(BuildOutputOptions(Choice(fcAudio, kWMA, 4), "/in/a.wav", 705600).AudioBitrate, 705600);
    EXPECT_EQ(BuildOutputOptions(Choice(fcAudio, kWMA, 4), "/in/a.mpg", -1).AudioBitrate, -1);
    EXPECT_EQ(BuildOutputOptions(Choice(fcAudio, kWMA, 4), "/in/a.wav", 705600).AudioSampleRate, 48000);
    // Other presets ignore the probe.
    EXPECT_EQ(BuildOutputOptions(Choice(fcAudio, kWMA, 0), "/in/a.wav", 705600).AudioBitrate, 192000);
    EXPECT_EQ(BuildOutputOptions(Choice(fcAudio, kWAV, 0), "/in/a.wav", 705600).AudioBitrate, -1);
}

// This overload takes the choice from the settings and the stem and audio bit rate from the open
// decoder.
TEST(OutputOptionBuilder, ProbeSuppliesNameAndAudioBitrate)
{
    ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
    MediaFixtures::TMediaSpec wavSpec;
    wavSpec.Name = "tone.wav";
    wavSpec.Width = 0;
    wavSpec.AudioCodec = "pcm_s16le";
    const std::string withAudio = MediaFixtures::Generate(wavSpec);
    const std::string withoutAudio = MediaFixtures::VideoOnlyMpeg();

    TGlobalVars vars;
    vars.OutputFormatClass = fcAudio;
    vars.OutputAudioFormat = kWMA;
    vars.Presets[psWMA] = 4;
    vars.OutputFileDir = MediaFixtures::FixtureFolder() + "out";

    TFFDecoder probe;
    ASSERT_TRUE(probe.LoadFile(withAudio)) << probe.LastError();
    TOutputOptions record = BuildOutputOptions(probe, vars);
    // The generated PCM tone is expected at 44100 × 2 × 16 = 1411200 bits per second, the rate of
    // stereo 16-bit samples at 44.1 kHz.
    EXPECT_EQ(record.AudioBitrate, 44100 * 2 * 16);
    EXPECT_EQ(record.FileName, MediaFixtures::FixtureFolder() + "out/tone.wma");
    // The file is closed before the same decoder loads the next one.
    probe.CloseFile();

    ASSERT_TRUE(probe.LoadFile(withoutAudio)) << probe.LastError();
    record = BuildOutputOptions(probe, vars);
    // A file with no audio stream gives -1, the same value as when nothing was probed.
    EXPECT_EQ(record.AudioBitrate, -1);
    EXPECT_EQ(record.FileName, MediaFixtures::FixtureFolder() + "out/video.wma");
    probe.CloseFile();
}

namespace
{

// Each matching entry adds its comparison result, 1 or 0, so repeated entries of one name are all
// counted.
int LibraryEntryCount(const TTaskOptions& options, const std::string& name)
{
    int count = 0;
    for (const TLibraryOption& entry : options.Library.Entries())
        count += entry.Name == name;
    return count;
}

} // namespace

// Every record, unmatched indices included, goes through the engine's option reader as the
// encoder's SetOutputFile would put it: a value the reader cannot parse (frame rate, size, aspect,
// tag, option text) fails here instead of in the user's conversion.
TEST(OutputOptionBuilder, EveryPresetIsReadByTheEngine)
{
    ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
    int records = 0;
    // The preset loop starts at -1, so each format's record with no matching row is read as well
    // as each caption's record.
    for (const TFormatInfo& format : AllFormats())
        for (int32_t preset = -1; preset < static_cast<int32_t>(format.Captions.size()); ++preset)
        {
            SCOPED_TRACE(std::string(format.Name) + " " + std::to_string(preset));
            TOutputOptions record = PresetOutputOptions(format.Class, format.Index, preset);
            TTaskOptions options;
            TFFOptions table(options);
            TOutputOptions stored;
            try
            {
                // ApplyOutputOptions throws on a value it cannot read; the failure is recorded and
                // the checks for that record are skipped, so the total below falls short.
                ApplyOutputOptions(table, stored, &record, std::string("/out/clip") + format.Extension);
            }
            catch (const std::exception& error)
            {
                ADD_FAILURE() << error.what();
                continue;
            }
            ++records;
            // Each value is compared only when the record sets it; empty values leave the engine's
            // defaults alone.
            if (!record.FrameSize.empty())
            {
                EXPECT_EQ(std::to_string(options.FrameWidth) + "x" + std::to_string(options.FrameHeight),
                          record.FrameSize);
            }
            if (!record.VideoCodec.empty())
            {
                EXPECT_EQ(options.Video.Name, record.VideoCodec);
            }
            if (!record.AudioCodec.empty() && record.AudioCodec != "libfaac")
            {
                EXPECT_EQ(options.Audio.Name, record.AudioCodec);
            }
            EXPECT_EQ(options.Video.Disable, record.DisableVideo);
            // With a disc target only the target sets the video bit rate; the record's is ignored.
            if (record.TargetType != 0)
            {
                // Exactly one "b" entry means that the target's video bit rate went in and the
                // record's own was not added as a second one.
                EXPECT_EQ(LibraryEntryCount(options, "b"), 1);
            }
        }
    // The expected total counts every record read successfully, so a caption added to or removed
    // from any format changes it.
    EXPECT_EQ(records, 177 + 24);
}
