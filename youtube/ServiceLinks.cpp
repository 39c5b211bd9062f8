/*
 * Splits pasted text into link items and tests whether a link belongs to the configured service
 * host. Quoted runs keep their line breaks, and hosts are compared without regard to case.
 */
#include "ServiceLinks.h"

#include <algorithm>
#include <cctype>

namespace
{
// Bytes pass through unsigned char so that non-ASCII bytes never reach tolower as negative values.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

std::vector<std::string> SplitPastedLinks(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    // The open quote character, or 0 outside quotes; while a quote is open, line breaks stay
    // inside the item.
    char quote = 0;
    const auto flush = [&] {
        if (!item.empty())
            items.push_back(item);
        item.clear();
    };
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote == 0 && (c == '"' || c == '\'') && text.find(c, i + 1) != std::string::npos)
            quote = c; // only a quote with a partner opens a quoted run
        else if (c == quote)
            quote = 0;
        else if (quote == 0 && (c == '\n' || c == '\r'))
        {
            flush();
            continue;
        }
        // Quote characters are kept: a double-quoted "a", line feed, "b" stays one item, holding
        // both quotes and the line feed.
        item += c;
    }
    flush();
    return items;
}

bool IsVideoServiceLink(const std::string& link, const std::string& host)
{
    const std::string lower = Lower(link);
    // Any text without "http" is refused first, so a bare "youtu.be/ID" does not pass.
    if (!Contains(lower, "http"))
        return false;
    const std::string wanted = Lower(host);
    if (!wanted.empty() && Contains(lower, wanted))
        return true;
    // An empty host or any non-default host gets only the direct match above; the broader forms
    // apply to the default host alone.
    if (wanted != DefaultVideoServiceHost)
        return false;
    return Contains(lower, "youtube.com/") || Contains(lower, "youtu.be/");
}
