#pragma once
// The option table of a conversion task: every setting reaches the task through ApplyOption
// under the option names of FFmpeg's command-line converter of the older generation. Names the
// table does not know go to the library-option store (FFLibraryOptions.h); presets are named
// texts of further options; targets ("vcd", "svcd", "dvd", "dv", "dv50") are fixed sets.
// Errors are FFmpegException with the message for the user.
//
// Threads: a TFFOptions works on one task's options from one thread at a time (the thread that
// adds files to the task).

#include "FFTaskOptions.h"

#include <string>

class TFFOptions
{
public:
    explicit TFFOptions(TTaskOptions& options) : m_options(options) {}

    TTaskOptions& Options() { return m_options; }

    // Applies one option; the name is compared exactly.
    void ApplyOption(const std::string& name, const std::string& value);
    // The library-option fall-back alone; false when refused (see LastOptionError()).
    bool SetLibraryOption(const std::string& name, const std::string& value);
    // kind: "apre", "vpre", "spre" (built-in table, then encoder-prefixed, then a file) or "fpre" (a file).
    void ApplyPreset(const std::string& kind, const std::string& name);
    // norm: "pal", "ntsc", "film", anything else finds it from the frame rates; defaultNorm is
    // used when that fails.
    void ApplyTarget(const std::string& type, const std::string& norm, const std::string& defaultNorm);
    // Encoder (or, before an input, decoder) name for the next stream of that kind; "copy"
    // selects stream copy. "libfaac" becomes the native "aac" when the build has no libfaac.
    void SetCodecName(AVMediaType kind, const std::string& name);

    // Library option that must be taken; refused with StrictOptions raises LastOptionError().
    void SetLibraryOptionOrFail(const std::string& name, const std::string& value);

private:
    TTaskOptions& m_options;
};

// Fixed quantizer of the older generation ("qscale", "aq"): sets the QSCALE flag and
// global_quality = q * FF_QP2LAMBDA on the codec context the transcoder creates.
void SetFixedQuality(AVCodecContext* context, double q);
