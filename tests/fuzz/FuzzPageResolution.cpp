// One text as a watch page and as an information answer: title, identifier, request address and
// stream list, and the file name a download of it would get, which must be one plain name in
// the folder that fits the file system.

#include "FuzzSupport.h"
#include "PageResolution.h"
#include "UtilFuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page = FuzzText(data, size);
    const std::string title = DecodeHtmlEntities(ExtractVideoTitle(page));
    const std::string identifier = ExtractVideoId(page);
    const std::string address = InfoRequestAddress(page, "www.youtube.com");
    FuzzCheck(address.rfind("http://www.youtube.com/get_video_info?", 0) == 0, "request address lost its head");
    TStreamURLs urls;
    ParseStreamList(page, urls);

    const std::string name = DownloadFileName(title, identifier, ".mp4", FuzzScratchFolder());
    FuzzCheck(!name.empty() && name.size() <= 255, "download name is empty or too long");
    FuzzCheck(name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
              "download name holds a folder separator or a zero byte");
    FuzzCheck(name != "." && name != "..", "download name is a folder reference");
    return 0;
}
