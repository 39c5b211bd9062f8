/*
 * Writes every field of an output record as one line of space-separated Name=value pairs in a
 * fixed order, so that two records compare as plain strings and a failing test shows the field
 * that differs. Fields of the nested metadata are written with a Metadata. prefix. Each value goes
 * through its own stream operator, so every field type must be printable to an ostream.
 */
#include "OutputRecordText.h"

#include <sstream>

// The order of the pairs is fixed by this one expression, so two records with equal fields always
// give the same text, and any field left out here would go unchecked by every comparison that uses
// it.
std::string OutputRecordText(const TOutputOptions& o)
{
    std::ostringstream text;
    text << "FileName=" << o.FileName << " FileExt=" << o.FileExt << " FormatName=" << o.FormatName
         << " PacketSize=" << o.PacketSize << " MuxRate=" << o.MuxRate << " MuxDelay=" << o.MuxDelay
         << " MuxPreload=" << o.MuxPreload << " AudioCodec=" << o.AudioCodec
         << " AudioPreset=" << o.AudioPreset << " DisableAudio=" << o.DisableAudio
         << " AudioVolume=" << o.AudioVolume << " AudioChannels=" << o.AudioChannels
         << " AudioSampleRate=" << o.AudioSampleRate << " AudioBitrate=" << o.AudioBitrate
         << " AudioBitrateTolerance=" << o.AudioBitrateTolerance << " AudioLanguage=" << o.AudioLanguage
         << " AudioSync=" << o.AudioSync << " AudioTag=" << o.AudioTag << " VideoCodec=" << o.VideoCodec
         << " VideoPreset=" << o.VideoPreset << " DisableVideo=" << o.DisableVideo
         << " FrameRate=" << o.FrameRate << " FrameSize=" << o.FrameSize << " AspectRatio=" << o.AspectRatio
         << " GopSize=" << o.GopSize << " VideoBitrate=" << o.VideoBitrate
         << " VideoMaxRate=" << o.VideoMaxRate << " VideoMinRate=" << o.VideoMinRate
         << " VideoBitrateTolerance=" << o.VideoBitrateTolerance << " VideoBufSize=" << o.VideoBufSize
         << " VideoSync=" << o.VideoSync << " VideoTag=" << o.VideoTag << " VideoFilters=" << o.VideoFilters
         << " VideoLanguage=" << o.VideoLanguage << " SubtitleCodec=" << o.SubtitleCodec
         << " SubtitlePreset=" << o.SubtitlePreset << " DisableSubtitle=" << o.DisableSubtitle
         << " SubtitleLanguage=" << o.SubtitleLanguage << " InputSync=" << o.InputSync
         << " CopyTimestamps=" << o.CopyTimestamps << " StartTime=" << o.StartTime
         << " RecordingTime=" << o.RecordingTime << " Metadata.Timestamp=" << o.Metadata.Timestamp
         << " Metadata.Year=" << o.Metadata.Year << " Metadata.Track=" << o.Metadata.Track
         << " Metadata.Title=" << o.Metadata.Title << " TargetType=" << o.TargetType
         << " TargetNorm=" << o.TargetNorm << " TargetDefaultNorm=" << o.TargetDefaultNorm
         << " AudioHook=" << o.AudioHook << " VideoInputHook=" << o.VideoInputHook
         << " VideoOutputHook=" << o.VideoOutputHook << " BitsPixel=" << o.BitsPixel
         << " JoinInputs=" << o.JoinInputs << " ExtraOptions=" << o.ExtraOptions
         << " Reserved1=" << o.Reserved1 << " Reserved2=" << o.Reserved2;
    // An empty text field still gives its Name= with the next pair right after the space, so an
    // empty value stays visible in the line.
    return text.str();
}
