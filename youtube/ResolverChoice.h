#pragma once
// Which resolver turns the links of a run into streams: the service's documented pages, or the
// link extractor that follows the service as it answers today. Main thread only.

#include "LinkResolver.h"

#include <memory>
#include <optional>
#include <string>

enum class TResolverKind
{
    rkAuto,     // the extractor when one is found and the host is the service's own, else the pages
    rkPage,
    rkExtractor,
};

// "auto", "page" or "extractor" (any letter case); nothing for other text.
std::optional<TResolverKind> ParseResolverKind(const std::string& text);
const char* ResolverKindName(TResolverKind kind);

// The extractor to run: `configured` as a path when it names an executable file, else looked up
// on PATH (the default "yt-dlp" included); empty when there is none.
std::string FindExtractor(const std::string& configured);

struct TResolverSettings
{
    TResolverKind Kind = TResolverKind::rkAuto;
    std::string ExtractorPath = "yt-dlp";
    std::string ServiceHost = "www.youtube.com";
    uint32_t ReceiveTimeoutMs = 0;   // of the page resolver's transfers; 0: their default
    int ExtractorTimeoutMs = 60000;
};

std::unique_ptr<TLinkResolver> MakeResolver(const TResolverSettings& settings);
