// WAV reading on good and damaged images, and the sound player against ALSA's "null" device (real
// playback without a sound card) and against a device that does not exist.

#include "SoundPlayer.h"
#include "WavFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace
{
constexpr int IdleWaitMs = 20000; // a safety net against hangs, not a measurement

struct TWavSpec
{
    uint16_t Tag = 1;
    uint16_t Channels = 1;
    uint32_t Rate = 8000;
    uint16_t Bits = 16;
    uint32_t Frames = 800;
    bool Extensible = false;
    bool OddChunkFirst = false; // a padded odd-sized chunk before the format
};

std::vector<uint8_t> MakeWav(const TWavSpec& desc)
{
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto tag = [&out](const char* text) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(text[i]));
    };
    const uint16_t blockAlign = static_cast<uint16_t>(desc.Channels * desc.Bits / 8);
    tag("RIFF"), put(0, 4), tag("WAVE");
    if (desc.OddChunkFirst)
        tag("LIST"), put(3, 4), put(0x636261, 4);
    tag("fmt "), put(desc.Extensible ? 40 : 16, 4), put(desc.Extensible ? 0xFFFE : desc.Tag, 2);
    put(desc.Channels, 2), put(desc.Rate, 4), put(desc.Rate * blockAlign, 4), put(blockAlign, 2), put(desc.Bits, 2);
    if (desc.Extensible)
        put(22, 2), put(desc.Bits, 2), put(0, 4), put(desc.Tag, 2), out.insert(out.end(), 14, 0);
    tag("data"), put(desc.Frames * blockAlign, 4);
    out.resize(out.size() + desc.Frames * blockAlign, 0x40);
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    std::memcpy(out.data() + 4, &riffSize, 4);
    return out;
}

std::string WriteFile(const QTemporaryDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

bool Refused(const std::vector<uint8_t>& image)
{
    TWavSound sound;
    std::string error;
    return !ParseWav(image, sound, error) && !error.empty();
}

std::vector<uint8_t> Patched(std::vector<uint8_t> image, size_t offset, const char* bytes, size_t count)
{
    std::memcpy(image.data() + offset, bytes, count);
    return image;
}
} // namespace

TEST(WavFile, ReadsEverySupportedEncoding)
{
    const std::pair<TWavSpec, TWavSampleFormat> rows[] = {
        {{.Bits = 8}, TWavSampleFormat::UInt8},
        {{.Channels = 2, .Rate = 44100}, TWavSampleFormat::Int16},
        {{.Bits = 24}, TWavSampleFormat::Int24},
        {{.Bits = 32}, TWavSampleFormat::Int32},
        {{.Tag = 3, .Bits = 32}, TWavSampleFormat::Float32},
        {{.Channels = 6, .Bits = 24, .Extensible = true}, TWavSampleFormat::Int24},
        {{.Tag = 3, .Bits = 32, .Extensible = true}, TWavSampleFormat::Float32},
        {{.OddChunkFirst = true}, TWavSampleFormat::Int16},
    };
    for (const auto& [desc, format] : rows) {
        SCOPED_TRACE(static_cast<int>(format));
        TWavSound sound;
        std::string error;
        ASSERT_TRUE(ParseWav(MakeWav(desc), sound, error)) << error;
        EXPECT_EQ(sound.Format, format);
        EXPECT_EQ(sound.Channels, desc.Channels);
        EXPECT_EQ(sound.SampleRate, static_cast<int>(desc.Rate));
        EXPECT_EQ(sound.FrameCount(), desc.Frames);
    }
}

TEST(WavFile, DamagedImagesAreRefusedOrCutToWholeFrames)
{
    // A data chunk claiming more than the file holds plays what is there, whole frames only.
    std::vector<uint8_t> cut = MakeWav({.Channels = 2, .Frames = 100});
    cut.resize(cut.size() - 41);
    TWavSound sound;
    std::string error;
    ASSERT_TRUE(ParseWav(cut, sound, error)) << error;
    EXPECT_EQ(sound.Frames.size(), 89u * 4);

    const std::vector<uint8_t> good = MakeWav({.OddChunkFirst = true});
    EXPECT_TRUE(Refused({}));
    EXPECT_TRUE(Refused(Patched(good, 8, "AVI ", 4)));
    EXPECT_TRUE(Refused(MakeWav({.Tag = 2})));             // ADPCM
    EXPECT_TRUE(Refused(MakeWav({.Bits = 12})));
    EXPECT_TRUE(Refused(MakeWav({.Tag = 3, .Bits = 64})));
    EXPECT_TRUE(Refused(MakeWav({.Channels = 0})));
    EXPECT_TRUE(Refused(MakeWav({.Rate = 0})));
    EXPECT_TRUE(Refused({good.begin(), good.begin() + 40})); // cut inside the format chunk
    EXPECT_TRUE(Refused(Patched(good, 48, "junk", 4)));      // no data chunk
    EXPECT_TRUE(Refused(Patched(good, 16, "\xff\xff\xff\xff", 4))); // a chunk size near 4 GiB
    EXPECT_TRUE(Refused(Patched(good, 44, "\x07", 1)));      // block alignment

    EXPECT_FALSE(ReadWavFile("/nonexistent/none.wav", sound, error));
    QTemporaryDir dir;
    EXPECT_FALSE(ReadWavFile(dir.path().toStdString(), sound, error));
}

TEST(SoundPlayer, PlaysThroughTheNullDeviceWithoutWaiting)
{
    QTemporaryDir dir;
    const std::string chime = WriteFile(dir, "chime.wav", MakeWav({.Rate = 44100, .Frames = 4410}));
    TSoundPlayer player("null");
    player.Play(chime);
    EXPECT_EQ(player.WaitUntilIdle(IdleWaitMs), TSoundOutcome::Played);

    // Play returns while a long sound is still queued or playing; Stop ends it.
    const std::string longSound = WriteFile(dir, "long.wav", MakeWav({.Rate = 8000, .Frames = 8000 * 120}));
    player.Play(longSound);
    player.Stop();
    // The null device takes samples faster than real time, so the sound may already have ended.
    const TSoundOutcome afterStop = player.WaitUntilIdle(IdleWaitMs);
    EXPECT_TRUE(afterStop == TSoundOutcome::Stopped || afterStop == TSoundOutcome::Played);

    // A newer sound replaces the one playing, and the newer one decides the outcome.
    player.Play(longSound);
    player.Play(chime);
    EXPECT_EQ(player.WaitUntilIdle(IdleWaitMs), TSoundOutcome::Played);

    player.Play(longSound); // still playing when the player goes away
}

TEST(SoundPlayer, NoDeviceAndBadFilesEndSilently)
{
    QTemporaryDir dir;
    const std::string chime = WriteFile(dir, "chime.wav", MakeWav({}));
    {
        TSoundPlayer player("vx_no_such_device");
        player.Play(chime);
        EXPECT_EQ(player.WaitUntilIdle(IdleWaitMs), TSoundOutcome::NoDevice);
    }
    TSoundPlayer player("null");
    player.Play(dir.path().toStdString() + "/missing.wav");
    EXPECT_EQ(player.WaitUntilIdle(IdleWaitMs), TSoundOutcome::BadFile);
    // This machine's default device, whatever it is: the request must come back.
    TSoundPlayer machine;
    machine.Play(chime);
    const TSoundOutcome outcome = machine.WaitUntilIdle(IdleWaitMs);
    EXPECT_TRUE(outcome == TSoundOutcome::Played || outcome == TSoundOutcome::NoDevice);
}
