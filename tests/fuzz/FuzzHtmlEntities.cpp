// Character references of a page title: the decoded text never grows.

#include "FuzzSupport.h"
#include "UtilFuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    FuzzCheck(DecodeHtmlEntities(text).size() <= text.size(), "decoded text is longer than its source");
    return 0;
}
