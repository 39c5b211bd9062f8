// Free option text through the option table, for an input and an output record, strictly and
// leniently (the first byte chooses). The table may refuse a line, but only with its own error.

#include "FFOptionRecords.h"
#include "FFmpegException.h"
#include "FuzzSupport.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool strict = (data[0] & 1) != 0;
    const std::string text = FuzzText(data + 1, size - 1);
    {
        TTaskOptions options;
        options.StrictOptions = strict;
        TFFOptions table(options);
        TInputOptions stored;
        TInputOptions record;
        record.ExtraOptions = text;
        try {
            ApplyInputOptions(table, stored, &record, "in.avi");
        } catch (const FFmpegException&) {
        }
    }
    TTaskOptions options;
    options.StrictOptions = strict;
    TFFOptions table(options);
    TOutputOptions stored;
    TOutputOptions record;
    record.ExtraOptions = text;
    try {
        TOptionLines lines = ApplyOutputOptions(table, stored, &record, "out.mp4");
        ApplyNewStreamLines(table, &record, std::move(lines));
    } catch (const FFmpegException&) {
    }
    return 0;
}
