// Output records as the output option builder fills them for the catalogue presets, one row per
// family of options: each applies under strict options and opens the real encoders with the
// values the preset asks for.
#include "FFOptionRecords.h"
#include "OptionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Extra option text as a record carries it: name=value items separated by CR LF; kStd ends with a
// separator and kPsp does not, so the rows cover both endings.
const char* const kStd =
    "flags=+loop\r\ncmp=+chroma\r\ndeblockalpha=0\r\ndeblockbeta=0\r\ncrf=24\r\nrefs=1\r\ncoder=0\r\n"
    "me_range=16\r\nsubq=5\r\npartitions=+parti4x4+parti8x8+partp8x8\r\ng=250\r\nkeyint_min=25\r\n"
    "level=30\r\nqmin=10\r\nqmax=51\r\ntrellis=2\r\nsc_threshold=40\r\ni_qfactor=0.71\r\n";
const char* const kPsp =
    "flags=+loop\r\ncmp=+chroma\r\npartitions=+parti4x4+partp8x8+partb8x8\r\nme_method=umh\r\nsubq=5\r\n"
    "trellis=1\r\nrefs=2\r\nbf=1\r\ncoder=1\r\nme_range=16\r\ng=300\r\nkeyint_min=25\r\nsc_threshold=40\r\n"
    "i_qfactor=0.71\r\nbt=64k\r\nmaxrate=4M\r\nbufsize=4M\r\nrc_eq='blurCplx^(1-qComp)'\r\nqcomp=0.6\r\n"
    "qmin=10\r\nqmax=51\r\nqdiff=4\r\nlevel=21";

// One catalogue preset: Fill sets a record as the builder would, the expected encoder names and
// rates are compared with the task and the opened encoders, and Check, when set, tests what is
// particular to the row. AudioSampleRate is compared with the task's options; a zero AudioBitrate
// skips the audio bit-rate check.
struct TPresetRow
{
    const char* Name;
    std::function<void(TOutputOptions&)> Fill;
    const char* VideoEncoder; // nullptr: video disabled or left to the container
    int64_t VideoBitrate;
    const char* AudioEncoder; // nullptr: left to the container
    int64_t AudioBitrate;
    int AudioSampleRate;
    std::function<void(const TTaskOptions&, AVCodecContext* video, AVCodecContext* audio)> Check;
};

// Video and Audio each set four record fields, storing the values as given, to keep the rows
// short.
void Video(TOutputOptions& r, const char* codec, const char* size, const char* rate, int bitrate)
{
    r.VideoCodec = codec;
    r.FrameSize = size;
    r.FrameRate = rate;
    r.VideoBitrate = bitrate;
}

void Audio(TOutputOptions& r, const char* codec, int rate, int channels, int bitrate)
{
    r.AudioCodec = codec;
    r.AudioSampleRate = rate;
    r.AudioChannels = channels;
    r.AudioBitrate = bitrate;
}

const std::vector<TPresetRow>& Rows()
{
    // Built once on the first call; the rows cover codec tags and aspect, presets, raw extra
    // options, targets with their norms, rate-control limits and audio-only records.
    static const std::vector<TPresetRow> rows = {
        {"AVI 0", [](TOutputOptions& r) { Video(r, "mpeg4", "1280x720", "", 4500000); r.VideoTag = "XVID";
                                          r.AspectRatio = "16:9"; Audio(r, "libmp3lame", 44100, 2, 192000); },
         "mpeg4", 4500000, "libmp3lame", 192000, 44100,
         [](const TTaskOptions& o, AVCodecContext* v, AVCodecContext*) {
             // MKTAG packs the four characters into a codec_tag value, so the record's tag text
             // must reach the encoder unchanged.
             EXPECT_EQ(v->codec_tag, MKTAG('X', 'V', 'I', 'D'));
             EXPECT_DOUBLE_EQ(o.FrameAspectRatio, 16.0 / 9.0);
         }},
        {"AVI 1", [](TOutputOptions& r) { Video(r, "libx264", "", "", 4200000); r.VideoPreset = "libx264-default";
                                          Audio(r, "libmp3lame", 44100, 2, 256000); },
         "libx264", 4200000, "libmp3lame", 256000, 44100,
         [](const TTaskOptions&, AVCodecContext* v, AVCodecContext*) {
             // The libx264-default preset must show in the stream: a one-frame encode's first
             // sequence parameter set carries profile_idc 100.
             EXPECT_EQ(ReadH264Profile(EncodeVideo(v, 1)).ProfileIdc, 100);
         }},
        {"AVI 21", [](TOutputOptions& r) { Video(r, "mjpeg", "640x480", "", 4096000); Audio(r, "pcm_s16le", 44100, 2, 1411000); },
         "mjpeg", 4096000, "pcm_s16le", 0, 44100, nullptr},
        {"MP4 0", [](TOutputOptions& r) { Video(r, "libx264", "320x240", "30", 640000); r.ExtraOptions = kStd;
                                          Audio(r, "libfaac", 44100, 2, 128000); },
         "libx264", 640000, "aac", 128000, 44100,
         [](const TTaskOptions& o, AVCodecContext* v, AVCodecContext*) {
             // The record names libfaac, yet the row expects the task's audio encoder to be aac;
             // the rate text 30 must become 30/1, and level=30 from kStd must reach the encoder.
             EXPECT_EQ(av_cmp_q(o.FrameRate, AVRational{30, 1}), 0);
             EXPECT_EQ(v->level, 30);
         }},
        {"MP4 5", [](TOutputOptions& r) { Video(r, "libx264", "848x480", "30000/1001", 2600000); r.ExtraOptions = kPsp;
                                          r.FormatName = "psp"; r.AspectRatio = "16:9"; Audio(r, "libfaac", 48000, 2, 256000); },
         "libx264", 2600000, "aac", 256000, 48000,
         [](const TTaskOptions& o, AVCodecContext* v, AVCodecContext*) {
             // The psp format name comes through, and maxrate=4M from kPsp reaches the encoder as
             // 4000000.
             EXPECT_EQ(o.FormatName, "psp");
             EXPECT_EQ(v->rc_max_rate, 4000000);
         }},
        {"MPEG 0", [](TOutputOptions& r) { Video(r, "mpeg2video", "1920x1080", "30000/1001", 15000000); r.AspectRatio = "4:3";
                                           r.VideoMaxRate = r.VideoMinRate = 15000000; r.VideoBufSize = 6881000;
                                           Audio(r, "mp2", 48000, 2, 224000); },
         "mpeg2video", 15000000, "mp2", 224000, 48000,
         [](const TTaskOptions&, AVCodecContext* v, AVCodecContext*) {
             // Min and max rate were both set to 15000000, and the buffer size passes unchanged.
             EXPECT_EQ(v->rc_min_rate, 15000000);
             EXPECT_EQ(v->rc_buffer_size, 6881000);
         }},
        {"MPEG 3 (dvd, pal)", [](TOutputOptions& r) { r.TargetType = 3; r.TargetNorm = 1; r.FrameRate = "25";
                                                      r.AspectRatio = "4:3"; r.VideoBitrate = 4000000;
                                                      Audio(r, "mp2", 48000, 2, 224000); },
         "mpeg2video", 6000000, "mp2", 224000, 48000,
         [](const TTaskOptions& o, AVCodecContext* v, AVCodecContext*) {
             // The row expects 720x576, the dvd format and a video bit rate of 6000000, not the
             // record's 4000000.
             EXPECT_EQ(v->width, 720);
             EXPECT_EQ(v->height, 576);
             EXPECT_EQ(o.FormatName, "dvd");
         }},
        {"MPEG 11 (svcd, pal)", [](TOutputOptions& r) { r.TargetType = 2; r.TargetNorm = 1; r.FrameRate = "25";
                                                        r.VideoBitrate = 2376000; Audio(r, "mp2", 44100, 2, 224000); },
         "mpeg2video", 2040000, "mp2", 224000, 44100,
         [](const TTaskOptions&, AVCodecContext* v, AVCodecContext*) {
             // Here too the record's 2376000 gives way to 2040000; the private scan_offset option
             // is read back as text.
             EXPECT_EQ(OptionText(v->priv_data, "scan_offset"), "true") << "the old flags=+scan_offset";
             EXPECT_EQ(v->rc_max_rate, 2516000);
             EXPECT_EQ(v->rc_buffer_size, 1835008);
             EXPECT_EQ(v->gop_size, 15);
             EXPECT_EQ(v->height, 576);
         }},
        {"MPEG 12 (vcd, ntsc)", [](TOutputOptions& r) { r.TargetType = 1; r.TargetNorm = 2; r.FrameRate = "30000/1001";
                                                        r.VideoBitrate = 1150000; Audio(r, "mp2", 44100, 2, 224000); },
         "mpeg1video", 1150000, "mp2", 224000, 44100,
         [](const TTaskOptions&, AVCodecContext* v, AVCodecContext*) { EXPECT_EQ(v->height, 240); }},
        {"RM 0", [](TOutputOptions& r) { r.VideoCodec = "rv20"; r.VideoBitrate = 1024000; },
         "rv20", 1024000, nullptr, 0, 0, nullptr},
        {"WMV 4", [](TOutputOptions& r) { Video(r, "wmv2", "192x144", "20", 176000); Audio(r, "wmav2", 32000, 2, 48000); },
         "wmv2", 176000, "wmav2", 48000, 32000, nullptr},
        {"MOV 9", [](TOutputOptions& r) { r.VideoCodec = "svq1"; r.VideoBitrate = 921600; Audio(r, "adpcm_ima_qt", 44100, 2, 352000); },
         "svq1", 921600, "adpcm_ima_qt", 0, 44100, nullptr},
        {"3GP 0", [](TOutputOptions& r) { Video(r, "h263", "176x144", "12", 240000); r.AudioSampleRate = 8000; r.AudioChannels = 1; },
         "h263", 240000, nullptr, 0, 0, nullptr},
        {"OGG 3", [](TOutputOptions& r) { r.DisableVideo = true; r.VideoCodec = "libtheora"; r.ExtraOptions = "aq=4.97";
                                          Audio(r, "libvorbis", 44100, -1, -1); },
         nullptr, 0, "libvorbis", 0, 44100,
         [](const TTaskOptions& o, AVCodecContext*, AVCodecContext* a) {
             // Video stays disabled although a video codec is named; aq=4.97 must turn on quality
             // scale with global_quality 586, which is 4.97 times FF_QP2LAMBDA (118), 586.46,
             // without its fraction.
             EXPECT_TRUE(o.Video.Disable);
             EXPECT_TRUE(a->flags & AV_CODEC_FLAG_QSCALE);
             EXPECT_EQ(a->global_quality, 586);
         }},
        {"FLAC 5", [](TOutputOptions& r) { r.DisableVideo = true; r.AudioCodec = "flac"; r.ExtraOptions = "compression_level=5"; },
         nullptr, 0, "flac", 0, 44100,
         [](const TTaskOptions&, AVCodecContext*, AVCodecContext* a) { EXPECT_EQ(a->compression_level, 5); }},
        {"AAC 0", [](TOutputOptions& r) { r.DisableVideo = true; Audio(r, "libfaac", 16000, 1, 96000); },
         nullptr, 0, "aac", 96000, 16000, nullptr},
    };
    return rows;
}

TEST(PresetRecords, RepresentativeRowsReachTheRealEncoders)
{
    for (const TPresetRow& row : Rows())
    {
        SCOPED_TRACE(row.Name);
        // A fresh fixture per row, so nothing from an earlier row carries over; by default it has
        // a host.
        TOptionFixture f;
        TOutputOptions record;
        row.Fill(record);
        TOutputOptions stored;
        // A failed assertion returns from the whole test, so the rows after a failing one go
        // unchecked in that run.
        ASSERT_NO_THROW(ApplyOutputOptions(f.Table, stored, &record, "out"));

        TCodecContextPtr video;
        if (row.VideoEncoder)
        {
            // The task must already name the expected encoder, so the fallback of
            // OpenVideoForTask, used only when the task names none, is never what opens here.
            ASSERT_EQ(f.Options.Video.Name, row.VideoEncoder);
            video = OpenVideoForTask(f.Options);
            ASSERT_TRUE(video) << "video encoder did not open";
            // Read from the opened context, after the task's library options were applied.
            EXPECT_EQ(video->bit_rate, row.VideoBitrate);
        }
        TCodecContextPtr audio;
        if (row.AudioEncoder)
        {
            ASSERT_EQ(f.Options.Audio.Name, row.AudioEncoder);
            EXPECT_EQ(f.Options.AudioSampleRate, row.AudioSampleRate);
            audio = OpenAudioForTask(f.Options);
            ASSERT_TRUE(audio) << "audio encoder did not open";
            // Rows with a zero audio bit rate (PCM, ADPCM, Vorbis, FLAC) skip this comparison.
            if (row.AudioBitrate)
            {
                EXPECT_EQ(audio->bit_rate, row.AudioBitrate);
            }
        }
        // Sides left unopened reach Check as null contexts, so each Check reads only the sides its
        // row opens.
        if (row.Check)
            row.Check(f.Options, video.get(), audio.get());
    }
}

} // namespace
