// Percent coding: decoding what was encoded gives the text back, except its zero bytes, which a
// decoded "%00" drops by design; decoding never grows a text.

#include "FuzzSupport.h"
#include "HttpText.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    std::string withoutZeros = text;
    withoutZeros.erase(std::remove(withoutZeros.begin(), withoutZeros.end(), '\0'), withoutZeros.end());
    FuzzCheck(UrlDecode(UrlEncode(text)) == withoutZeros, "decoding the encoded text does not give it back");
    FuzzCheck(UrlDecode(text).size() <= text.size(), "decoded text is longer than its source");
    return 0;
}
