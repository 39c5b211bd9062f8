// Damaged and growing files through the conversion's own path: the input list's probe, the queue
// the wizard and vantorix-cli share, and the encoder, with presets of six containers. Every task
// must end by itself, either as a valid output of what decoded or as a failure with its reason;
// the intact clip at the end of each batch still converts. Run under AddressSanitizer as well.
#include "ConversionCheck.h"
#include "ConversionQueue.h"
#include "FFDecode.h"
#include "FFEncode.h"
#include "FFLoad.h"
#include "InputFileProbe.h"
#include "MediaFixtures.h"
#include "PresetCatalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace MediaFixtures;

namespace
{
struct TPresetPick
{
    const char* Format;
    int32_t Preset;
};
// Inputs of which nothing decodes into the format: the task ends either with the container's
// header alone (the MP3 muxer's lone header frame does not probe) or unfinished without a reason.
struct THeaderOnly
{
    const char* Format;
    const char* Input;
};
constexpr THeaderOnly kHeaderOnly[] = {{"MP3", "wiped11.mp4"}};

bool HeaderOnly(const char* format, const std::string& input)
{
    for (const THeaderOnly& known : kHeaderOnly)
        if (std::string(known.Format) == format && input.ends_with(std::string("/") + known.Input))
            return true;
    return false;
}

constexpr TPresetPick kPresets[] = {{"AVI", 7}, {"MP4", 2}, {"WMV", 3}, {"iPod", 6}, {"MP3", 0}, {"FLAC", 5}};

TOutputChoice ChoiceFor(const TPresetPick& pick, const std::string& folder)
{
    for (const TFormatInfo& format : AllFormats())
        if (std::string(format.Name) == pick.Format)
            return {static_cast<uint8_t>(format.Class), static_cast<uint8_t>(format.Index), pick.Preset, folder};
    throw std::runtime_error(std::string("no format ") + pick.Format);
}

std::string Extension(const std::string& path)
{
    return path.substr(path.rfind('.'));
}

// Every kind of damage once per source; names carry the source's extension so the probe guesses
// the container from the bytes alone.
std::vector<std::string> DamagedCorpus()
{
    TMediaSpec tiny;
    tiny.Name = "tiny.mp4";
    tiny.VideoCodec = "libx264";
    tiny.AudioCodec = "aac";
    const std::string mp4 = Generate(tiny);
    std::vector<std::string> corpus{ZeroByteFile("zero.avi")};
    int index = 0;
    for (const std::string& source : {AviMpeg4Mp2(), mp4, AudioOnlyMp3()})
    {
        const std::string ext = Extension(source);
        const int64_t size = FileSize(source);
        for (const int64_t keep : {size / 4, size / 2, size * 9 / 10})
            corpus.push_back(TruncatedCopy(source, "cut" + std::to_string(index++) + ext, keep));
        for (const int64_t stride : {97, 1009})
            corpus.push_back(BitFlippedCopy(source, "flip" + std::to_string(index++) + ext, 256, stride));
        corpus.push_back(ZeroedCopy(source, "wiped" + std::to_string(index++) + ext, 0, 2048));
    }
    // The MP4 muxer writes its index last: cut there, the samples have no table.
    corpus.push_back(TruncatedCopy(mp4, "no-moov.mp4", FindBytes(mp4, "moov") - 4));
    // Half-way into the tenth video chunk of the AVI.
    corpus.push_back(TruncatedCopy(AviMpeg4Mp2(), "in-chunk.avi", FindBytes(AviMpeg4Mp2(), "00dc", 10) + 200));
    return corpus;
}

// A file that another program is still writing: it starts with a third of the clip and grows
// in small pieces while the batch runs.
class TGrowingFile
{
public:
    TGrowingFile(const std::string& source, const std::string& name)
    {
        std::ifstream in(source, std::ios::binary);
        m_data.assign(std::istreambuf_iterator<char>(in), {});
        Path = FixtureFolder() + name;
        std::ofstream(Path, std::ios::binary).write(m_data.data(), static_cast<std::streamsize>(m_data.size() / 3));
    }
    ~TGrowingFile()
    {
        if (m_writer.joinable())
            m_writer.join();
    }
    void Start()
    {
        m_writer = std::thread([this] {
            std::ofstream out(Path, std::ios::binary | std::ios::app);
            for (size_t at = m_data.size() / 3; at < m_data.size(); at += 2048)
            {
                out.write(m_data.data() + at, static_cast<std::streamsize>(std::min<size_t>(2048, m_data.size() - at)));
                out.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }

    std::string Path;

private:
    std::vector<char> m_data;
    std::thread m_writer;
};

class DamagedConversionTest : public ::testing::TestWithParam<TPresetPick>
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); }
};

// What the input list keeps: the files its probe loads; the others it reports with a reason.
std::vector<std::string> AddToInputList(const std::vector<std::string>& files)
{
    TFFDecoder decoder;
    std::vector<std::string> rows;
    for (const std::string& file : files)
    {
        const TInputFileInfo info = ProbeInputFile(decoder, file);
        if (info.Loaded)
            rows.push_back(info.FileName);
        else
            EXPECT_FALSE(info.Error.empty()) << file;
    }
    return rows;
}
} // namespace

TEST_P(DamagedConversionTest, EveryTaskEndsWithAnOutputOrItsReasonAndTheBatchGoesOn)
{
    const TPresetPick pick = GetParam();
    const std::string folder = FixtureFolder() + "damaged-" + pick.Format + "/";
    std::filesystem::create_directories(folder);

    TGrowingFile growing(AviMpeg4Mp2(), std::string("growing-") + pick.Format + ".avi");
    std::vector<std::string> files{growing.Path};
    for (const std::string& file : DamagedCorpus())
        files.push_back(file);
    const std::string intact = AviMpeg4Mp2();
    files.push_back(intact);

    growing.Start();
    const std::vector<std::string> rows = AddToInputList(files);
    ASSERT_EQ(rows.back(), intact);

    TFFEncoder encoder;
    std::vector<std::string> log;
    const TQueueResult queue =
        QueueFileTasks(encoder, rows, ChoiceFor(pick, folder), [&](const std::string& line) { log.push_back(line); });
    for (const TQueueFailure& failure : queue.Failures)
        EXPECT_NE(failure.Message.find("error: "), std::string::npos) << failure.Message;
    ASSERT_TRUE(queue.Queued);
    ASSERT_EQ(queue.Rows.back().InputPath, intact);

    const std::vector<TTerminateInfo> ends = RunQueue(encoder);
    ASSERT_EQ(ends.size(), queue.Rows.size());
    TFFDecoder probe;
    for (const TTerminateInfo& end : ends)
    {
        const TQueuedRow& row = queue.Rows.at(static_cast<size_t>(end.TaskIndex));
        SCOPED_TRACE(row.InputPath + " -> " + row.OutputPath);
        const int64_t size = FileSize(row.OutputPath);
        EXPECT_NE(size, 0) << "a zero-size output was left behind";
        if (HeaderOnly(pick.Format, row.InputPath))
            continue;
        if (end.Finished)
            EXPECT_TRUE(probe.LoadFile(row.OutputPath)) << probe.LastError();
        else
            EXPECT_TRUE(end.Exception && !end.ExceptionMsg.empty()) << "a task failed without a reason";
    }
    EXPECT_TRUE(ends.back().Finished) << ends.back().ExceptionMsg;
}

INSTANTIATE_TEST_SUITE_P(SixPresets, DamagedConversionTest, ::testing::ValuesIn(kPresets),
                         [](const ::testing::TestParamInfo<TPresetPick>& info) { return std::string(info.param.Format); });
