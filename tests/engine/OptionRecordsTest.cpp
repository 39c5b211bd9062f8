// Option records: initial values, the order the fields are applied in, and the option text.
#include "FFOptionRecords.h"
#include "FFmpegException.h"
#include "OptionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Applies the record into a fresh stored copy and turns the outcome into a string: either the
// exception's message or "<no error>". Each test can then compare the exact text with one
// EXPECT_EQ.
std::string OutputError(TOptionFixture& f, TOutputOptions& record)
{
    TOutputOptions stored;
    try
    {
        ApplyOutputOptions(f.Table, stored, &record, "out.mp4");
    }
    catch (const FFmpegException& e)
    {
        return e.what();
    }
    return "<no error>";
}

TEST(OptionRecords, NotSetValuesChangeNothing)
{
    // A second, untouched fixture supplies the defaults, so the checks hold whatever values the
    // fixture starts with, without repeating its numbers.
    TOptionFixture reference;
    TOptionFixture f;
    TOutputOptions record;
    record.AudioChannels = 0; // 0 in an "if > 0" field is ignored too
    record.GopSize = 0;
    TOutputOptions stored;
    // A default record with its optional fields zeroed must leave every option below at its
    // starting value. Only the file name flows through, into both the caller's record and the
    // stored copy.
    ApplyOutputOptions(f.Table, stored, &record, "/tmp/out.avi");
    EXPECT_EQ(record.FileName, "/tmp/out.avi") << "the caller's empty name is filled";
    EXPECT_EQ(stored.FileName, "/tmp/out.avi");
    EXPECT_TRUE(f.Options.Library.Entries().empty());
    EXPECT_EQ(f.Options.AudioChannels, reference.Options.AudioChannels);
    EXPECT_EQ(f.Options.AudioSampleRate, reference.Options.AudioSampleRate);
    EXPECT_EQ(f.Options.FrameWidth, 0);
    EXPECT_EQ(f.Options.Video.Name, "");
    EXPECT_EQ(f.Options.StartTime, reference.Options.StartTime);
    EXPECT_EQ(f.Options.RecordingTime, AV_NOPTS_VALUE);
    EXPECT_EQ(f.Options.RecordingTimestamp, 0);
    EXPECT_TRUE(f.Options.Metadata.empty());
    EXPECT_EQ(f.Options.AudioVolume, 256);
    EXPECT_EQ(f.Options.VideoSync, -1);
    EXPECT_EQ(f.Options.BitsPixel, 24);

    TInputOptions input;
    TInputOptions storedInput;
    // A default input record leaves the program id and the start time at zero once it is applied.
    ApplyInputOptions(f.Table, storedInput, &input, "in.avi");
    EXPECT_EQ(storedInput.FileName, "in.avi");
    EXPECT_EQ(f.Options.ProgramId, 0);
    EXPECT_EQ(f.Options.StartTime, 0);
}

TEST(OptionRecords, RecordWithoutDataResetsTheStoredCopy)
{
    TOptionFixture f;
    TOutputOptions stored;
    stored.VideoCodec = "mpeg4";
    // A null record sets nothing and returns no deferred lines, but it still resets the stored
    // copy: the stale encoder name is cleared, and the defaults come back (TargetDefaultNorm 1,
    // input ProgramID -1, StartTime AV_NOPTS_VALUE).
    EXPECT_TRUE(ApplyOutputOptions(f.Table, stored, nullptr, "x").empty());
    EXPECT_EQ(stored.VideoCodec, "");
    EXPECT_EQ(stored.TargetDefaultNorm, 1);
    TInputOptions storedInput;
    storedInput.ProgramID = 7;
    ApplyInputOptions(f.Table, storedInput, nullptr, "x");
    EXPECT_EQ(storedInput.ProgramID, -1);
    EXPECT_EQ(storedInput.StartTime, AV_NOPTS_VALUE);
}

TEST(OptionRecords, TypedFieldsWinOverOptionText)
{
    TOptionFixture f;
    TOutputOptions record;
    // The text and the typed fields disagree on purpose. The text's vb=500000 loses to
    // VideoBitrate 800000, its vcodec fills the empty encoder name, and its s=320x240 is
    // overwritten by the record's 640x480.
    record.ExtraOptions = "vb=500000\r\nvcodec=libx264\r\ns=320x240";
    record.VideoBitrate = 800000;
    record.FrameSize = "640x480";
    EXPECT_EQ(OutputError(f, record), "<no error>");
    EXPECT_EQ(f.Options.Library.CodecObject(ooVideo)->bit_rate, 800000);
    EXPECT_EQ(f.Options.Video.Name, "libx264") << "the text supplies a missing encoder name";
    EXPECT_EQ(f.Options.FrameWidth, 640) << "the record's size is applied last";

    // A fresh fixture is needed because the first run already changed the options. This time the
    // record names the encoder and leaves the size empty, so the roles of name and size swap.
    TOptionFixture named;
    record.VideoCodec = "mpeg4";
    record.FrameSize.clear();
    EXPECT_EQ(OutputError(named, record), "<no error>");
    EXPECT_EQ(named.Options.Video.Name, "mpeg4") << "the record's encoder wins";
    EXPECT_EQ(named.Options.FrameWidth, 320) << "the text's size stands in for an empty record size";
}

TEST(OptionRecords, TargetComesFirstAndIgnoresTheBitrates)
{
    TOptionFixture f;
    TOutputOptions record;
    // The target is applied before the record's own values. Its bit rates (1150000 video, 224000
    // audio) replace the record's 800000 and 96000, while the encoder name set after the target
    // survives.
    record.TargetType = 1;
    record.TargetNorm = 1;
    record.VideoBitrate = 800000;
    record.AudioBitrate = 96000;
    record.VideoCodec = "mpeg2video";
    record.FrameRate = "25";
    EXPECT_EQ(OutputError(f, record), "<no error>");
    EXPECT_EQ(f.Options.Library.CodecObject(ooVideo)->bit_rate, 1150000);
    EXPECT_EQ(f.Options.Library.CodecObject(ooAudio)->bit_rate, 224000);
    EXPECT_EQ(f.Options.Video.Name, "mpeg2video") << "encoder names come after the target";
    EXPECT_EQ(f.Options.Audio.Name, "mp2");

    TOptionFixture sameEncoder;
    // Naming the encoder the target already picks does not bring back the record's 96000; the
    // target's audio rate stays.
    record.AudioCodec = "mp2";
    EXPECT_EQ(OutputError(sameEncoder, record), "<no error>");
    EXPECT_EQ(sameEncoder.Options.Library.CodecObject(ooAudio)->bit_rate, 224000);

    TOptionFixture automatic;
    TOutputOptions autoRecord;
    autoRecord.TargetType = 2;
    autoRecord.TargetDefaultNorm = 2;
    // A frame rate of 10 matches neither norm, so the record's TargetDefaultNorm decides, which
    // gives a height of 480 lines.
    automatic.Table.ApplyOption("r", "10");
    EXPECT_EQ(OutputError(automatic, autoRecord), "<no error>");
    EXPECT_EQ(automatic.Options.FrameHeight, 480) << "default norm NTSC when nothing matches";
}

// The dvd target's 448 kb/s is AC-3's; MP2 cannot open with it, so a record naming MP2 keeps
// its own audio bit rate.
TEST(OptionRecords, OwnAudioEncoderKeepsItsBitrateUnderATarget)
{
    TOptionFixture f;
    TOutputOptions record;
    record.TargetType = 3;
    record.TargetNorm = 2;
    record.AudioCodec = "mp2";
    record.AudioBitrate = 224000;
    record.AudioSampleRate = 48000;
    EXPECT_EQ(OutputError(f, record), "<no error>");
    EXPECT_EQ(f.Options.Library.CodecObject(ooAudio)->bit_rate, 224000);
    // Opening the encoder shows that the kept 224000 is a rate MP2 accepts at 48000 Hz.
    EXPECT_TRUE(OpenAudioForTask(f.Options));

    TOptionFixture targetEncoder;
    // With no audio encoder named, both the target's own encoder choice and its rate apply.
    record.AudioCodec.clear();
    EXPECT_EQ(OutputError(targetEncoder, record), "<no error>");
    EXPECT_EQ(targetEncoder.Options.Audio.Name, "ac3");
    EXPECT_EQ(targetEncoder.Options.Library.CodecObject(ooAudio)->bit_rate, 448000);
}

TEST(OptionRecords, ExtraOptionTextRules)
{
    // The same three lines must parse alike whether written with real CRLFs or with the literal
    // <CRLF> marker. Names are trimmed and lowercased, a line without '=' gets an empty value, and
    // blank text yields no lines.
    const TOptionLines crlf = ExtraOptionLines("  A=1\r\nB= x \r\nc");
    const TOptionLines marker = ExtraOptionLines("A=1<CRLF>B= x <CRLF>c");
    ASSERT_EQ(crlf.size(), 3u);
    EXPECT_EQ(crlf, marker);
    EXPECT_EQ(crlf[0].first, "a");
    EXPECT_EQ(crlf[1].second, " x ") << "values are not trimmed";
    EXPECT_EQ(crlf[2].second, "");
    EXPECT_TRUE(ExtraOptionLines("  \r\n ").empty());

    TOptionFixture f;
    TOutputOptions record;
    // The name matches after lowercasing, but the untrimmed value " XVID" is five characters long,
    // so the tag check fails.
    record.ExtraOptions = "VTAG= XVID";
    EXPECT_EQ(OutputError(f, record), "tag parameter must be 4 chars or int value");
    record.ExtraOptions = "qmin=3\r\n\r\nqmax=30";
    EXPECT_EQ(OutputError(f, record), "Unrecognized option \"\"") << "an empty line is an option without a name";
    // With strict checking off, the nameless line is dropped and the other two lines apply.
    f.Options.StrictOptions = false;
    EXPECT_EQ(OutputError(f, record), "<no error>");
}

TEST(OptionRecords, InputTextSkipsOutputOnlyLines)
{
    TOptionFixture f;
    TInputOptions record;
    // vf, vpre and newvideo are skipped on an input record: no filter is stored, the unknown
    // preset raises nothing and no stream is requested. The other lines apply, and itsoffset=2
    // becomes 2000000 microseconds.
    record.ExtraOptions = "vf=scale=10:10\nvpre=nosuch\nnewvideo=\nvcodec=h264\ns=320x240\nitsoffset=2";
    record.FormatName = "avi";
    record.StartTime = 1500000;
    record.ProgramID = 3;
    TInputOptions stored;
    ApplyInputOptions(f.Table, stored, &record, "in.avi");
    EXPECT_EQ(f.Options.VideoFilters, "");
    EXPECT_EQ(f.Options.Video.Name, "h264") << "selects the decoder";
    EXPECT_EQ(f.Options.FrameWidth, 320);
    EXPECT_EQ(f.Options.InputTsOffset, 2000000);
    EXPECT_EQ(f.Options.FormatName, "avi");
    EXPECT_EQ(f.Options.StartTime, 1500000);
    EXPECT_EQ(f.Options.ProgramId, 3);
}

TEST(OptionRecords, BitsPixelHooksAndMetadata)
{
    TOptionFixture f;
    TOutputOptions record;
    // A BitsPixel of 12 is refused with the message below, while 32 is accepted.
    record.BitsPixel = 12;
    EXPECT_EQ(OutputError(f, record), "Invalid BitsPixel 12");
    record.BitsPixel = 32;
    record.VideoOutputHook = true;
    record.Metadata.Year = 2010;
    // Track 0 counts as not set and is left out, and the year becomes text. The pairs keep the
    // order year, then title. RecordingTime also lands in TotalDuration.
    record.Metadata.Track = 0;
    record.Metadata.Title = "Clip";
    record.RecordingTime = 5000000;
    EXPECT_EQ(OutputError(f, record), "<no error>");
    EXPECT_EQ(f.Options.BitsPixel, 32);
    EXPECT_TRUE(f.Options.VideoOutputHook);
    EXPECT_FALSE(f.Options.AudioHook);
    EXPECT_EQ(f.Options.TotalDuration, 5000000);
    const std::vector<std::pair<std::string, std::string>> expected = {{"year", "2010"}, {"title", "Clip"}};
    EXPECT_EQ(f.Options.Metadata, expected);
}

TEST(OptionRecords, TimestampIsLocalTime)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // CET-1 is a POSIX zone one hour east of UTC, so 12:00 local on day 25569 is 11:00 UTC, which
    // is 39600 seconds. The old TZ is restored before the check, so a failing check cannot leak
    // the zone into later tests.
    setenv("TZ", "CET-1", 1);
    tzset();
    const int64_t seconds = LocalDaysToUnixSeconds(25569.5); // 1970-01-01 12:00 local
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(seconds, 11 * 3600);
}

TEST(OptionRecords, NewStreamLinesUseTheirKindsLines)
{
    TOptionFixture f;
    // At least one output must exist before new streams can be added.
    f.Outputs = 1;
    TOutputOptions record;
    record.ExtraOptions = "acodec=mp2\nacodec=libmp3lame\nnewaudio=\nnewaudio=\nnewvideo=";
    record.VideoCodec = "mpeg4";
    TOutputOptions stored;
    // The returned lines are handed back to ApplyNewStreamLines below.
    TOptionLines lines = ApplyOutputOptions(f.Table, stored, &record, "out.avi");
    EXPECT_EQ(f.Options.Audio.Name, "mp2") << "the first acodec line serves the first audio stream";
    // The two newaudio lines get the acodec lines in turn, mp2 then libmp3lame. The newvideo line
    // has no vcodec line, so it uses the record's mpeg4.
    ApplyNewStreamLines(f.Table, &record, lines);
    const std::vector<std::string> expected = {"a:mp2", "a:libmp3lame", "v:mpeg4"};
    EXPECT_EQ(f.NewStreams, expected);
}

} // namespace
