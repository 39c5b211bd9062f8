#pragma once
// Helpers of the conversion tests that look at what a preset made of a clip: a queue run to its
// end, where the picture sits in the frame, and the pixel shape of the written video.
#include "FFEncode.h"

#include <functional>
#include <string>
#include <vector>

// Starts the encoder's queue and serves main-thread calls until its final record (a 10-minute
// hang guard, not a speed check); returns the records of the tasks, in the order they ended.
// `onTaskEnd` sees each task's record as it arrives, on the delivery thread.
std::vector<TTerminateInfo> RunQueue(TFFEncoder& encoder,
                                     const std::function<void(const TTerminateInfo&)>& onTaskEnd = {});

// The part of the pictures that is not black, as the ffmpeg program's cropdetect filter finds it
// from `fromSec` on for `seconds`.
struct TPictureBox
{
    int Width = 0;
    int Height = 0;
    int X = 0;
    int Y = 0;
};
TPictureBox PictureBox(const std::string& path, double fromSec, double seconds);

// Width and height of the first video stream and its pixel shape as the container states it.
struct TFrameShape
{
    int Width = 0;
    int Height = 0;
    double PixelAspect = 0; // 0: not stated
};
TFrameShape FrameShape(const std::string& path);

// Presentation times of the first video stream's packets, sorted, µs; and the container's duration.
std::vector<int64_t> VideoTimesUs(const std::string& path);
int64_t ContainerDurationUs(const std::string& path);

// Where the pictures are black and where the sound is silent, in seconds, as the ffmpeg program's
// blackdetect and silencedetect filters find them (spans of at least 0.1 s).
struct TSpan
{
    double Start = 0;
    double End = 0;
};
std::vector<TSpan> BlackSpans(const std::string& path);
std::vector<TSpan> SilentSpans(const std::string& path);

// A generated clip of one flat colour with a tone, so that only added borders are black and only
// added sound is silent.
struct TFlatClip
{
    std::string Name;
    int Width = 160;
    int Height = 120;
    double Seconds = 1.0;
    int FrameRate = 25;
    int SampleRate = 44100;
    int Channels = 2;
};
std::string FlatClip(const TFlatClip& clip);
std::string FlatClip(const std::string& name, int width, int height, double seconds = 1.0);
