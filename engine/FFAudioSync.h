#pragma once
// Helpers of the audio sync method ("async"), which keeps encoded audio in step with the time
// stamps of its input: the rules themselves are TFFmpeg::SyncAudio (FFAudioSync.cpp).
//
// Threads: any; they only touch the frame they are given.

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <vector>

// The frame's sample planes starting `skip` samples in (one entry for packed formats).
std::vector<const uint8_t*> SamplePlanes(const AVFrame* frame, int skip);
