// Inputs at the limits a hostile or unusual file can reach: a picture of a quarter gigapixel,
// durations of more than a hundred hours, input names of the longest length the file system takes.
#include "FFLoad.h"
#include "InputFileProbe.h"
#include "OutputOptionBuilder.h"
#include "UtilFuncs.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <fstream>

namespace
{
void AppendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(length, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    // PNG's CRC-32 is zlib's; qChecksum offers only CRC-16, so it is computed here.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : body) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    char crcBytes[4];
    qToBigEndian<quint32>(~crc, crcBytes);
    png.append(crcBytes, 4);
}

// A black one-bit PNG of width x height: a few kilobytes on disk, a huge picture once decoded.
std::string HugePng(const QString& path, quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 1; // bit depth; colour type 0 (grey), no interlace
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", qCompress(rows, 9).mid(4)); // qCompress puts the length before the zlib stream
    AppendChunk(png, "IEND", {});
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    return path.toStdString();
}
} // namespace

TEST(InputLimits, NoThumbnailForAbsurdPictureSizes)
{
    ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct TCase
    {
        quint32 Width, Height;
        bool Thumbnail;
    };
    const TCase cases[] = {{640, 360, true}, {7680, 4320, true}, {16000, 16000, false}};
    for (const TCase& c : cases) {
        const std::string file = HugePng(tmp.filePath(QStringLiteral("picture.png")), c.Width, c.Height);
        TFFDecoder decoder;
        const TInputFileInfo info = ProbeInputFile(decoder, file);
        ASSERT_TRUE(info.Loaded) << info.Error;
        EXPECT_EQ(info.Cells[icDimension], FormatText("Dimension: %u x %u", c.Width, c.Height));
        EXPECT_EQ(!info.Thumbnail.Pixels.empty(), c.Thumbnail) << c.Width << "x" << c.Height;
    }
}

TEST(InputLimits, DurationsOfHundredsOfHours)
{
    const std::pair<int64_t, const char*> cases[] = {
        {int64_t(100) * 3600 * 1000000, "100:00:00.000"},
        {(int64_t(1234) * 3600 + 5 * 60 + 6) * 1000000 + 789000, "1234:05:06.789"},
        {INT64_MAX, "2562047788:00:54.775"},
    };
    for (const auto& [us, text] : cases)
        EXPECT_EQ(InputDurationText(us), text);
    EXPECT_EQ(SecondsToClock(100 * 3600), "100:00:00");
}

TEST(InputLimits, OutputNameOfTheLongestInputNameFits)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string folder = tmp.path().toStdString() + "/";
    const std::string input = folder + std::string(MaxFileNameBytes - 4, 'n') + ".wav";
    std::ofstream(input) << "x";
    TOutputChoice choice;
    choice.FormatClass = fcAudio;
    choice.OutputDir = folder;
    TReservedOutputs reserved;
    for (int i = 0; i < 3; ++i) { // the second and third get "(1)" and "(2)" and must fit as well
        const TOutputOptions record = BuildOutputOptions(choice, input, -1, &reserved);
        const std::string name = ExtractFileName(record.FileName);
        EXPECT_LE(name.size(), MaxFileNameBytes) << name;
        EXPECT_EQ(ExtractFileExt(name), OutputExtension(fcAudio, 0));
    }
    EXPECT_EQ(reserved.size(), 3u);
}
