/*
 * Takes the title, the video identifier and the information-request address out of a watch page by
 * plain substring search. It also splits the information answer's stream map into addresses by
 * slot and builds the name a download is saved under. The title search matches a greedy regular
 * expression by hand, leftmost head first. The stream map is found by field name, URL-decoded and
 * split at commas, and each entry's itag is read by an integer parser of its own. StreamSlotOfItag
 * places each address in TStreamURLs, and StreamAddressForAttempt later reads the slots by attempt
 * number.
 */
#include "PageResolution.h"

#include "HttpText.h"
#include "Quality.h"
#include "UtilFuncs.h"

#include <cctype>
#include <climits>
#include <optional>

namespace
{
constexpr std::string_view TitleHead = "<meta name=\"title\" content=\"";
constexpr std::string_view TitleTail = "\">";
constexpr std::string_view VideoIdHead = "video_id=";
constexpr std::string_view StreamMapName = "url_encoded_fmt_stream_map";
constexpr std::string_view ItagSeparator = "&itag=";

// The whole leftmost match of '<meta name="title" content="([^<]+)">': a head, at least one
// character other than '<', then the last '">' that run of characters holds (the repetition is
// greedy). Empty when no head is followed by such a run.
std::string TitleTagMatch(const std::string& page)
{
    // Each head is tried in turn, so a head with no usable run still lets a later head match.
    for (size_t head = page.find(TitleHead); head != std::string::npos; head = page.find(TitleHead, head + 1))
    {
        const size_t start = head + TitleHead.size();
        // When no '<' follows, npos is clamped so the run reaches the end of the page.
        const size_t runEnd = std::min(page.find('<', start), page.size());
        // Example: for '…content="Cats">x<', runEnd is the second '<'. The rfind starts two bytes
        // before it and finds the '">' right after "Cats", so the match ends with that '">'.
        if (runEnd < start + 1 + TitleTail.size())
            continue;
        const size_t tail = page.rfind(TitleTail, runEnd - TitleTail.size());
        if (tail != std::string::npos && tail >= start + 1)
            return page.substr(head, tail + TitleTail.size() - head);
    }
    return {};
}

void EraseFirst(std::string& text, std::string_view part)
{
    const size_t at = text.find(part);
    if (at != std::string::npos)
        text.erase(at, part.size());
}

// An integer in the platform's classic syntax: optional blanks and sign, then decimal digits or
// "$" and hexadecimal digits, nothing after, within 32 bits.
std::optional<int> ReadInteger(const std::string& text)
{
    // Only spaces are skipped, not tabs. Any trailing character makes the text unreadable.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (hex && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        // The magnitude may reach INT_MAX + 1 so that -2147483648 is accepted. Checking at each
        // digit keeps the long long from overflowing on long digit runs.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    // "$FF" gives 255 and "-$10" gives -16. "+2147483648", "12a", "$" and "-" all give nothing.
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// One entry "url=ADDRESS&itag=N": false when it has no readable itag.
bool ParseStreamEntry(const std::string& entry, TStreamURLs& urls)
{
    // The first four bytes are skipped without checking them. An entry of four bytes or fewer
    // leaves an empty body, which has no separator and fails.
    const std::string body = entry.size() > 4 ? entry.substr(4) : std::string();
    const size_t first = body.find(ItagSeparator);
    if (first == std::string::npos)
        return false;
    const size_t itagStart = first + ItagSeparator.size();
    // The itag runs up to a second separator when there is one, so 'url=A&itag=18&itag=22' reads
    // 18. The address before the first separator is URL-decoded only when stored.
    const size_t second = body.find(ItagSeparator, itagStart);
    const std::optional<int> itag =
        ReadInteger(body.substr(itagStart, second == std::string::npos ? std::string::npos : second - itagStart));
    if (!itag)
        return false;
    // An unknown itag is not an error: the entry is accepted and its address dropped. A later
    // entry with the same itag overwrites an earlier one.
    const int slot = StreamSlotOfItag(*itag);
    if (slot >= 0)
        urls[static_cast<size_t>(slot)] = UrlDecode(body.substr(0, first));
    return true;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string CutAtCharacter(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    // The cut steps back over continuation bytes (10xxxxxx). For example, cutting "aé" (61 C3 A9)
    // to 2 bytes stops before C3 and gives "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
} // namespace

int StreamSlotOfItag(int itag)
{
    if (itag == DefaultStreamItag)
        return 0;
    const int index = QualityIndexOfItag(itag);
    // For example, an itag at quality index 3 gets slot 4, because slot 0 is taken by the default
    // stream.
    return index < 0 ? -1 : index + 1;
}

std::string ExtractVideoTitle(const std::string& page)
{
    std::string title = TitleTagMatch(page);
    // The head starts the match, so the first erase removes exactly that head. The tail erase
    // removes the first '">' in what remains.
    EraseFirst(title, TitleHead);
    EraseFirst(title, TitleTail);
    return title;
}

std::string ExtractVideoId(const std::string& page)
{
    const size_t head = page.find(VideoIdHead);
    if (head == std::string::npos)
        return {};
    const size_t start = head + VideoIdHead.size();
    // Without an '&' after the head the identifier counts as missing, even when text follows it.
    const size_t amp = page.find('&', start);
    return amp == std::string::npos ? std::string() : page.substr(start, amp - start);
}

std::string InfoRequestAddress(const std::string& page, const std::string& host)
{
    std::string address = "http://" + host + "/get_video_info?";
    // The leftmost match of "video_id=(.*?)&": the first head that has an "&" anywhere after it.
    const size_t head = page.find(VideoIdHead);
    const size_t amp = head == std::string::npos ? head : page.find('&', head + VideoIdHead.size());
    if (amp != std::string::npos)
        address += page.substr(head, amp + 1 - head);
    return address;
}

bool ParseStreamList(const std::string& answer, TStreamURLs& urls)
{
    for (const std::string& field : SplitString(answer, "&"))
    {
        // Only the prefix is compared, and the byte after it (normally '=') is skipped. Every
        // matching field adds to the same urls.
        if (field.compare(0, StreamMapName.size(), StreamMapName) != 0)
            continue;
        const std::string value = field.size() > StreamMapName.size() + 1 ? field.substr(StreamMapName.size() + 1)
                                                                          : std::string();
        for (const std::string& entry : SplitString(UrlDecode(value), ","))
            if (!ParseStreamEntry(entry, urls))
                return false;
    }
    return true;
}

std::string StreamAddressForAttempt(int attempt, const TStreamURLs& urls, std::span<const uint8_t> order)
{
    if (attempt == 0)
        return urls[0];
    // With order {2, 0}, attempt 1 gives urls[3] and attempt 2 gives urls[1]. Attempt 3, a
    // negative attempt, or an order value of QualityCount or more gives an empty address.
    if (attempt < 1 || static_cast<size_t>(attempt) > order.size() || order[attempt - 1] >= QualityCount)
        return {};
    return urls[order[attempt - 1] + 1u];
}

std::string DownloadFileName(const std::string& title, const std::string& identifier, const std::string& extension,
                             const std::string& folder)
{
    // Without a title the identifier names the file: a bare extension would make a hidden file.
    const std::string stem = !title.empty() ? title : !identifier.empty() ? identifier : "Video";
    // The whole name is sanitized first. The stem is cut only when the result exceeds
    // MaxDownloadNameBytes.
    std::string name = SanitizeFileName(stem + extension);
    if (name.size() > MaxDownloadNameBytes)
    {
        const std::string ext = SanitizeFileName(extension);
        const size_t room = ext.size() < MaxDownloadNameBytes ? MaxDownloadNameBytes - ext.size() : 0;
        // The sanitized extension's length is taken off the end before the cut, and the extension
        // is put back afterwards. For example, a 300-byte name ending in ".mp4" keeps 236 bytes of
        // stem, and the name is 240 bytes.
        name = CutAtCharacter(name.substr(0, name.size() - ext.size()), room) + ext;
    }
    return UniqueFileName(name, folder);
}
