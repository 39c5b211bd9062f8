// Address splitting: a successful split keeps every part within its capacity; a failed one
// leaves the parts as they were.

#include "FuzzSupport.h"
#include "HttpText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TUrlParts parts;
    parts.Host = "untouched";
    if (!SplitUrl(FuzzText(data, size), parts)) {
        FuzzCheck(parts.Host == "untouched" && parts.Path.empty() && parts.Port == 0, "a failed split changed the parts");
        return 0;
    }
    FuzzCheck(parts.Scheme.size() <= 32 && parts.Host.size() <= 256 && parts.UserName.size() <= 128
                  && parts.Password.size() <= 128 && parts.Path.size() <= 2048 && parts.ExtraInfo.size() <= 2048,
              "a part exceeds its capacity");
    return 0;
}
