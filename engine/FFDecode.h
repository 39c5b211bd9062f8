#pragma once
// The engine's probe and single-frame decoder: opens one media file, describes the container and
// its streams, seeks, decodes the next picture of a video stream and copies it into a 24-bit
// bitmap. The encoder also wraps each opened task input in a decoder that does not own it
// (AttachContext).
//
// Threads: one decoder is used by one thread at a time (the program's probe: the main thread).
// Messages go to the engine logger with the decoder as sender.

#include "FFUtils.h"

#include <chrono>
#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// Container information. Times in microseconds; -1 when absent.
struct TFileStreamInfo
{
    int64_t StartTime = -1;
    int64_t Duration = -1;
    int32_t BitRate = -1;  // bit/s, 0 when not reported
    int64_t Timestamp = -1; // creation time, microseconds since 1970 (0 when absent)
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

// Fields shared by the audio and video records. StartTime/Duration are in the stream's time base.
struct TStreamInfoBase
{
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;
    int64_t StartTimeUs = -1;
    int64_t Duration = -1;
    int64_t DurationUs = -1;
    int32_t BitRate = -1;
};

struct TAudioStreamInfo : TStreamInfoBase
{
    int32_t Channels = -1;
    int32_t SampleRate = -1;
    int32_t SampleFormat = -1; // AVSampleFormat
};

struct TVideoStreamInfo : TStreamInfoBase
{
    int32_t Height = -1;
    int32_t Width = -1;
    float DisplayAspect = -1.0f;
    int32_t PixelFormat = -1; // AVPixelFormat
    int32_t FrameRateNum = -1;
    int32_t FrameRateDen = -1;
};

// Seek flags, the same bits as FFmpeg's AVSEEK_FLAG_*.
enum TSeekFlag : int32_t
{
    sfBackward = 1,
    sfByte = 2,
    sfAny = 4,
    sfFrame = 8,
};

// Holds the demuxer context and its stream summary; every summary number is -1 while closed.
class TCustomDecoder : public TFFBaseComponent
{
public:
    ~TCustomDecoder() override;

    // Recomputes the summary after a file was opened or attached.
    virtual void AnalyseStreams();
    // Wraps a context opened elsewhere; the decoder never closes it and refuses to seek in it.
    // Throws FFmpegException when the libraries are not loaded.
    virtual void AttachContext(AVFormatContext* context);
    virtual void CloseFile();

    // The name the file was opened with; empty (warning "file not loaded.") when closed.
    std::string FileName();
    bool GetFileStreamInfo(TFileStreamInfo& info);
    // An index below 0 means the first stream of that kind. False when the record stays at -1.
    bool GetAudioStreamInfo(int32_t streamIndex, TAudioStreamInfo& info);
    bool GetVideoStreamInfo(int32_t streamIndex, TVideoStreamInfo& info);

    const std::string& LastError() const { return m_lastError; }
    const std::string& ForcedFormat() const { return m_forcedFormat; }
    bool OwnsContext() const { return m_ownsContext; }
    int64_t FileSize() const { return m_fileSize; }
    int32_t StreamCount() const { return m_streamCount; }
    int32_t ProgramCount() const { return m_programCount; }
    int32_t VideoStreamCount() const { return m_videoStreamCount; }
    int32_t AudioStreamCount() const { return m_audioStreamCount; }
    int32_t SubtitleStreamCount() const { return m_subtitleStreamCount; }
    int32_t FirstVideoStreamIndex() const { return m_firstVideoStreamIndex; }
    int32_t FirstAudioStreamIndex() const { return m_firstAudioStreamIndex; }
    int32_t FirstSubtitleStreamIndex() const { return m_firstSubtitleStreamIndex; }

protected:
    // Logs the text at the level and keeps it as LastError.
    void Report(int32_t level, const std::string& text);
    // Throws FFmpegException "LibAVCodec not loaded." etc. when a library is missing.
    static void CheckLibraries();
    // Validates an index for a stream kind (AVMediaType); -1 after reporting the problem.
    int32_t ResolveStream(int32_t streamIndex, int32_t mediaType);

    AVFormatContext* m_context = nullptr;
    bool m_ownsContext = false;
    std::string m_lastError;
    std::string m_forcedFormat;
    int64_t m_fileSize = -1;
    int32_t m_streamCount = -1;
    int32_t m_programCount = -1;
    int32_t m_videoStreamCount = -1;
    int32_t m_audioStreamCount = -1;
    int32_t m_subtitleStreamCount = -1;
    int32_t m_firstVideoStreamIndex = -1;
    int32_t m_firstAudioStreamIndex = -1;
    int32_t m_firstSubtitleStreamIndex = -1;

private:
    void FillStreamBase(AVStream* stream, TStreamInfoBase& info);
};

class TFFDecoder : public TCustomDecoder
{
public:
    TFFDecoder();
    ~TFFDecoder() override;

    // Opens and analyses the file; an empty format name lets FFmpeg guess. False with LastError
    // on any failure; a hostile file gives up within a few seconds. Throws FFmpegException only
    // when the libraries are not loaded.
    bool LoadFile(const std::string& fileName, const std::string& formatName = {});
    void AnalyseStreams() override;
    void CloseFile() override;

    // flags: TSeekFlag bits. Without sfByte the position is in microseconds.
    bool Seek(int32_t flags, int64_t position);
    // Decodes the next picture of a video stream (index below 0: the previous one, else the first).
    bool DecodeVideoFrame(int32_t streamIndex = -1);
    // The last decoded picture as BGR24; false (bitmap black at the picture's size) on failure.
    bool CopyToBitmap(TBitmap& bitmap);

    bool Deinterlace() const { return m_deinterlace; }
    void SetDeinterlace(bool value) { m_deinterlace = value; }

    int32_t SeekStreamIndex() const { return m_seekStreamIndex; }
    int32_t PictureWidth() const { return m_pictureWidth; }
    int32_t PictureHeight() const { return m_pictureHeight; }
    int32_t PicturePixelFormat() const { return m_picturePixelFormat; }
    bool PictureKeyFrame() const { return m_pictureKeyFrame; }
    int32_t PictureType() const { return m_pictureType; }
    // Time of the last decoded picture from the stream's start, microseconds; -1 when unknown.
    int64_t PictureTimeUs() const { return m_pictureTimeUs; }
    bool EndOfStream() const { return m_endOfStream; }

private:
    static int DeadlinePassed(void* decoder);
    void ArmDeadline();
    void ClearPicture();
    void CloseVideoDecoder();
    bool OpenVideoDecoder(int32_t streamIndex);
    bool ReceivePicture();
    void TakePicture();
    bool DeinterlacePicture();
    bool ConvertPicture(TBitmap& bitmap);

    int32_t m_seekStreamIndex = -1;
    int64_t m_seekStartTime = 0;
    int32_t m_videoStreamIndex = -1; // selected for decoding
    AVCodecContext* m_videoDecoder = nullptr;
    int32_t m_videoDecoderStream = -1;
    bool m_draining = false; // the demuxer ended; the decoder gives its last pictures
    AVFrame* m_frame = nullptr;
    AVFrame* m_picture = nullptr; // the decoder's copy of the last picture
    bool m_pictureReady = false;
    AVPacket* m_packet = nullptr;
    struct
    {
        int32_t streamIndex = -1;
        int64_t dts = 0;
        int64_t pts = 0;
        int32_t flags = 0;
    } m_lastPacket; // for the debug line of the next picture
    int32_t m_pictureWidth = 0;
    int32_t m_pictureHeight = 0;
    int32_t m_picturePixelFormat = -1;
    bool m_pictureKeyFrame = false;
    int32_t m_pictureType = 0;
    int64_t m_pictureTimeUs = -1;
    bool m_endOfStream = false;
    bool m_deinterlace = false;
    SwsContext* m_toRgb = nullptr;
    AVFrame* m_rgbFrame = nullptr; // aligned intermediate for the scaler
    std::chrono::steady_clock::time_point m_deadline;
};
