// The option table: handlers, their messages, the library-option fall-back and its store.
#include "FFLibraryOptions.h"
#include "FFmpegException.h"
#include "OptionTestSupport.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

namespace {

// Applies one option and returns either the engine exception's message or "<no error>", so each
// test can compare exact messages.
std::string ErrorOf(TOptionFixture& f, const std::string& name, const std::string& value)
{
    try
    {
        f.Table.ApplyOption(name, value);
    }
    catch (const FFmpegException& e)
    {
        return e.what();
    }
    return "<no error>";
}

TEST(OptionTable, TagsTakeFourCharactersOrANumber)
{
    TOptionFixture f;
    // Both three and five characters are refused: a tag must be exactly four characters or a
    // number.
    EXPECT_EQ(ErrorOf(f, "vtag", "XVI"), "tag parameter must be 4 chars or int value");
    EXPECT_EQ(ErrorOf(f, "atag", "XVIDX"), "tag parameter must be 4 chars or int value");
    f.Table.ApplyOption("vtag", "XVID");
    // Four characters pack little-endian, with 'X' in the lowest byte and 'D' in the highest. This
    // is the same value MKTAG builds below.
    EXPECT_EQ(f.Options.Video.Tag, 'X' | 'V' << 8 | 'I' << 16 | static_cast<uint32_t>('D') << 24);
    // 0x55 is read as a number, not as four characters.
    f.Table.ApplyOption("atag", "0x55");
    EXPECT_EQ(f.Options.Audio.Tag, 0x55u);
    f.Table.ApplyOption("vtag", "");
    EXPECT_EQ(f.Options.Video.Tag, MKTAG('X', 'V', 'I', 'D')) << "an empty tag changes nothing";
}

TEST(OptionTable, QscaleBoundsAndRemovedOptions)
{
    TOptionFixture f;
    // The accepted range is open at 0 and closed at 255: 0 and 255.5 both fail, and 255 itself is
    // stored.
    EXPECT_EQ(ErrorOf(f, "qscale", "0"), "qscale must be > 0.0 and <= 255");
    EXPECT_EQ(ErrorOf(f, "qscale", "255.5"), "qscale must be > 0.0 and <= 255");
    f.Table.ApplyOption("qscale", "255");
    EXPECT_EQ(f.Options.VideoQScale, 255);
    // Crop and pad options no longer act; each one fails with a message that points to the filter
    // replacing it.
    EXPECT_EQ(ErrorOf(f, "cropleft", "10"), "Removed, use the crop filter instead");
    EXPECT_EQ(ErrorOf(f, "padcolor", "000000"), "Removed, use the pad filter instead");
    EXPECT_EQ(ErrorOf(f, "pass", "3"), "pass number can be only 1 or 2");
    // Numeric options throw the engine exception on text such as x1 or nan instead of storing some
    // default.
    EXPECT_THROW(f.Table.ApplyOption("v", "x1"), FFmpegException) << "a number that does not parse";
    EXPECT_THROW(f.Table.ApplyOption("aq", "nan"), FFmpegException) << "no quality from a non-number";
}

TEST(OptionTable, PictureSettingsAndTheirErrors)
{
    TOptionFixture f;
    EXPECT_EQ(ErrorOf(f, "r", "fast"), "Incorrect frame rate");
    EXPECT_EQ(ErrorOf(f, "s", "640y"), "Incorrect frame size");
    // 4:0 would divide by zero and "wide" is not a ratio; both get the same message.
    EXPECT_EQ(ErrorOf(f, "aspect", "4:0"), "Incorrect aspect ratio specification.");
    EXPECT_EQ(ErrorOf(f, "aspect", "wide"), "Incorrect aspect ratio specification.");
    EXPECT_EQ(ErrorOf(f, "pix_fmt", "yuv999"), "Unknown pixel format requested: yuv999");
    EXPECT_EQ(ErrorOf(f, "sample_fmt", "s17"), "Invalid sample format \"s17\"");

    // Valid forms: a fractional rate kept exact as 30000/1001, a size abbreviation expanded to
    // 640x480, and a ratio stored as a double.
    f.Table.ApplyOption("r", "30000/1001");
    f.Table.ApplyOption("s", "vga");
    f.Table.ApplyOption("aspect", "16:9");
    f.Table.ApplyOption("pix_fmt", "yuv422p");
    EXPECT_EQ(av_cmp_q(f.Options.FrameRate, AVRational{30000, 1001}), 0);
    EXPECT_EQ(f.Options.FrameWidth, 640);
    EXPECT_EQ(f.Options.FrameHeight, 480);
    EXPECT_DOUBLE_EQ(f.Options.FrameAspectRatio, 16.0 / 9.0);
    EXPECT_EQ(f.Options.FramePixFmt, AV_PIX_FMT_YUV422P);

    TLogCapture log;
    // The word "list" logs the known formats at info level instead of selecting one.
    f.Table.ApplyOption("pix_fmt", "list");
    EXPECT_TRUE(log.Contains("yuv420p", AV_LOG_INFO));
    EXPECT_EQ(f.Options.FramePixFmt, AV_PIX_FMT_YUV422P) << "listing leaves the format alone";
}

TEST(OptionTable, AudioNumbersKeepOnlyPositiveValues)
{
    TOptionFixture f;
    // Zero and negative values are ignored, so the starting 44100 Hz and 2 channels remain.
    f.Table.ApplyOption("ar", "0");
    f.Table.ApplyOption("ac", "-1");
    EXPECT_EQ(f.Options.AudioSampleRate, 44100);
    EXPECT_EQ(f.Options.AudioChannels, 2);
    f.Table.ApplyOption("ar", "22050");
    f.Table.ApplyOption("ac", "1");
    EXPECT_EQ(f.Options.AudioSampleRate, 22050);
    EXPECT_EQ(f.Options.AudioChannels, 1);
}

TEST(OptionTable, BitrateWarnsWhenGivenInKilobits)
{
    TOptionFixture f;
    {
        TLogCapture log;
        // A value as small as 128 looks like kilobits, so a warning is logged at warning level.
        f.Table.ApplyOption("ab", "128");
        EXPECT_TRUE(log.Contains("WARNING: The bitrate parameter is set too low", AV_LOG_WARNING));
    }
    {
        TLogCapture log;
        f.Table.ApplyOption("ab", "128000");
        f.Table.ApplyOption("vb", "500000");
        EXPECT_FALSE(log.Contains("bitrate parameter", AV_LOG_WARNING));
    }
    EXPECT_EQ(f.Options.Library.CodecObject(ooAudio)->bit_rate, 128000);
    EXPECT_EQ(f.Options.Library.CodecObject(ooVideo)->bit_rate, 500000);
}

TEST(OptionTable, CodecNamesCopyAndLibfaac)
{
    TOptionFixture f;
    // "copy" sets the Copy flag and leaves the name empty, and a later empty name does not clear
    // the flag.
    f.Table.ApplyOption("vcodec", "copy");
    f.Table.ApplyOption("vcodec", "");
    EXPECT_TRUE(f.Options.Video.Copy);
    EXPECT_EQ(f.Options.Video.Name, "");
    // The substitution only happens where libfaac is missing. There the name is replaced by aac,
    // and the change is logged at info level.
    if (avcodec_find_encoder_by_name("libfaac"))
        GTEST_SKIP() << "this FFmpeg has libfaac";
    TLogCapture log;
    f.Table.ApplyOption("acodec", "libfaac");
    EXPECT_EQ(f.Options.Audio.Name, "aac");
    EXPECT_TRUE(log.Contains("aac", AV_LOG_INFO));
}

TEST(OptionTable, MapsAndMetadata)
{
    TOptionFixture f;
    // Without a sync part, the sync indices copy the mapped file and stream, here 0 and 1. With
    // one, as in 1:2:0.3, the part after the second colon sets them.
    f.Table.ApplyOption("map", "0.1");
    f.Table.ApplyOption("map", "1:2:0.3");
    ASSERT_EQ(f.Options.StreamMaps.size(), 2u);
    EXPECT_EQ(f.Options.StreamMaps[0].SyncFileIndex, 0);
    EXPECT_EQ(f.Options.StreamMaps[0].SyncStreamIndex, 1);
    EXPECT_EQ(f.Options.StreamMaps[1].FileIndex, 1);
    EXPECT_EQ(f.Options.StreamMaps[1].StreamIndex, 2);
    EXPECT_EQ(f.Options.StreamMaps[1].SyncStreamIndex, 3);

    // This maps output file 0, stream type s, index 1, from input file 1's global data. The
    // mapping turns off automatic copying of stream and global metadata but leaves chapters on.
    f.Table.ApplyOption("map_meta_data", "0,s1:1,g");
    ASSERT_EQ(f.Options.MetaDataMaps.size(), 1u);
    EXPECT_EQ(f.Options.MetaDataMaps[0].Output.Type, 's');
    EXPECT_EQ(f.Options.MetaDataMaps[0].Output.Index, 1);
    EXPECT_EQ(f.Options.MetaDataMaps[0].Input.FileIndex, 1);
    EXPECT_FALSE(f.Options.MetadataStreamsAutoCopy);
    EXPECT_FALSE(f.Options.MetadataGlobalAutoCopy);
    EXPECT_TRUE(f.Options.MetadataChaptersAutoCopy);
    EXPECT_EQ(ErrorOf(f, "map_meta_data", "0,x:1"), "Invalid metadata type x.");

    // Stream indices run from 0 to 19, so 20 is refused and 19 is accepted.
    EXPECT_EQ(ErrorOf(f, "itsscale", "20:1.5"), "stream index over MAX_STREAMS(20)");
    f.Table.ApplyOption("itsscale", "19:1.5");
    EXPECT_EQ(f.Options.InputTsScale[19], 1.5);

    // A missing '=' and an empty key are separate errors. Only the first '=' splits the text, so
    // the value keeps a=b.
    EXPECT_EQ(ErrorOf(f, "metadata", "title"), "Missing =");
    EXPECT_EQ(ErrorOf(f, "metadata", "=x"), "wrong parameter of metadata");
    f.Table.ApplyOption("metadata", "title=a=b");
    ASSERT_EQ(f.Options.Metadata.size(), 1u);
    EXPECT_EQ(f.Options.Metadata[0].second, "a=b");

    // streamid needs a numeric index, a colon and a value; both malformed forms give the same
    // syntax message.
    EXPECT_EQ(ErrorOf(f, "streamid", "1"), "Invalid value \"1\" for option \"streamid\", required syntax is \"index:value\"");
    EXPECT_EQ(ErrorOf(f, "streamid", "a:2"), "Invalid value \"a:2\" for option \"streamid\", required syntax is \"index:value\"");
    f.Table.ApplyOption("streamid", "0:224");
    EXPECT_EQ(f.Options.StreamIds.at(0), 224);
}

TEST(OptionTable, MatricesTimesAndFilters)
{
    TOptionFixture f;
    // A three-value list is a syntax error, while a full list of 64 values, 1 to 64, is stored in
    // order.
    EXPECT_EQ(ErrorOf(f, "intra_matrix", "8,16,19"), "Syntax error in matrix \"8,16,19\" at coeff 2");
    std::string matrix;
    for (int i = 0; i < 64; ++i)
        matrix += (i ? "," : "") + std::to_string(i + 1);
    f.Table.ApplyOption("inter_matrix", matrix);
    ASSERT_EQ(f.Options.InterMatrix.size(), 64u);
    EXPECT_EQ(f.Options.InterMatrix[63], 64);

    EXPECT_EQ(ErrorOf(f, "t", "soon"), "Invalid duration specification for t: soon");
    EXPECT_EQ(ErrorOf(f, "timestamp", "yesterday"), "Invalid date specification for timestamp: yesterday");
    // Durations are stored in microseconds: 1 minute 2.5 seconds is 62.5 s, which is 62500000.
    // Option t also sets TotalDuration.
    f.Table.ApplyOption("t", "00:01:02.5");
    EXPECT_EQ(f.Options.RecordingTime, 62500000);
    EXPECT_EQ(f.Options.TotalDuration, 62500000);
    // The trailing Z marks UTC, so the expected seconds do not depend on the machine's zone.
    f.Table.ApplyOption("timestamp", "2010-07-21 12:00:00Z");
    EXPECT_EQ(f.Options.RecordingTimestamp, 1279713600);

    // The name is trimmed, but the message keeps the text after '='. A name left empty by a
    // leading '=' adds nothing. For a known filter, only the part before '=' is stored.
    EXPECT_EQ(ErrorOf(f, "vbsf", " nosuchfilter=1 "), "Unknown bitstream filter nosuchfilter=1");
    f.Table.ApplyOption("vbsf", "=ignored");
    f.Table.ApplyOption("absf", "aac_adtstoasc=x");
    EXPECT_TRUE(f.Options.Video.BitstreamFilters.empty());
    ASSERT_EQ(f.Options.Audio.BitstreamFilters.size(), 1u);
    EXPECT_EQ(f.Options.Audio.BitstreamFilters[0], "aac_adtstoasc");
}

TEST(OptionTable, NewStreamsNeedAnOutput)
{
    // Two fixtures refuse new streams: one built with false and one with no outputs. Once Outputs
    // is 1, the request is recorded as "s:" because no subtitle encoder is named.
    TOptionFixture noHost(false);
    EXPECT_EQ(ErrorOf(noHost, "newaudio", ""), "At least one output file must be specified");
    TOptionFixture f;
    EXPECT_EQ(ErrorOf(f, "newvideo", ""), "At least one output file must be specified");
    f.Outputs = 1;
    f.Table.ApplyOption("newsubtitle", "");
    ASSERT_EQ(f.NewStreams.size(), 1u);
    EXPECT_EQ(f.NewStreams[0], "s:");
}

TEST(OptionTable, IgnoredOptionsAreLogged)
{
    TOptionFixture f;
    TLogCapture log;
    // "y" does nothing and "timelimit" is unavailable; both are only logged, at info and warning
    // level respectively.
    f.Table.ApplyOption("y", "");
    f.Table.ApplyOption("timelimit", "10");
    EXPECT_TRUE(log.Contains("Do nothing: option - y", AV_LOG_INFO));
    EXPECT_TRUE(log.Contains("Warning: -timelimit not implemented on Windows", AV_LOG_WARNING));
}

TEST(LibraryOptions, UnknownNamesAndValuesStrictAndLenient)
{
    TOptionFixture f;
    // A name that no handler or library object knows fails in strict mode, and its message is kept
    // as LastOptionError. Bad values fail too, even for options private to one encoder.
    EXPECT_EQ(ErrorOf(f, "nosuchoption", "1"), "Unrecognized option \"nosuchoption\"");
    EXPECT_EQ(LastOptionError(), "Unrecognized option \"nosuchoption\"");
    EXPECT_EQ(ErrorOf(f, "g", "many"), "Invalid value \"many\" for option \"g\"");
    EXPECT_EQ(ErrorOf(f, "coder", "9999"), "Invalid value \"9999\" for option \"coder\"") << "private options are checked too";

    // In lenient mode, the same unknown name and bad value pass silently, and nothing is added to
    // the store.
    f.Options.StrictOptions = false;
    EXPECT_EQ(ErrorOf(f, "nosuchoption", "1"), "<no error>");
    EXPECT_EQ(ErrorOf(f, "ab", "lots"), "<no error>");
    EXPECT_TRUE(f.Options.Library.Entries().empty());

    // A blank name is rejected without touching the last error.
    SetLastOptionError("unchanged");
    EXPECT_FALSE(f.Table.SetLibraryOption("  ", "1"));
    EXPECT_EQ(LastOptionError(), "unchanged");
}

TEST(LibraryOptions, StoreKeepsNamesObjectsAndText)
{
    TOptionFixture f;
    f.Table.ApplyOption("crf", "24");        // libx264 private only
    f.Table.ApplyOption("vb", "800000");     // prefix rule: "b" on video
    f.Table.ApplyOption("abt", "32000");     // prefix rule: "bt" on audio
    f.Table.ApplyOption("packetsize", "2324"); // container
    f.Table.ApplyOption("b", "1150000");     // the old "b" is a video option only
    f.Table.ApplyOption("flags", "+loop");
    // Each entry keeps the resolved name, a bitmask of the objects that took it, and the value
    // text. crf is only encoder-private, so no object bit is set. The v and a prefixes pick the
    // video or audio codec, and packetsize goes to the container.
    const auto& entries = f.Options.Library.Entries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].Name, "crf");
    EXPECT_EQ(entries[0].Objects, 0u);
    EXPECT_EQ(entries[1].Name, "b");
    EXPECT_EQ(entries[1].Objects, 1u << ooVideo);
    EXPECT_EQ(entries[2].Name, "bt");
    EXPECT_EQ(entries[2].Objects, 1u << ooAudio);
    EXPECT_EQ(entries[3].Objects, 1u << ooFormat);
    EXPECT_EQ(entries[4].Objects, 1u << ooVideo);
    EXPECT_EQ(entries[5].Value, "+loop");
    // The plain "b" lands only on video, so the audio bit rate still matches a fresh fixture's,
    // while abt set the audio tolerance.
    TOptionFixture untouched;
    EXPECT_EQ(f.Options.Library.CodecObject(ooAudio)->bit_rate, untouched.Options.Library.CodecObject(ooAudio)->bit_rate)
        << "\"b\" left the audio bit rate alone";
    EXPECT_EQ(f.Options.Library.CodecObject(ooAudio)->bit_rate_tolerance, 32000);
    EXPECT_EQ(f.Options.Library.FormatObject()->packet_size, 2324u);
}

TEST(LibraryOptions, ScalerOptionsReachTheScalerObject)
{
    TOptionFixture f;
    // The scaler flags start at 4, and naming lanczos sets the value 0x200.
    EXPECT_EQ(f.Options.Library.ScalerFlags(), 4);
    f.Table.ApplyOption("sws_flags", "lanczos");
    EXPECT_EQ(f.Options.Library.ScalerFlags(), 0x200);
}

} // namespace

namespace {

// Hostile values for every name of the table and of the legacy vocabulary: the only failure
// allowed is the engine's exception with a message.
TEST(OptionTable, HostileValuesOnlyRaiseEngineErrors)
{
    // Every table name, some library names and an empty name are each paired with every value
    // below. The values include empty, punctuation, overflowing, non-numeric and 5000-character
    // text.
    const char* const names[] = {
        "L", "h", "y", "timelimit", "dump", "hex", "re", "loop_input", "copyts", "copytb", "shortest", "xerror",
        "intra", "vn", "sameq", "deinterlace", "psnr", "qphist", "force_fps", "an", "sn", "isync", "vstats",
        "dframes", "vframes", "aframes", "loop_output", "v", "threads", "vsync", "async", "vglobal", "programid",
        "copyinkf", "vdt", "me_threshold", "top", "dc", "vol", "vc", "ar", "ac", "pass", "fs", "adrift_threshold",
        "dts_delta_threshold", "aq", "qscale", "muxdelay", "muxpreload", "f", "passlogfile", "vstats_file",
        "vlang", "alang", "slang", "force_key_frames", "rc_override", "tvstd", "vf", "vfilters", "t", "ss",
        "itsoffset", "timestamp", "map", "map_meta_data", "map_chapters", "itsscale", "metadata", "target", "b",
        "vb", "ab", "r", "s", "aspect", "pix_fmt", "sample_fmt", "cropleft", "padtop", "vcodec", "acodec",
        "scodec", "vtag", "atag", "stag", "newvideo", "newaudio", "newsubtitle", "streamid", "intra_matrix",
        "inter_matrix", "vhook", "absf", "vbsf", "sbsf", "apre", "vpre", "spre", "fpre", "flags", "flags2",
        "partitions", "me_method", "deblockalpha", "psy_trellis", "cqp", "directpred", "g", "crf", "muxrate",
        "packetsize", "abt", "bt", "",
    };
    const std::string values[] = {
        "", "=", ":", ",", ".", "-", "+", "-1", "0", "99999999999999999999", "1e999", "nan", "\xff\xfe", "+-+-",
        "pal-", "0,x9:1,q", "0:99999999999", std::string(5000, '9'), std::string(5000, ','),
    };
    // Capturing the log keeps thousands of messages off the console.
    TLogCapture quiet;
    for (const char* name : names)
        for (const std::string& value : values)
        {
            // A fresh fixture for each pair keeps one value's side effects from shaping the next.
            TOptionFixture f;
            try
            {
                f.Table.ApplyOption(name, value);
            }
            catch (const FFmpegException&)
            {
            }
            catch (const std::exception& e)
            {
                // Any other standard exception is a failure. The value is cut to 40 characters so
                // the 5000-character ones stay readable.
                ADD_FAILURE() << name << "=" << value.substr(0, 40) << ": " << e.what();
            }
        }
}

} // namespace
