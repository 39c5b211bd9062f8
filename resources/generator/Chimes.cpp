/*
 * Synthesizes two short bell chimes as in-memory 16-bit mono PCM WAV files and offers a helper
 * that writes bytes to a file through QSaveFile. Each chime is a list of notes that RenderWav sums
 * sample by sample, fades out, clips, and wraps in a RIFF header.
 */
#include "Chimes.h"

#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <vector>

namespace {

// Frequency in Hz, start time from the beginning of the chime, and a gain multiplier.
struct TNote
{
    double Frequency;
    double StartSeconds;
    double Gain;
};

// A soft bell: fundamental plus two quiet harmonics, 6 ms attack, exponential decay.
double NoteSample(const TNote& note, double t)
{
    const double local = t - note.StartSeconds;
    if (local < 0)
        return 0;
    constexpr double twoPi = 6.283185307179586;
    // A linear ramp that reaches full level after 6 ms; at 3 ms it is 0.5.
    const double attack = std::min(1.0, local / 0.006);
    const double envelope = attack * std::exp(-local / 0.22);
    const double phase = twoPi * note.Frequency * local;
    // The harmonics decay faster than the fundamental (80 and 50 ms against 220 ms), so the tone
    // grows purer as it rings.
    const double tone = std::sin(phase) + 0.22 * std::sin(2 * phase) * std::exp(-local / 0.08) +
                        0.06 * std::sin(3 * phase) * std::exp(-local / 0.05);
    return note.Gain * envelope * tone;
}

QByteArray RenderWav(const std::vector<TNote>& notes, double seconds)
{
    const int frames = int(seconds * ChimeSampleRate);
    const int fadeFrames = ChimeSampleRate / 25; // 40 ms fade so the file ends in silence
    QByteArray pcm(frames * 2, '\0');
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / ChimeSampleRate;
        double v = 0;
        for (const TNote& n : notes)
            v += NoteSample(n, t);
        // The last fadeFrames frames scale linearly toward zero; the final frame gets
        // 1/fadeFrames.
        if (i > frames - fadeFrames)
            v *= double(frames - i) / fadeFrames;
        // Overlapping notes can sum beyond 1 and are clipped; 32000 keeps headroom below the
        // 16-bit limit.
        const int sample = int(std::lround(std::clamp(v, -1.0, 1.0) * 32000.0));
        qToLittleEndian<qint16>(qint16(sample), pcm.data() + i * 2);
    }

    QByteArray wav;
    auto put32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto put16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF", 4);
    // The RIFF size counts the 36 header bytes after this field plus the data.
    put32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ", 8);
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(ChimeSampleRate);
    put32(ChimeSampleRate * 2);
    put16(2);
    put16(16);
    wav.append("data", 4);
    put32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

} // namespace

QByteArray DoneChimeWav()
{
    // G5 then C6: a rising fourth.
    return RenderWav({{783.99, 0.0, 0.42}, {1046.50, 0.15, 0.38}}, 0.95);
}

QByteArray FailChimeWav()
{
    // E5 then A4: a falling fifth, a little lower and softer.
    return RenderWav({{659.26, 0.0, 0.40}, {440.00, 0.18, 0.44}}, 1.05);
}

bool WriteFileAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Returning without commit leaves any existing file at the path unchanged.
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}
