#pragma once
// The completion sounds: short two-note chimes synthesised as 16-bit mono PCM WAV files.

#include <QByteArray>
#include <QString>

// Rising chime for a batch that succeeded, falling chime for a batch with failures.
QByteArray DoneChimeWav();
QByteArray FailChimeWav();

inline constexpr int ChimeSampleRate = 44100;

// Writes `data` to `path` through a temporary file renamed over the target.
bool WriteFileAtomically(const QString& path, const QByteArray& data);
