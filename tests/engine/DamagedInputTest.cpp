// The probe over damaged and hostile files: it must answer false with a reason, or describe what
// it could read, and never crash or hang. Run under AddressSanitizer and UBSan as well.
#include "EngineTestSupport.h"
#include "FFDecode.h"
#include "MediaFixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace MediaFixtures;

namespace
{
using DamagedInputTest = EngineTest;

// What the input list does with a file: open, describe, seek to the middle, take a picture.
void ProbeLikeTheInputList(TFFDecoder& decoder, const std::string& path)
{
    SCOPED_TRACE(path);
    if (!decoder.LoadFile(path))
    {
        EXPECT_EQ(decoder.LastError().rfind(path + ":", 0), 0u) << decoder.LastError();
        EXPECT_EQ(decoder.StreamCount(), -1);
        return;
    }
    TFileStreamInfo file;
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    decoder.GetFileStreamInfo(file);
    decoder.GetVideoStreamInfo(-1, video);
    decoder.GetAudioStreamInfo(-1, audio);
    if (decoder.FirstVideoStreamIndex() < 0)
        return;
    decoder.Seek(0, file.Duration / 2);
    TBitmap bitmap;
    for (int i = 0; i < 3; ++i)
        if (decoder.DecodeVideoFrame(-1))
            decoder.CopyToBitmap(bitmap);
    decoder.Seek(0, 0);
    decoder.DecodeVideoFrame(-1);
}

std::vector<std::string> Sources()
{
    return {AviMpeg4Mp2(), Mp4H264Aac(), MkvOddSize(), AudioOnlyMp3(), VideoOnlyMpeg()};
}
} // namespace

TEST_F(DamagedInputTest, EmptyAndTextFilesAreRefusedWithTheReason)
{
    TFFDecoder decoder;
    const std::string empty = ZeroByteFile("empty.avi");
    EXPECT_FALSE(decoder.LoadFile(empty));
    EXPECT_EQ(decoder.LastError(), empty + ": Invalid data found when processing input");
    EXPECT_TRUE(m_log->Contains(llError, decoder.LastError()));

    const std::string text = TextFile("letter.avi", "Dear user,\nthis is not a movie.\n");
    EXPECT_FALSE(decoder.LoadFile(text));
    EXPECT_EQ(decoder.LastError(), text + ": Invalid data found when processing input");
}

TEST_F(DamagedInputTest, MissingFoldersPipesAndUnreadableFiles)
{
    TFFDecoder decoder;
    const std::string missing = FixtureFolder() + "gone.avi";
    EXPECT_FALSE(decoder.LoadFile(missing));
    EXPECT_EQ(decoder.LastError(), missing + ": No such file or directory");

    const std::string folder = FixtureFolder() + "folder.avi";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(decoder.LoadFile(folder));
    EXPECT_EQ(decoder.LastError(), folder + ": Is a directory");

    // Opening a pipe for reading would wait for a writer for ever.
    const std::string pipe = FixtureFolder() + "pipe.avi";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(decoder.LoadFile(pipe));
    EXPECT_EQ(decoder.LastError(), pipe + ": Invalid argument / Invalid data found when processing input");

    if (::geteuid() != 0) // root reads anything
    {
        const std::string locked = TruncatedCopy(AviMpeg4Mp2(), "locked.avi", 1 << 20);
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        EXPECT_FALSE(decoder.LoadFile(locked));
        EXPECT_EQ(decoder.LastError(), locked + ": Permission denied");
    }
}

TEST_F(DamagedInputTest, TruncatedCopies)
{
    TFFDecoder decoder;
    int index = 0;
    for (const std::string& source : Sources())
    {
        const int64_t size = FileSize(source);
        for (const int64_t keep : {int64_t{1}, int64_t{100}, int64_t{4096}, size / 10, size / 2, size - 1})
            ProbeLikeTheInputList(decoder,
                                  TruncatedCopy(source, "cut" + std::to_string(index++) + source.substr(source.rfind('.')),
                                                keep));
    }
    // A file cut to its header: the second LoadFile after a failure starts clean.
    EXPECT_TRUE(decoder.LoadFile(AviMpeg4Mp2())) << decoder.LastError();
}

TEST_F(DamagedInputTest, BitFlippedAndScrambledCopies)
{
    TFFDecoder decoder;
    int index = 0;
    for (const std::string& source : Sources())
    {
        const std::string ext = source.substr(source.rfind('.'));
        for (const auto& [skip, stride] : {std::pair<int64_t, int64_t>{0, 7}, {64, 97}, {4096, 13}, {1000, 1009}})
            ProbeLikeTheInputList(decoder,
                                  BitFlippedCopy(source, "flip" + std::to_string(index++) + ext, skip, stride));
        for (uint32_t seed = 1; seed <= 6; ++seed)
            ProbeLikeTheInputList(decoder,
                                  ScrambledCopy(source, "mix" + std::to_string(index++) + ext, seed, 40));
    }
}

TEST_F(DamagedInputTest, LargeNoiseFileEndsWithoutHanging)
{
    // Eight megabytes of noise named like a transport stream: probing stops at its limits.
    std::vector<char> noise(8 << 20);
    std::mt19937 random(42);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const std::string path = FixtureFolder() + "noise.ts";
    std::ofstream(path, std::ios::binary).write(noise.data(), static_cast<std::streamsize>(noise.size()));
    TFFDecoder decoder;
    ProbeLikeTheInputList(decoder, path);
}

TEST_F(DamagedInputTest, FileChangedOrRemovedAfterTheProbe)
{
    const std::string path = TruncatedCopy(Mp4H264Aac(), "changing.mp4", FileSize(Mp4H264Aac()));
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    // Another program cuts the file down while it is open; then it disappears.
    std::filesystem::resize_file(path, 2000);
    TBitmap bitmap;
    decoder.Seek(0, 1000000);
    for (int i = 0; i < 5; ++i)
        if (decoder.DecodeVideoFrame())
            decoder.CopyToBitmap(bitmap);
    std::filesystem::remove(path);
    decoder.Seek(0, 0);
    decoder.DecodeVideoFrame();
    decoder.CloseFile();
    EXPECT_FALSE(decoder.LoadFile(path));
    EXPECT_EQ(decoder.LastError(), path + ": No such file or directory");
}
