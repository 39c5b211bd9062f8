// The pipelined task loop against the serial one: for each conversion every output stream gets
// the same packets (data, side data, time stamps, flags) whichever loop ran; only their
// interleaving in the file may differ. The encoders are deterministic for a fixed thread count, so any difference
// is the loop's.
#include "FFEncode.h"
#include "MediaFixtures.h"
#include "OutputOptionBuilder.h"
#include "PresetCatalogue.h"
#include "TranscodeSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace MediaFixtures;

namespace
{
// What is compared for one packet; the defaulted equality uses every field, so packets match only
// when bytes, side data, time stamps, duration and flags all agree, while the file position, which
// is where interleaving shows, is never recorded.
struct TPacketRecord
{
    uint64_t DataHash = 0;
    uint64_t SideDataHash = 0; // what the container gives the packet besides its data (skip samples, say)
    int Size = 0;
    int64_t Pts = 0;
    int64_t Dts = 0;
    int64_t Duration = 0;
    int Flags = 0;

    bool operator==(const TPacketRecord&) const = default;
};

// Prints a record in failure messages, so the first differing packet of a stream shows all its
// fields for both runs.
std::ostream& operator<<(std::ostream& out, const TPacketRecord& p)
{
    return out << "{size " << p.Size << " hash " << p.DataHash << " side data " << p.SideDataHash << " pts " << p.Pts << " dts " << p.Dts << " duration "
               << p.Duration << " flags " << p.Flags << "}";
}

struct TStreamPackets
{
    AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
    std::string Codec;
    uint64_t ExtradataHash = 0;
    std::vector<TPacketRecord> Packets;
};

// FNV-1a over a byte range: each byte is XORed in, then the hash is multiplied, wrapping modulo
// 2^64. With size zero the loop never runs and the start value comes back, so every stream without
// extradata gets the same hash.
uint64_t Fnv1a(const uint8_t* data, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// Folds each entry's type and data hash into one value, multiplying by 31 between steps, so the
// order of entries counts; a packet without side data gives 0.
uint64_t SideDataHash(const AVPacket& packet)
{
    uint64_t hash = 0;
    for (int i = 0; i < packet.side_data_elems; ++i)
    {
        const AVPacketSideData& side = packet.side_data[i];
        hash = hash * 31 + static_cast<uint64_t>(side.type);
        hash = hash * 31 + Fnv1a(side.data, side.size);
    }
    return hash;
}

// Every packet of the file's audio, video and subtitle streams, stream by stream in file order;
// empty when it cannot be read. Data streams (the DVD navigation packs) are left out: they
// describe where the other streams' packets lie in the file, which is the interleaving.
std::vector<TStreamPackets> StreamPackets(const std::string& path)
{
    std::vector<TStreamPackets> streams;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return streams;
    AVPacket* packet = av_packet_alloc();
    // One packet object serves every read; av_packet_unref below releases its data before the next
    // av_read_frame fills it again.
    while (av_read_frame(context, packet) >= 0)
    {
        // An MPEG program stream announces its streams only as their first packets come.
        for (unsigned s = static_cast<unsigned>(streams.size()); s < context->nb_streams; ++s)
        {
            const AVCodecParameters* par = context->streams[s]->codecpar;
            // Streams are appended in index order, so the vector index equals stream_index, and
            // they are added before the packet is stored, which keeps the lookup below within the
            // vector.
            streams.push_back({par->codec_type, avcodec_get_name(par->codec_id),
                               Fnv1a(par->extradata, par->extradata_size), {}});
        }
        streams[packet->stream_index].Packets.push_back({Fnv1a(packet->data, packet->size), SideDataHash(*packet),
                                                         packet->size, packet->pts, packet->dts, packet->duration,
                                                         packet->flags});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    // Data streams are dropped only after reading, so the indices used while reading stayed
    // aligned; the streams left keep file order, and both files are filtered alike.
    std::erase_if(streams, [](const TStreamPackets& s) { return s.Kind == AVMEDIA_TYPE_DATA; });
    return streams;
}

// Compares stream counts, then per stream the codec name, extradata hash and packets in order.
// Only the first differing packet is reported, so one shifted packet does not flood the log; when
// one list is a prefix of the other, only the counts are reported.
void ExpectSamePackets(const std::string& serialPath, const std::string& pipelinedPath)
{
    const std::vector<TStreamPackets> serial = StreamPackets(serialPath);
    const std::vector<TStreamPackets> pipelined = StreamPackets(pipelinedPath);
    // An unreadable serial output fails here rather than comparing as two equal empty lists.
    ASSERT_FALSE(serial.empty()) << serialPath;
    ASSERT_EQ(serial.size(), pipelined.size()) << "streams";
    for (size_t s = 0; s < serial.size(); ++s)
    {
        const auto& a = serial[s].Packets;
        const auto& b = pipelined[s].Packets;
        EXPECT_EQ(serial[s].Codec, pipelined[s].Codec) << "stream " << s;
        EXPECT_EQ(serial[s].ExtradataHash, pipelined[s].ExtradataHash) << "extradata of stream " << s;
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        if (i < a.size() && i < b.size())
            ADD_FAILURE() << "stream " << s << " (" << serial[s].Codec << "): packet " << i << " of " << a.size()
                          << " differs: serial " << a[i] << ", pipelined " << b[i];
        else
            EXPECT_EQ(a.size(), b.size()) << "packets of stream " << s << " (" << serial[s].Codec << ")";
    }
}

// The whole file as bytes, for the pass-1 statistics; a file that cannot be opened gives an empty
// string.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string SizedClip(const std::string& name, double seconds, int width, int height, int frameRate, int sampleRate)
{
    TMediaSpec clip;
    clip.Name = name;
    clip.DurationSec = seconds;
    clip.Width = width;
    clip.Height = height;
    clip.FrameRate = frameRate;
    clip.SampleRate = sampleRate;
    return Generate(clip);
}

// The three inputs: 2 s of 320x240 at 25 fps with 48 kHz audio in AVI, 1 s of 176x144 at 30 fps
// with 44.1 kHz audio in Matroska, and a 1 s clip of the first kind.
std::string PipeClip() { return SizedClip("pipe-320.avi", 2, 320, 240, 25, 48000); }
std::string OtherPipeClip() { return SizedClip("pipe-176.mkv", 1, 176, 144, 30, 44100); }
std::string ShortPipeClip() { return SizedClip("pipe-320-1s.avi", 1, 320, 240, 25, 48000); }

constexpr int32_t kIPodFormat = 0;          // Device class
constexpr int32_t kIPodClassicStandard = 5; // H.264 Baseline 320x240, AAC
constexpr int32_t kMp4Format = 1;           // Video class
constexpr int32_t kMp4PcStandard = 15;      // mpeg4 1200 kbps at the input's size, AAC

// One case of the suite. Inputs and Options are factories called anew for every run, so the serial
// and the pipelined run each start from equal, fresh values.
struct TLoopCase
{
    const char* Name;
    const char* Extension;
    std::vector<std::string> (*Inputs)();
    TOutputOptions (*Options)();
    int StopAtPicture = 0; // > 0: the run is stopped from the input hook at that picture
    bool TwoPass = false;
};

std::ostream& operator<<(std::ostream& out, const TLoopCase& c)
{
    return out << c.Name;
}

std::vector<std::string> OneClip() { return {PipeClip()}; }
std::vector<std::string> ThreeMixedParts() { return {PipeClip(), OtherPipeClip(), AudioOnlyMp3()}; }
std::vector<std::string> TwoShortParts() { return {ShortPipeClip(), OtherPipeClip()}; }

TOutputOptions Codecs(const char* video, const char* audio)
{
    TOutputOptions options;
    options.VideoCodec = video;
    options.AudioCodec = audio;
    return options;
}

// Plain encodes, a scaled one, a target, audio-only outputs, two catalogue presets, a join of
// parts with different sizes, rates and an audio-only part, a join ended by a recording time, a
// stop at a picture and a two-pass encode.
const TLoopCase kCases[] = {
    {"Mpeg4Mp3Avi", "avi", OneClip,
     [] {
         TOutputOptions o = Codecs("mpeg4", "libmp3lame");
         o.VideoBitrate = 1500000;
         o.AudioBitrate = 128000;
         return o;
     }},
    {"H264AacMp4Scaled", "mp4", OneClip,
     [] {
         TOutputOptions o = Codecs("libx264", "aac");
         o.FrameSize = "176x144";
         return o;
     }},
    {"Wmv2Wmav2", "wmv", OneClip, [] { return Codecs("wmv2", "wmav2"); }},
    {"DvdTarget", "mpg", OneClip,
     [] {
         TOutputOptions o;
         o.TargetType = 3;
         o.TargetNorm = 1;
         return o;
     }},
    {"Mp3AudioOnly", "mp3", OneClip,
     [] {
         TOutputOptions o = Codecs("", "libmp3lame");
         o.DisableVideo = true;
         return o;
     }},
    {"FlacAudioOnly", "flac", OneClip,
     [] {
         TOutputOptions o = Codecs("", "flac");
         o.DisableVideo = true;
         return o;
     }},
    {"IPodClassicPreset", "mp4", OneClip, [] { return PresetOutputOptions(fcDevice, kIPodFormat, kIPodClassicStandard); }},
    {"Mp4PcStandardPreset", "mp4", OneClip, [] { return PresetOutputOptions(fcVideo, kMp4Format, kMp4PcStandard); }},
    {"JoinedThreeMixedParts", "mp4", ThreeMixedParts,
     [] {
         TOutputOptions o = Codecs("libx264", "aac");
         o.JoinInputs = true;
         return o;
     }},
    {"JoinedEndingInTheSecondPart", "avi", TwoShortParts,
     [] {
         TOutputOptions o = Codecs("mpeg4", "libmp3lame");
         o.JoinInputs = true;
         // 1.5 s in microseconds: past the first part's one second, so the end falls inside the
         // second part.
         o.RecordingTime = 1500000;
         return o;
     }},
    // Encoders that hold no pictures back: what a stop drains within its deadline depends on
    // the machine's load otherwise, and the two runs could differ by the held-back pictures.
    {"StoppedAtPicture30", "avi", OneClip,
     [] {
         TOutputOptions o = Codecs("mpeg4", "mp2");
         o.VideoInputHook = true;
         return o;
     },
     30},
    {"TwoPassMpeg4", "avi", OneClip,
     [] {
         TOutputOptions o = Codecs("mpeg4", "mp2");
         o.VideoBitrate = 400000;
         return o;
     },
     0, true},
};

// Each test runs its case twice in one object, serial first, so m_passLogs fills in that order.
class PipelineTest : public EngineTest, public ::testing::WithParamInterface<TLoopCase>
{
protected:
    // Converts the case's inputs into one output with the chosen loop; the output's path.
    std::string Run(bool serial)
    {
        const TLoopCase& c = GetParam();
        const std::string loop = serial ? "serial" : "pipelined";
        const std::string output = OutputPath("pipeline-" + std::string(c.Name) + "-" + loop + "." + c.Extension);
        if (!c.TwoPass)
        {
            RunTask(serial, c.Options(), output);
            return output;
        }
        // Both passes of one loop share a log path, so pass 2 reads what pass 1 of the same loop
        // wrote; the pass-1 output goes to its own file and is not compared.
        const std::string passLog = OutputPath("pipeline-pass-" + loop);
        TOutputOptions first = c.Options();
        first.ExtraOptions = "pass=1\npasslogfile=" + passLog;
        RunTask(serial, first, OutputPath("pipeline-pass1-" + loop + "." + c.Extension));
        // Taken before pass 2 runs on the same log path.
        m_passLogs.push_back(FileText(passLog + "-0.log"));
        TOutputOptions second = c.Options();
        second.ExtraOptions = "pass=2\npasslogfile=" + passLog;
        RunTask(serial, second, output);
        return output;
    }

    std::vector<std::string> m_passLogs; // pass-1 statistics, serial run first

private:
    // One task over the case's inputs, later inputs added in order, run until the final event. The
    // first end record must carry no exception and report finished exactly when no stop was set
    // up.
    void RunTask(bool serial, TOutputOptions options, const std::string& output)
    {
        const TLoopCase& c = GetParam();
        std::filesystem::remove(output);
        TFFEncoder encoder;
        TEventRecorder events(encoder);
        encoder.SetSerialLoop(serial); // after the recorder, which sets the suite run's loop
        if (c.StopAtPicture > 0)
            encoder.SetOnVideoInputHook([&encoder, stopAt = c.StopAtPicture](TFFEncoder*, PHookInfo info) {
                info->Update = false;
                if (info->FrameNumber == stopAt)
                    encoder.Stop(false);
            });
        const std::vector<std::string> inputs = c.Inputs();
        const int task = encoder.AddTask(inputs.front());
        ASSERT_GE(task, 0) << encoder.LastErrorMessage();
        for (size_t i = 1; i < inputs.size(); ++i)
            ASSERT_TRUE(encoder.AddInputFile(task, inputs[i])) << encoder.LastErrorMessage();
        ASSERT_TRUE(encoder.SetOutputFile(task, output, &options)) << encoder.LastErrorMessage();
        encoder.StartTask(1);
        ASSERT_TRUE(events.WaitForFinal());
        const std::vector<TEndRecord> ends = events.Ends();
        // Two end records are expected per run; only the first is checked.
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_FALSE(ends[0].Info.Exception) << ends[0].Info.ExceptionMsg;
        EXPECT_EQ(ends[0].Info.Finished, c.StopAtPicture == 0);
    }
};

// Serial first, then pipelined; a fatal failure in either run ends the test before outputs that
// may be missing are compared.
TEST_P(PipelineTest, BothLoopsWriteTheSamePacketsPerStream)
{
    const std::string serial = Run(true);
    ASSERT_FALSE(HasFatalFailure());
    const std::string pipelined = Run(false);
    ASSERT_FALSE(HasFatalFailure());
    ExpectSamePackets(serial, pipelined);
    // Two-pass cases also compare the pass-1 statistics byte for byte; a non-empty serial log
    // shows pass 1 did write them.
    if (GetParam().TwoPass)
    {
        ASSERT_EQ(m_passLogs.size(), 2u);
        EXPECT_FALSE(m_passLogs[0].empty());
        EXPECT_TRUE(m_passLogs[0] == m_passLogs[1]) << "the pass-1 statistics differ";
    }
}

// Test names come from each case's Name, so names must be unique and usable as gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, PipelineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TLoopCase>& info) { return std::string(info.param.Name); });
} // namespace

// Generates the three pipeline clips ahead of the runs; it sits outside the anonymous namespace,
// so it has external linkage.
void MakePipelineClips()
{
    PipeClip();
    OtherPipeClip();
    ShortPipeClip();
}
