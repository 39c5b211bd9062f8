/*
 * Turns a preset choice into encoder settings. kRecipes holds one TFormatRecipe per preset slot,
 * made of values shared by the format plus a rows array. Each rows array is as long as that
 * format's caption list in the catalogue, so a stored preset index picks the row at the same
 * position. RecipeForSlot hands out a recipe, and ApplyPresetValues overlays one TPresetValues
 * record onto a TOutputOptions, writing only the fields the record sets, so records applied one
 * after another build the final options with later values winning. The two x264 option texts are
 * shared blocks that rows and recipes refer to by name.
 */
#include "PresetRecipes.h"

#include "FFOptionRecords.h"

#include <array>

// Holds x264 options as key=value lines, each ended by CR LF, the last one included. MP4 rows 0, 1
// and 3 use it as ExtraOptions, and so do the four recipes that share kAppleX264.
// ApplyPresetValues assigns ExtraOptions whole, so a record applied later with its own
// ExtraOptions replaces this block instead of adding to it.
constexpr char X264StandardOptions[] = "flags=+loop\r\n"
                                       "cmp=+chroma\r\n"
                                       "deblockalpha=0\r\n"
                                       "deblockbeta=0\r\n"
                                       "crf=24\r\n"
                                       "refs=1\r\n"
                                       "coder=0\r\n"
                                       "me_range=16\r\n"
                                       "subq=5\r\n"
                                       "partitions=+parti4x4+parti8x8+partp8x8\r\n"
                                       "g=250\r\n"
                                       "keyint_min=25\r\n"
                                       "level=30\r\n"
                                       "qmin=10\r\n"
                                       "qmax=51\r\n"
                                       "trellis=2\r\n"
                                       "sc_threshold=40\r\n"
                                       "i_qfactor=0.71\r\n";

// Uses the same key=value layout with CR LF separators, but the last line, level=21, has no
// terminator. It goes with FormatName "psp": MP4 rows 5 to 8 carry both values in the row itself,
// and one device recipe carries both in its Common.
constexpr char X264PspOptions[] = "flags=+loop\r\n"
                                  "cmp=+chroma\r\n"
                                  "partitions=+parti4x4+partp8x8+partb8x8\r\n"
                                  "me_method=umh\r\n"
                                  "subq=5\r\n"
                                  "trellis=1\r\n"
                                  "refs=2\r\n"
                                  "bf=1\r\n"
                                  "coder=1\r\n"
                                  "me_range=16\r\n"
                                  "g=300\r\n"
                                  "keyint_min=25\r\n"
                                  "sc_threshold=40\r\n"
                                  "i_qfactor=0.71\r\n"
                                  "bt=64k\r\n"
                                  "maxrate=4M\r\n"
                                  "bufsize=4M\r\n"
                                  "rc_eq='blurCplx^(1-qComp)'\r\n"
                                  "qcomp=0.6\r\n"
                                  "qmin=10\r\n"
                                  "qmax=51\r\n"
                                  "qdiff=4\r\n"
                                  "level=21";

namespace
{

// One row per preset, in preset-index order. Values shared by a whole format live in its recipe
// below (Common or EveryRow), not in the rows.
// clang-format off
constexpr TPresetValues kAVIRows[] = {
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "1280x720", .AspectRatio = "16:9", .VideoBitrate = 4500000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 0
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = "1920x1080", .AspectRatio = "16:9", .VideoBitrate = 4200000, .AudioCodec = "libmp3lame", .AudioBitrate = 256000}, // 1
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 2500000, .AudioCodec = "libmp3lame", .AudioBitrate = 256000}, // 2
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 1500000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 3
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 4
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "720x540", .VideoBitrate = 2500000, .AudioCodec = "libmp3lame", .AudioBitrate = 256000}, // 5
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "512x384", .VideoBitrate = 1500000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 6
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "320x240", .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 7
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 1200000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 8
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 9
    {.VideoCodec = "mpeg4", .VideoTag = "FMP4", .FrameSize = "320x240", .VideoBitrate = 460000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 10
    {.VideoCodec = "mpeg4", .VideoTag = "FMP4", .FrameSize = "240x180", .VideoBitrate = 324000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 11
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 1600000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 12
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "480x272", .VideoBitrate = 760000, .AudioCodec = "libmp3lame", .AudioBitrate = 128000}, // 13
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "720x480", .VideoBitrate = 1400000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 14
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "640x480", .VideoBitrate = 1000000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 15
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "320x240", .VideoBitrate = 600000, .AudioCodec = "libmp3lame", .AudioBitrate = 128000}, // 16
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "720x480", .FrameRate = "30", .VideoBitrate = 1200000, .AudioCodec = "libmp3lame", .AudioBitrate = 705000}, // 17
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 224000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 18
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 460000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 19
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "160x120", .FrameRate = "15", .VideoBitrate = 480000, .AudioCodec = "libmp3lame", .AudioBitrate = 128000}, // 20
    {.VideoCodec = "mjpeg", .FrameSize = "640x480", .VideoBitrate = 4096000, .AudioCodec = "pcm_s16le", .AudioBitrate = 1411000}, // 21
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "640x480", .FrameRate = "25", .VideoBitrate = 1500000, .AudioCodec = "libmp3lame", .AudioBitrate = 128000}, // 22
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "320x240", .FrameRate = "30", .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioBitrate = 96000}, // 23
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "640x480", .FrameRate = "30", .VideoBitrate = 2000000, .AudioCodec = "libmp3lame", .AudioBitrate = 128000}, // 24
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "320x240", .VideoBitrate = 2700000, .AudioCodec = "libmp3lame", .AudioBitrate = 128000}, // 25
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 1000000, .AudioCodec = "libmp3lame", .AudioBitrate = 128000}, // 26
    {.VideoCodec = "mpeg4", .VideoTag = "DIVX", .VideoBitrate = 1200000, .AudioCodec = "libmp3lame", .AudioBitrate = 192000}, // 27
    {.VideoCodec = "rawvideo", .AudioCodec = "pcm_s16le", .AudioBitrate = 1411000}, // 28
};
// The rows switch encoders as they go. Rows 0, 1 and 3 name libx264 with X264StandardOptions, and
// row 4 names libx264 with a preset name instead. Rows 5 to 8 switch the container name to "psp"
// and use X264PspOptions, and rows 9 to 18 use mpeg4 with no extra options. Rows 4 and 5 share
// size, rate and bitrates and differ only in container, preset and option block. The audio encoder
// and channel count come from the recipe's EveryRow, and rows 14 to 16 set no frame size.
constexpr TPresetValues kMP4Rows[] = {
    {.VideoCodec = "libx264", .FrameSize = "320x240", .FrameRate = "30", .VideoBitrate = 640000, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtraOptions = X264StandardOptions}, // 0
    {.VideoCodec = "libx264", .FrameSize = "640x480", .FrameRate = "30", .VideoBitrate = 640000, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtraOptions = X264StandardOptions}, // 1
    {.VideoCodec = "mpeg4", .FrameSize = "320x240", .FrameRate = "30", .VideoBitrate = 600000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 2
    {.VideoCodec = "libx264", .FrameSize = "640x420", .FrameRate = "30", .VideoBitrate = 640000, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtraOptions = X264StandardOptions}, // 3
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = "848x480", .FrameRate = "30000/1001", .AspectRatio = "16:9", .VideoBitrate = 2600000, .AudioSampleRate = 48000, .AudioBitrate = 256000}, // 4
    {.FormatName = "psp", .VideoCodec = "libx264", .FrameSize = "848x480", .FrameRate = "30000/1001", .AspectRatio = "16:9", .VideoBitrate = 2600000, .AudioSampleRate = 48000, .AudioBitrate = 256000, .ExtraOptions = X264PspOptions}, // 5
    {.FormatName = "psp", .VideoCodec = "libx264", .FrameSize = "848x480", .FrameRate = "30000/1001", .AspectRatio = "16:9", .VideoBitrate = 2600000, .AudioSampleRate = 48000, .AudioBitrate = 768000, .ExtraOptions = X264PspOptions}, // 6
    {.FormatName = "psp", .VideoCodec = "libx264", .FrameSize = "368x208", .FrameRate = "30000/1001", .AspectRatio = "16:9", .VideoBitrate = 520000, .AudioSampleRate = 48000, .AudioBitrate = 128000, .ExtraOptions = X264PspOptions}, // 7
    {.FormatName = "psp", .VideoCodec = "libx264", .FrameSize = "480x272", .FrameRate = "30000/1001", .AspectRatio = "16:9", .VideoBitrate = 720000, .AudioSampleRate = 48000, .AudioBitrate = 128000, .ExtraOptions = X264PspOptions}, // 8
    {.VideoCodec = "mpeg4", .FrameSize = "640x480", .VideoBitrate = 1200000, .AudioSampleRate = 24000, .AudioBitrate = 96000}, // 9
    {.VideoCodec = "mpeg4", .FrameSize = "320x240", .VideoBitrate = 640000, .AudioSampleRate = 22050, .AudioBitrate = 64000}, // 10
    {.VideoCodec = "mpeg4", .FrameSize = "720x480", .VideoBitrate = 1200000, .AudioSampleRate = 48000, .AudioBitrate = 96000}, // 11
    {.VideoCodec = "mpeg4", .FrameSize = "176x144", .FrameRate = "15", .VideoBitrate = 120000, .AudioSampleRate = 44100, .AudioBitrate = 96000}, // 12
    {.VideoCodec = "mpeg4", .FrameSize = "128x96", .FrameRate = "12", .VideoBitrate = 56000, .AudioSampleRate = 22050, .AudioBitrate = 56000}, // 13
    {.VideoCodec = "mpeg4", .FrameRate = "25", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 256000}, // 14
    {.VideoCodec = "mpeg4", .FrameRate = "25", .VideoBitrate = 1200000, .AudioSampleRate = 48000, .AudioBitrate = 192000}, // 15
    {.VideoCodec = "mpeg4", .FrameRate = "25", .VideoBitrate = 700000, .AudioSampleRate = 48000, .AudioBitrate = 128000}, // 16
    {.VideoCodec = "mpeg4", .FrameSize = "640x480", .FrameRate = "24", .VideoBitrate = 1500000, .AudioSampleRate = 48000, .AudioBitrate = 128000}, // 17
    {.VideoCodec = "mpeg4", .FrameSize = "320x240", .FrameRate = "30", .VideoBitrate = 768000, .AudioSampleRate = 48000, .AudioBitrate = 96000}, // 18
};
// Only rows 0 and 1 name a video encoder, both libx264 with the libx264-default preset; rows 2 to
// 4 give size, rate and bitrates only. The recipe for these rows adds no shared values, so each
// row sets its own channel count, mono only in row 4.
constexpr TPresetValues kFLVRows[] = {
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 1200000, .AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 160000}, // 0
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameRate = "20", .VideoBitrate = 930000, .AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 160000}, // 1
    {.FrameSize = "352x288", .FrameRate = "15", .VideoBitrate = 780000, .AudioSampleRate = 22050, .AudioChannels = 2, .AudioBitrate = 64000}, // 2
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 640000, .AudioSampleRate = 11025, .AudioChannels = 2, .AudioBitrate = 48000}, // 3
    {.FrameSize = "276x144", .FrameRate = "15", .VideoBitrate = 480000, .AudioSampleRate = 11025, .AudioChannels = 1, .AudioBitrate = 24000}, // 4
};
// Neither these rows nor their recipe name any encoder. The rows give frame rate, bitrates and
// channels, and rows 2 to 4 also give a frame size.
constexpr TPresetValues kSWFRows[] = {
    {.FrameRate = "25", .VideoBitrate = 1200000, .AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 160000}, // 0
    {.FrameRate = "25", .VideoBitrate = 920000, .AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 112000}, // 1
    {.FrameSize = "352x288", .FrameRate = "15", .VideoBitrate = 780000, .AudioSampleRate = 22050, .AudioChannels = 2, .AudioBitrate = 64000}, // 2
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 640000, .AudioSampleRate = 11025, .AudioChannels = 2, .AudioBitrate = 48000}, // 3
    {.FrameSize = "176x144", .FrameRate = "15", .VideoBitrate = 480000, .AudioSampleRate = 11025, .AudioChannels = 1, .AudioBitrate = 24000}, // 4
};
// There are two kinds of rows. Rows 2, 3 and 10 to 13 name no encoder and set a TargetType with a
// TargetNorm, the only rows in the file to do so. Rows 0 and 4 to 9 name an encoder and set the
// maximum and minimum rate equal to the bitrate, plus a buffer size; e.g. row 6 uses 1150000 for
// all three with buffer 527000. Row 1 sets neither kind. The mp2 audio encoder and two channels
// come from EveryRow.
constexpr TPresetValues kMPEGRows[] = {
    {.VideoCodec = "mpeg2video", .FrameSize = "1920x1080", .FrameRate = "30000/1001", .AspectRatio = "4:3", .VideoBitrate = 15000000, .VideoMaxRate = 15000000, .VideoMinRate = 15000000, .VideoBufSize = 6881000, .AudioSampleRate = 48000, .AudioBitrate = 224000}, // 0
    {.VideoCodec = "mpeg2video", .FrameSize = "1280x720", .FrameRate = "30000/1001", .AspectRatio = "4:3", .VideoBitrate = 9000000, .AudioSampleRate = 48000, .AudioBitrate = 224000}, // 1
    {.FrameRate = "30000/1001", .AspectRatio = "4:3", .VideoBitrate = 4000000, .TargetType = 3, .TargetNorm = 2, .AudioSampleRate = 48000, .AudioBitrate = 224000}, // 2
    {.FrameRate = "25", .AspectRatio = "4:3", .VideoBitrate = 4000000, .TargetType = 3, .TargetNorm = 1, .AudioSampleRate = 48000, .AudioBitrate = 224000}, // 3
    {.VideoCodec = "mpeg1video", .FrameRate = "30000/1001", .VideoBitrate = 4000000, .VideoMaxRate = 4000000, .VideoMinRate = 4000000, .VideoBufSize = 1835000, .AudioSampleRate = 44100, .AudioBitrate = 224000}, // 4
    {.VideoCodec = "mpeg2video", .FrameRate = "30000/1001", .VideoBitrate = 4000000, .VideoMaxRate = 4000000, .VideoMinRate = 4000000, .VideoBufSize = 1835000, .AudioSampleRate = 44100, .AudioBitrate = 224000}, // 5
    {.VideoCodec = "mpeg1video", .FrameSize = "720x480", .FrameRate = "30000/1001", .VideoBitrate = 1150000, .VideoMaxRate = 1150000, .VideoMinRate = 1150000, .VideoBufSize = 527000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 6
    {.VideoCodec = "mpeg1video", .FrameSize = "720x480", .FrameRate = "30000/1001", .VideoBitrate = 860000, .VideoMaxRate = 860000, .VideoMinRate = 860000, .VideoBufSize = 394000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 7
    {.VideoCodec = "mpeg1video", .FrameSize = "320x240", .FrameRate = "30000/1001", .VideoBitrate = 780000, .VideoMaxRate = 780000, .VideoMinRate = 780000, .VideoBufSize = 357000, .AudioSampleRate = 44100, .AudioBitrate = 112000}, // 8
    {.VideoCodec = "mpeg1video", .FrameSize = "720x480", .FrameRate = "30", .VideoBitrate = 2000000, .VideoMaxRate = 2000000, .VideoMinRate = 2000000, .VideoBufSize = 917000, .AudioSampleRate = 44100, .AudioBitrate = 192000}, // 9
    {.FrameRate = "30000/1001", .AspectRatio = "4:3", .VideoBitrate = 2376000, .TargetType = 2, .TargetNorm = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000}, // 10
    {.FrameRate = "25", .AspectRatio = "4:3", .VideoBitrate = 2376000, .TargetType = 2, .TargetNorm = 1, .AudioSampleRate = 44100, .AudioBitrate = 224000}, // 11
    {.FrameRate = "30000/1001", .AspectRatio = "4:3", .VideoBitrate = 1150000, .TargetType = 1, .TargetNorm = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000}, // 12
    {.FrameRate = "25", .AspectRatio = "4:3", .VideoBitrate = 1150000, .TargetType = 1, .TargetNorm = 1, .AudioSampleRate = 44100, .AudioBitrate = 224000}, // 13
};
// Each row sets size, frame rate, video bitrate, sample rate and audio bitrate. The wmv2 and wmav2
// encoders and the two channels come from the recipe's EveryRow, so the 18 rows differ only in
// these numbers.
constexpr TPresetValues kWMVRows[] = {
    {.FrameSize = "1920x1080", .FrameRate = "30000/1001", .VideoBitrate = 9000000, .AudioSampleRate = 48000, .AudioBitrate = 384000}, // 0
    {.FrameSize = "1280x720", .FrameRate = "30000/1001", .VideoBitrate = 7000000, .AudioSampleRate = 48000, .AudioBitrate = 384000}, // 1
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 1112000, .AudioSampleRate = 44100, .AudioBitrate = 192000}, // 2
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 568000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 3
    {.FrameSize = "192x144", .FrameRate = "20", .VideoBitrate = 176000, .AudioSampleRate = 32000, .AudioBitrate = 48000}, // 4
    {.FrameSize = "352x288", .FrameRate = "25", .VideoBitrate = 920000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 5
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 600000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 6
    {.FrameSize = "352x288", .FrameRate = "25", .VideoBitrate = 400000, .AudioSampleRate = 44100, .AudioBitrate = 96000}, // 7
    {.FrameSize = "480x272", .FrameRate = "25", .VideoBitrate = 700000, .AudioSampleRate = 44100, .AudioBitrate = 192000}, // 8
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 720000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 9
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 480000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 10
    {.FrameSize = "352x288", .FrameRate = "24", .VideoBitrate = 768000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 11
    {.FrameSize = "320x240", .FrameRate = "30", .VideoBitrate = 768000, .AudioSampleRate = 48000, .AudioBitrate = 128000}, // 12
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 380000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 13
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 220000, .AudioSampleRate = 44100, .AudioBitrate = 96000}, // 14
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 196000}, // 15
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 720000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 16
    {.FrameSize = "320x240", .FrameRate = "25", .VideoBitrate = 480000, .AudioSampleRate = 44100, .AudioBitrate = 96000}, // 17
};
// Every row names both encoders, because they change from row to row. Rows 0 to 2 use libx264 with
// libfaac. Later rows use mjpeg, h263, mpeg4 or svq1 with libmp3lame, and row 9 pairs svq1 with
// adpcm_ima_qt. Only the channel count comes from the recipe, through kStereo.
constexpr TPresetValues kMOVRows[] = {
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioSampleRate = 48000, .AudioBitrate = 320000}, // 0
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = "848x480", .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioSampleRate = 48000, .AudioBitrate = 320000}, // 1
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = "720x576", .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioSampleRate = 48000, .AudioBitrate = 320000}, // 2
    {.VideoCodec = "mjpeg", .VideoBitrate = 16384000, .AudioCodec = "libmp3lame", .AudioSampleRate = 44100, .AudioBitrate = 256000}, // 3
    {.VideoCodec = "h263", .FrameSize = "352x288", .VideoBitrate = 6144000, .AudioCodec = "libmp3lame", .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 4
    {.VideoCodec = "mpeg4", .VideoBitrate = 921600, .AudioCodec = "libmp3lame", .AudioSampleRate = 44100, .AudioBitrate = 192000}, // 5
    {.VideoCodec = "h263", .FrameSize = "176x144", .VideoBitrate = 4014080, .AudioCodec = "libmp3lame", .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 6
    {.VideoCodec = "mpeg4", .VideoBitrate = 614400, .AudioCodec = "libmp3lame", .AudioSampleRate = 44100, .AudioBitrate = 96000}, // 7
    {.VideoCodec = "svq1", .VideoBitrate = 921600, .AudioCodec = "libmp3lame", .AudioSampleRate = 44100, .AudioBitrate = 96000}, // 8
    {.VideoCodec = "svq1", .VideoBitrate = 921600, .AudioCodec = "adpcm_ima_qt", .AudioSampleRate = 44100, .AudioBitrate = 352000}, // 9
};
// The recipe supplies one channel for every row. Only row 1 names an audio encoder; the others set
// sample rate 8000 and low bitrates from 6700 to 12200 without naming one.
constexpr TPresetValues k3GPRows[] = {
    {.VideoCodec = "h263", .FrameSize = "176x144", .FrameRate = "12", .VideoBitrate = 240000, .AudioSampleRate = 8000, .AudioBitrate = 12200}, // 0
    {.VideoCodec = "mpeg4", .FrameSize = "176x144", .FrameRate = "15", .VideoBitrate = 104000, .AudioCodec = "libfaac", .AudioSampleRate = 32000, .AudioBitrate = 64000}, // 1
    {.VideoCodec = "mpeg4", .FrameSize = "176x144", .FrameRate = "12", .VideoBitrate = 64000, .AudioSampleRate = 8000, .AudioBitrate = 12200}, // 2
    {.VideoCodec = "h263", .FrameSize = "128x96", .FrameRate = "10", .VideoBitrate = 140000, .AudioSampleRate = 8000, .AudioBitrate = 10200}, // 3
    {.VideoCodec = "mpeg4", .FrameSize = "128x96", .FrameRate = "10", .VideoBitrate = 44000, .AudioSampleRate = 8000, .AudioBitrate = 6700}, // 4
};
// Ten rows, one per caption. The encoders and the x264 block come from kAppleX264 and the channels
// from kStereo, so each row holds only size, frame rate and the two bitrates. Rows 4 to 6 repeat
// rows 7 to 9 value for value.
constexpr TPresetValues kiPodRows[] = {
    {.FrameSize = "640x480", .FrameRate = "30", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 0
    {.FrameSize = "480x320", .FrameRate = "30", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 1
    {.FrameSize = "480x320", .FrameRate = "24", .VideoBitrate = 1300000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 2
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 500000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 3
    {.FrameSize = "320x240", .FrameRate = "30", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 4
    {.FrameSize = "320x240", .FrameRate = "24", .VideoBitrate = 1000000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 5
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 500000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 6
    {.FrameSize = "320x240", .FrameRate = "30", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 7
    {.FrameSize = "320x240", .FrameRate = "24", .VideoBitrate = 1000000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 8
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 500000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 9
};
// These rows have the same shape and the same kAppleX264 and kStereo recipe values as the list
// above. Their three rows recur value for value in two of the lists below.
constexpr TPresetValues kiPhoneRows[] = {
    {.FrameSize = "640x480", .FrameRate = "30", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 0
    {.FrameSize = "480x320", .FrameRate = "30", .VideoBitrate = 1300000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 1
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 500000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 2
};
// All three rows run at frame rate "24". The encoders and channels again come from kAppleX264 and
// kStereo.
constexpr TPresetValues kAppleTVRows[] = {
    {.FrameSize = "640x480", .FrameRate = "24", .VideoBitrate = 5000000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 0
    {.FrameSize = "720x540", .FrameRate = "24", .VideoBitrate = 2000000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 1
    {.FrameSize = "480x360", .FrameRate = "24", .VideoBitrate = 1000000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 2
};
constexpr TPresetValues kiPadRows[] = {
    {.FrameSize = "640x480", .FrameRate = "30", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 0
    {.FrameSize = "480x320", .FrameRate = "30", .VideoBitrate = 1300000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 1
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 500000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 2
};
// The recipe's Common supplies the "psp" container name, libx264, libfaac and X264PspOptions, and
// kStereo supplies the channels. Rows 1 and 2 share the 368x208 size and differ in rate and
// bitrates.
constexpr TPresetValues kPSPRows[] = {
    {.FrameSize = "480x272", .FrameRate = "30", .VideoBitrate = 1500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 0
    {.FrameSize = "368x208", .FrameRate = "24", .VideoBitrate = 1000000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 1
    {.FrameSize = "368x208", .FrameRate = "15", .VideoBitrate = 500000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 2
};
// This recipe puts its encoders (libx264 with the libx264-default preset, and libfaac) in EveryRow
// rather than Common, and it carries no x264 option block.
constexpr TPresetValues kBlackBerryRows[] = {
    {.FrameSize = "640x480", .FrameRate = "30", .VideoBitrate = 2500000, .AudioSampleRate = 48000, .AudioBitrate = 160000}, // 0
    {.FrameSize = "480x320", .FrameRate = "30", .VideoBitrate = 1300000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 1
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 500000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 2
};
// The recipe's EveryRow adds mpeg4, libfaac and two channels. The four rows step down from 320x240
// at 600000 to 128x96 at 119000.
constexpr TPresetValues kMobilePhoneRows[] = {
    {.FrameSize = "320x240", .FrameRate = "15", .VideoBitrate = 600000, .AudioSampleRate = 48000, .AudioBitrate = 192000}, // 0
    {.FrameSize = "176x144", .FrameRate = "15", .VideoBitrate = 256000, .AudioSampleRate = 44100, .AudioBitrate = 128000}, // 1
    {.FrameSize = "176x144", .FrameRate = "12", .VideoBitrate = 146000, .AudioSampleRate = 32000, .AudioBitrate = 96000}, // 2
    {.FrameSize = "128x96", .FrameRate = "10", .VideoBitrate = 119000, .AudioSampleRate = 22050, .AudioBitrate = 64000}, // 3
};
// The encoder differs per row (pcm_s16le, pcm_s24le, pcm_s32le), so it sits in the rows and the
// recipe has no shared values. No row sets a bitrate.
constexpr TPresetValues kWAVRows[] = {
    {.AudioCodec = "pcm_s16le", .AudioSampleRate = 11025, .AudioChannels = 1}, // 0
    {.AudioCodec = "pcm_s16le", .AudioSampleRate = 22050, .AudioChannels = 1}, // 1
    {.AudioCodec = "pcm_s24le", .AudioSampleRate = 22050, .AudioChannels = 2}, // 2
    {.AudioCodec = "pcm_s32le", .AudioSampleRate = 48000, .AudioChannels = 2}, // 3
    {.AudioCodec = "pcm_s16le", .AudioSampleRate = 44000, .AudioChannels = 2}, // 4
};
// libmp3lame comes from the recipe's Common; the rows set only sample rate, channels and bitrate.
constexpr TPresetValues kMP3Rows[] = {
    {.AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 112000}, // 0
    {.AudioSampleRate = 48000, .AudioChannels = 2, .AudioBitrate = 128000}, // 1
    {.AudioSampleRate = 48000, .AudioChannels = 2, .AudioBitrate = 256000}, // 2
    {.AudioSampleRate = 48000, .AudioChannels = 2, .AudioBitrate = 320000}, // 3
};
// Rows 2 and 3 hold identical values, one for each of two captions. Row 4 sets no bitrate but sets
// AudioBitrateFromInput instead, a field that ApplyPresetValues does not read.
constexpr TPresetValues kWMARows[] = {
    {.AudioSampleRate = 48000, .AudioChannels = 2, .AudioBitrate = 192000}, // 0
    {.AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 96000}, // 1
    {.AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 128000}, // 2
    {.AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 128000}, // 3
    {.AudioSampleRate = 48000, .AudioChannels = 2, .AudioBitrateFromInput = true}, // 4
};
// The quality travels as ExtraOptions text ("aq=..."), not as a bitrate. No row sets channels, and
// rows 1 and 2 hold the same values.
constexpr TPresetValues kOGGRows[] = {
    {.AudioSampleRate = 11025, .ExtraOptions = "aq=4.97"}, // 0
    {.AudioSampleRate = 22050, .ExtraOptions = "aq=4.97"}, // 1
    {.AudioSampleRate = 22050, .ExtraOptions = "aq=4.97"}, // 2
    {.AudioSampleRate = 44100, .ExtraOptions = "aq=4.97"}, // 3
    {.AudioSampleRate = 48000, .ExtraOptions = "aq=8.05"}, // 4
};
// libfaac comes from the recipe's Common; each row sets sample rate, channels and bitrate.
constexpr TPresetValues kAACRows[] = {
    {.AudioSampleRate = 16000, .AudioChannels = 1, .AudioBitrate = 96000}, // 0
    {.AudioSampleRate = 22500, .AudioChannels = 1, .AudioBitrate = 112000}, // 1
    {.AudioSampleRate = 22500, .AudioChannels = 2, .AudioBitrate = 224000}, // 2
    {.AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 256000}, // 3
    {.AudioSampleRate = 48000, .AudioChannels = 2, .AudioBitrate = 256000}, // 4
};
// The recipe for these rows has no shared values, so neither row, nor anything else here, names an
// encoder.
constexpr TPresetValues kM4ARows[] = {
    {.AudioSampleRate = 44100, .AudioChannels = 2, .AudioBitrate = 96000}, // 0
    {.AudioSampleRate = 44800, .AudioChannels = 2, .AudioBitrate = 256000}, // 1
};
// Here too, neither the rows nor their recipe name an encoder. Rows 0 and 1 differ only in
// bitrate.
constexpr TPresetValues kMP2Rows[] = {
    {.AudioSampleRate = 22050, .AudioChannels = 1, .AudioBitrate = 96000}, // 0
    {.AudioSampleRate = 22050, .AudioChannels = 1, .AudioBitrate = 112000}, // 1
    {.AudioSampleRate = 22050, .AudioChannels = 2, .AudioBitrate = 128000}, // 2
};
// clang-format on

constexpr TPresetValues kRMRows[] = {
    {.VideoBitrate = 1024000}, // 0
    {.VideoBitrate = 750000},  // 1
    {.VideoBitrate = 512000},  // 2
    {.VideoBitrate = 256000},  // 3
    {.VideoBitrate = 128000},  // 4
};

// Each row is a single ExtraOptions line whose level equals the row's index, 0 to 8. The flac
// encoder comes from the recipe's Common.
constexpr TPresetValues kFLACRows[] = {
    {.ExtraOptions = "compression_level=0"}, {.ExtraOptions = "compression_level=1"},
    {.ExtraOptions = "compression_level=2"}, {.ExtraOptions = "compression_level=3"},
    {.ExtraOptions = "compression_level=4"}, {.ExtraOptions = "compression_level=5"},
    {.ExtraOptions = "compression_level=6"}, {.ExtraOptions = "compression_level=7"},
    {.ExtraOptions = "compression_level=8"},
};

// Serves as Common for four device recipes: libx264 with libfaac and the standard x264 option
// block. Changing it changes all four formats at once.
constexpr TPresetValues kAppleX264 = {
    .VideoCodec = "libx264", .AudioCodec = "libfaac", .ExtraOptions = X264StandardOptions};
// Sets only the channel count. It is used as EveryRow by the MOV recipe and by five device
// recipes.
constexpr TPresetValues kStereo = {.AudioChannels = 2};

// Indexed by TPresetSlot.
constexpr std::array<TFormatRecipe, PresetSlotCount> kRecipes = {{
    {.Rows = kWAVRows},
    {.Common = {.AudioCodec = "libmp3lame"}, .Rows = kMP3Rows},
    {.Common = {.AudioCodec = "wmav2"}, .Rows = kWMARows},
    // The video encoder is named although video is off for audio formats; it has no effect.
    {.Common = {.VideoCodec = "libtheora", .AudioCodec = "libvorbis"}, .Rows = kOGGRows},
    {.Common = {.AudioCodec = "libfaac"}, .Rows = kAACRows},
    {.Rows = kM4ARows},
    {.Common = {.AudioCodec = "flac"}, .Rows = kFLACRows},
    {.Rows = kMP2Rows},

    {.EveryRow = {.AudioSampleRate = 44100, .AudioChannels = 2}, .Rows = kAVIRows},
    {.EveryRow = {.AudioCodec = "libfaac", .AudioChannels = 2}, .Rows = kMP4Rows},
    {.Rows = kFLVRows},
    {.Rows = kSWFRows},
    {.EveryRow = {.AudioCodec = "mp2", .AudioChannels = 2}, .Rows = kMPEGRows},
    {.EveryRow = {.VideoCodec = "rv20"}, .Rows = kRMRows},
    {.EveryRow = {.VideoCodec = "wmv2", .AudioCodec = "wmav2", .AudioChannels = 2}, .Rows = kWMVRows},
    {.EveryRow = kStereo, .Rows = kMOVRows},
    {.EveryRow = {.AudioChannels = 1}, .Rows = k3GPRows},

    {.Common = kAppleX264, .EveryRow = kStereo, .Rows = kiPodRows},
    {.Common = kAppleX264, .EveryRow = kStereo, .Rows = kiPhoneRows},
    {.Common = kAppleX264, .EveryRow = kStereo, .Rows = kAppleTVRows},
    {.Common = {.FormatName = "psp",
                .VideoCodec = "libx264",
                .AudioCodec = "libfaac",
                .ExtraOptions = X264PspOptions},
     .EveryRow = kStereo,
     .Rows = kPSPRows},
    {.EveryRow = {.VideoCodec = "libx264",
                  .VideoPreset = "libx264-default",
                  .AudioCodec = "libfaac",
                  .AudioChannels = 2},
     .Rows = kBlackBerryRows},
    {.EveryRow = {.VideoCodec = "mpeg4", .AudioCodec = "libfaac", .AudioChannels = 2},
     .Rows = kMobilePhoneRows},
    {.Common = kAppleX264, .EveryRow = kStereo, .Rows = kiPadRows},
}};

// A null pointer means unset and leaves the field alone. Any other pointer, even to an empty
// string, is copied over the field, so "" would clear a text option.
void SetText(const char* value, std::string& field)
{
    if (value)
        field = value;
}

// -1 is the only value treated as unset; 0 is a real value and overwrites the field.
void SetNumber(int32_t value, int32_t& field)
{
    if (value != -1)
        field = value;
}

} // namespace

// Indexes kRecipes by the slot's numeric value with at(), so a value outside 0 to PresetSlotCount
// - 1 throws std::out_of_range instead of reading past the table. The returned reference points
// into the static table and stays valid for the whole run.
const TFormatRecipe& RecipeForSlot(TPresetSlot slot)
{
    return kRecipes.at(static_cast<size_t>(slot));
}

// Overlays one record on options, field by field. A field the record leaves unset keeps what
// options already hold, so the caller's order of calls decides which record wins. Nothing is
// appended; ExtraOptions, for one, is replaced whole.
void ApplyPresetValues(const TPresetValues& values, TOutputOptions& options)
{
    SetText(values.FormatName, options.FormatName);
    SetText(values.VideoCodec, options.VideoCodec);
    SetText(values.VideoPreset, options.VideoPreset);
    SetText(values.VideoTag, options.VideoTag);
    SetText(values.FrameSize, options.FrameSize);
    SetText(values.FrameRate, options.FrameRate);
    SetText(values.AspectRatio, options.AspectRatio);
    SetNumber(values.VideoBitrate, options.VideoBitrate);
    SetNumber(values.VideoMaxRate, options.VideoMaxRate);
    SetNumber(values.VideoMinRate, options.VideoMinRate);
    SetNumber(values.VideoBufSize, options.VideoBufSize);
    // TargetType 0 counts as unset, and TargetNorm has no test of its own: it is copied only
    // together with a nonzero TargetType, so a record that sets TargetNorm alone changes nothing.
    // Example: MPEG row 12 writes TargetType 1 and TargetNorm 2.
    if (values.TargetType != 0)
    {
        options.TargetType = values.TargetType;
        options.TargetNorm = values.TargetNorm;
    }
    SetText(values.AudioCodec, options.AudioCodec);
    SetNumber(values.AudioSampleRate, options.AudioSampleRate);
    SetNumber(values.AudioChannels, options.AudioChannels);
    SetNumber(values.AudioBitrate, options.AudioBitrate);
    SetText(values.ExtraOptions, options.ExtraOptions);
}
