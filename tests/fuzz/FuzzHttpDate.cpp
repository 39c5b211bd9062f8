// Date headers: any text gives a finite date value.

#include "FuzzSupport.h"
#include "HttpText.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCheck(std::isfinite(ParseHttpDate(FuzzText(data, size))), "a date value is not finite");
    return 0;
}
