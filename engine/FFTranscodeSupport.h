#pragma once
// Small pieces shared by the set-up and the loop of a task.
//
// Threads: any.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>

inline const char* KindName(AVMediaType kind)
{
    switch (kind)
    {
    case AVMEDIA_TYPE_VIDEO: return "Video";
    case AVMEDIA_TYPE_AUDIO: return "Audio";
    case AVMEDIA_TYPE_DATA: return "Data";
    case AVMEDIA_TYPE_SUBTITLE: return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT: return "Attachment";
    default: return "Unknown";
    }
}

struct TPacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;

struct TFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

// A frame that a queued encoder job carries (the jobs are copyable functions).
using TSharedFrame = std::shared_ptr<AVFrame>;
inline TSharedFrame ShareFrame(TFramePtr frame)
{
    return TSharedFrame(frame.release(), TFrameDeleter{});
}
