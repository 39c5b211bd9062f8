// "psnr" and "qphist": the encoder's error sums reach the report line and the statistics file.
#include "FFmpeg.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace
{
using QualityReportTest = EngineTest;

// PSNR of 8-bit pictures lies between about 10 dB (noise) and 99 dB (a near copy).
void ExpectPlausiblePsnr(const std::string& value)
{
    const double psnr = std::stod(value);
    EXPECT_GT(psnr, 15.0) << value;
    EXPECT_LT(psnr, 99.0) << value;
}
} // namespace

TEST_F(QualityReportTest, PsnrAndTheQuantizerHistogramReachReportAndStatistics)
{
    m_log->Logger().SetLogLevel(llVerbose);
    const std::string stats = OutputPath("psnr-vstats.log");
    const std::string output = OutputPath("psnr.avi");
    {
        // Without a progress callback the task logs its report lines.
        TFFmpeg task(20);
        task.SetSerialLoop(SerialLoopOfThisRun());
        ASSERT_TRUE(task.OpenInputFile(Clip("psnr.avi", 2))) << task.ErrorText();
        task.ApplyOption("psnr", "1");
        task.ApplyOption("qphist", "1");
        task.ApplyOption("vstats_file", stats);
        ASSERT_GE(task.OpenOutputFile(output, false), 0) << task.ErrorText();
        ASSERT_TRUE(task.Start(false));
        EXPECT_TRUE(task.Finished()) << task.ErrorMessage();
    }

    // The last report: quantizer histogram (32 hex digits), then PSNR per plane and overall.
    const std::regex last(R"(frame=\s*50 fps=\s*\d+ q=[\d.]+ L([0-9A-F]{32})PSNR=Y:([\d.]+) U:([\d.]+) V:([\d.]+) \*:([\d.]+) size=.*)");
    std::smatch match;
    bool found = false;
    for (const std::string& line : m_log->LinesStartingWith("frame="))
        if (std::regex_match(line, match, last))
        {
            found = true;
            EXPECT_NE(match[1].str(), std::string(32, '0'));
            for (int plane = 2; plane <= 5; ++plane)
                ExpectPlausiblePsnr(match[plane].str());
        }
    EXPECT_TRUE(found);

    // One statistics line per picture, each with the picture's luma PSNR.
    std::ifstream file(stats);
    std::string line;
    int lines = 0;
    // (The MPEG-4 encoder reports no error for intra pictures, which so show "inf".)
    const std::regex entry(R"(frame=\s*\d+ q= [\d.]+ PSNR=\s*(inf|[\d.]+) f_size=.*type= ([IPB]))");
    int predicted = 0;
    while (std::getline(file, line))
    {
        ++lines;
        ASSERT_TRUE(std::regex_match(line, match, entry)) << line;
        if (match[2].str() != "I")
        {
            ++predicted;
            ExpectPlausiblePsnr(match[1].str());
        }
    }
    EXPECT_EQ(lines, 50);
    EXPECT_GT(predicted, 40);
}

// The H.264 encoder marks the pictures it hands out while being drained with a negative quality:
// the last report says "q=-1.0" rather than a quantizer of four billion.
TEST_F(QualityReportTest, TheLastReportAfterADrainedEncoderShowsAPlausibleQuantizer)
{
    m_log->Logger().SetLogLevel(llVerbose);
    {
        TFFmpeg task(20);
        task.SetSerialLoop(SerialLoopOfThisRun());
        ASSERT_TRUE(task.OpenInputFile(Clip("drained.avi", 2))) << task.ErrorText();
        task.ApplyOption("vcodec", "libx264");
        ASSERT_GE(task.OpenOutputFile(OutputPath("drained.mp4"), false), 0) << task.ErrorText();
        ASSERT_TRUE(task.Start(false));
        EXPECT_TRUE(task.Finished()) << task.ErrorMessage();
    }
    const std::regex report(R"(frame=\s*\d+ fps=\s*\d+ q=(-?[\d.]+) .*)");
    std::smatch match;
    int reports = 0;
    for (const std::string& line : m_log->LinesStartingWith("frame="))
        if (std::regex_match(line, match, report))
        {
            ++reports;
            const double q = std::stod(match[1].str());
            EXPECT_TRUE(q == -1.0 || (q >= 0 && q <= 69)) << line;
        }
    EXPECT_GT(reports, 0);
}
