// The downloader's text functions: quality table, pasted links, page and stream-list parsing,
// and the names downloads are saved under.
#include "PageResolution.h"
#include "Quality.h"
#include "ServiceLinks.h"
#include "VideoServiceDouble.h"
#include "UtilFuncs.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
// Copies the default order into a vector, the form that AttemptLabel, AttemptExtension,
// QualitySummary and StreamAddressForAttempt take in these tests.
const std::vector<uint8_t> DefaultOrder(DefaultQualityOrder.begin(), DefaultQualityOrder.end());

// Each lookup falls back instead of failing. Indices 8 and -1, and a tag that differs only in
// letter case, give the default description. Index 99 gives ".flv", and the unknown tag "x" gives
// index 0.
TEST(QualityTable, OperationsAndTheirFallbacks)
{
    EXPECT_EQ(QualityTag(1), "[HQ18]");
    EXPECT_EQ(QualityTag(8), DefaultQualityDescription);
    EXPECT_EQ(QualityTag(-1), DefaultQualityDescription);
    EXPECT_EQ(QualityDescription("[HQ37]"), "[HQ37] - (MP4(H.264), 1920 x 1080, Stereo 44KHz AAC)");
    EXPECT_EQ(QualityDescription("[hq37]"), DefaultQualityDescription);
    EXPECT_EQ(QualityExtension(4), ".3gp");
    EXPECT_EQ(QualityExtension(99), ".flv");
    EXPECT_EQ(QualityIndexOfTag("[HQ34]"), 6);
    EXPECT_EQ(QualityIndexOfTag("x"), 0);
    // Attempt 0 is the default quality and attempt N is entry N-1 of the order. With eight
    // entries, attempt 8 is [HQ37], and attempt 9 gives an empty label and the ".flv" extension.
    EXPECT_EQ(AttemptLabel(0, DefaultOrder), DefaultQualityDescription);
    EXPECT_EQ(AttemptLabel(1, DefaultOrder), "[HQ18]");
    EXPECT_EQ(AttemptLabel(8, DefaultOrder), "[HQ37]");
    EXPECT_EQ(AttemptLabel(9, DefaultOrder), "");
    EXPECT_EQ(AttemptExtension(0, DefaultOrder), ".flv");
    EXPECT_EQ(AttemptExtension(1, DefaultOrder), ".mp4");
    EXPECT_EQ(AttemptExtension(9, DefaultOrder), ".flv");
    // With preference on, the summary lists the order's tags from first choice to last. With it
    // off, the default description is shown alone in brackets.
    EXPECT_EQ(QualitySummary(true, DefaultOrder),
              "Prefer: [HQ18] > [HQ35] > [HQ22] > [HQ6] > [HQ13] > [HQ17] > [HQ34] > [HQ37]");
    EXPECT_EQ(QualitySummary(false, DefaultOrder), "[Default Quality - HQ5 - (FLV, 400 x 240, Mono 44KHz MP3)]");
    EXPECT_EQ(QualitySummary(true, BestAvailableQualityOrder),
              "Prefer: [HQ37] > [HQ22] > [HQ35] > [HQ18] > [HQ6] > [HQ34] > [HQ13] > [HQ17]");
}

TEST(PastedLinks, SplitsLinesKeepsQuotedRunsDropsEmptyItems)
{
    // CR, LF and CRLF each end a line. A line break inside a matching pair of single or double
    // quotes stays inside one item. Empty lines give no item, so empty text gives an empty list.
    const struct
    {
        std::string Text;
        std::vector<std::string> Items;
    } cases[] = {
        {"a\r\nb\nc\r", {"a", "b", "c"}},
        {"a\n\n\r\nb\n", {"a", "b"}},
        {"\"x\ny\"\nz", {"\"x\ny\"", "z"}},
        {"'p\rq' r\ns", {"'p\rq' r", "s"}},
        {"it's\nfine", {"it's", "fine"}}, // a lone quote opens nothing
        {"", {}},
    };
    // Streaming the text after the check names the failing case in the report.
    for (const auto& c : cases)
        EXPECT_EQ(SplitPastedLinks(c.Text), c.Items) << c.Text;
}

TEST(PastedLinks, LinkTestKnowsTheServiceLinkFormsAndAnotherHost)
{
    // A link needs a scheme. For the default host, the service's own host forms pass in any letter
    // case. When another host is passed in, only links to that host pass.
    const struct
    {
        const char* Link;
        const char* Host;
        bool Passes;
    } cases[] = {
        {"http://www.youtube.com/watch?v=abc", DefaultVideoServiceHost, true},
        {"HTTPS://WWW.YOUTUBE.COM/watch?v=abc", DefaultVideoServiceHost, true},
        {"https://m.youtube.com/watch?v=abc", DefaultVideoServiceHost, true},
        {"https://music.youtube.com/watch?v=abc", DefaultVideoServiceHost, true},
        {"https://youtube.com/shorts/abc", DefaultVideoServiceHost, true},
        {"https://youtu.be/abc", DefaultVideoServiceHost, true},
        {"www.youtube.com/watch?v=abc", DefaultVideoServiceHost, false},
        {"https://vimeo.com/123", DefaultVideoServiceHost, false},
        {"http://127.0.0.1:8080/watch?v=abc", "127.0.0.1:8080", true},
        {"https://www.youtube.com/watch?v=abc", "127.0.0.1:8080", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVideoServiceLink(c.Link, c.Host), c.Passes) << c.Link << " @ " << c.Host;
}

TEST(WatchPage, TitleAndInformationAddress)
{
    const std::string page = "<head><meta name=\"title\" content=\"Tom &amp; Jerry\">\n"
                             "<meta name=\"title\" content=\"second\"></head> fmt=5&video_id=abcdefghijk&t=1";
    // ExtractVideoTitle returns the raw content, so "&amp;" is only turned into '&' by
    // DecodeHtmlEntities. Only the first title meta tag counts.
    EXPECT_EQ(DecodeHtmlEntities(ExtractVideoTitle(page)), "Tom & Jerry");
    // The id is taken from "video_id=" up to the following '&'. A three-character id at the very
    // end of the text gives an empty result, and the request address then has no video_id
    // parameter.
    EXPECT_EQ(ExtractVideoId(page), "abcdefghijk");
    EXPECT_EQ(InfoRequestAddress(page, "host:81"), "http://host:81/get_video_info?video_id=abcdefghijk&");
    // The repetition is greedy up to the next '<', and only the first '">' is taken out.
    EXPECT_EQ(ExtractVideoTitle("<meta name=\"title\" content=\"a\">b\">c<"), "ab\">");
    // An empty content and an unterminated one both give an empty title.
    EXPECT_EQ(ExtractVideoTitle("<meta name=\"title\" content=\"\">"), "");
    EXPECT_EQ(ExtractVideoTitle("<meta name=\"title\" content=\"no end"), "");
    EXPECT_EQ(InfoRequestAddress("video_id=abc", "h"), "http://h/get_video_info?");
    EXPECT_EQ(ExtractVideoId("video_id=abc"), "");
}

TEST(StreamList, DocumentedAnswerGivesTheAddressesOfKnownItags)
{
    TStreamURLs urls;
    ASSERT_TRUE(ParseStreamList("status=ok&url_encoded_fmt_stream_map=url%3Dhttp%253A%252F%252Fa%252Fv%26itag%3D22%"
                                "2Curl%3Dhttp%253A%252F%252Fa%252Fw%26itag%3D5%2Curl%3Dhttp%253A%252F%252Fa%252Fx%"
                                "26itag%3D43&title=x",
                                urls));
    // Slot 0 holds the itag-5 entry, and table index k fills slot k+1, hence the +1 after
    // QualityIndexOfItag. The itag-43 entry fills no slot.
    EXPECT_EQ(urls[0], "http://a/w");
    EXPECT_EQ(urls[static_cast<size_t>(QualityIndexOfItag(22)) + 1], "http://a/v");
    // Itags absent from the answer leave their slots empty.
    for (int itag : {6, 18, 35, 13, 17, 34, 37})
        EXPECT_EQ(urls[static_cast<size_t>(QualityIndexOfItag(itag)) + 1], "") << itag;
    // Attempts use the same numbering as AttemptLabel. Attempt 0 reads slot 0, and attempt 9, past
    // the order, gives an empty address.
    EXPECT_EQ(StreamAddressForAttempt(0, urls, DefaultOrder), "http://a/w");
    EXPECT_EQ(StreamAddressForAttempt(3, urls, DefaultOrder), "http://a/v"); // [HQ22] is third
    EXPECT_EQ(StreamAddressForAttempt(9, urls, DefaultOrder), "");
}

TEST(StreamList, HostileEntriesFailTheVideoWithoutCrashing)
{
    const struct
    {
        // Cases where Parses is false must fail the parse as a whole rather than leave half-filled
        // slots. The empty-map case shows that having no entries is not a failure.
        std::string Map; // the stream map, before its own encoding
        bool Parses;
    } cases[] = {
        {"url=http%3A%2F%2Fa%2Fv", false},        // no itag
        {"url=x&itag=", false},                   // empty itag
        {"url=x&itag=22&quality=hd", false},      // not an integer
        {"url=x&itag=99999999999999999999", false},
        {"url=", false},
        {"u", false},
        {"", true}, // no entries: no streams, every attempt fails later
        {"url=%zz%2&itag=22", true},              // broken escapes pass through
        {"url=x&itag= $16", true},                // the classic hexadecimal form: itag 22
        {"url=x&itag=-5", true},                  // unknown itags are ignored
        {"url=a&itag=18&itag=5", true},           // up to a second "&itag="
    };
    for (const auto& c : cases)
    {
        TStreamURLs urls;
        // The double percent-encodes the map, so the parser sees it in the same form as the
        // double's own answers.
        const std::string answer = "url_encoded_fmt_stream_map=" + TVideoServiceDouble::Encode(c.Map);
        EXPECT_EQ(ParseStreamList(answer, urls), c.Parses) << c.Map;
    }
    TStreamURLs urls;
    // The table only checks that the hexadecimal itag parses. This second parse checks that it
    // lands in itag 22's slot.
    ASSERT_TRUE(ParseStreamList("url_encoded_fmt_stream_map=" + TVideoServiceDouble::Encode("url=x&itag= $16"), urls));
    EXPECT_EQ(urls[static_cast<size_t>(QualityIndexOfItag(22)) + 1], "x");
    EXPECT_TRUE(ParseStreamList("url_encoded_fmt_stream_mapX&other=1", urls)); // field too short for a value
}

TEST(DownloadName, SanitizedUniqueCutAndNeverHidden)
{
    // QTemporaryDir removes its folder when destroyed, so the files written here do not outlast
    // the test.
    QTemporaryDir dir;
    const std::string folder = IncludeBackslash(dir.path().toStdString());
    // '/', ':' and '?' each become '_', while spaces are kept.
    EXPECT_EQ(DownloadFileName("a/b: c?", "id", ".mp4", folder), "a_b_ c_.mp4");
    std::ofstream(folder + "a_b_ c_.mp4") << "x";
    // Once the plain name exists in the folder, "(1)" is inserted before the extension.
    EXPECT_EQ(DownloadFileName("a/b: c?", "id", ".mp4", folder), "a_b_ c_(1).mp4");
    // An empty title falls back to the video id, and with no id either, to "Video".
    EXPECT_EQ(DownloadFileName("", "abcdefghijk", ".flv", folder), "abcdefghijk.flv");
    EXPECT_EQ(DownloadFileName("", "", ".flv", folder), "Video.flv");

    std::string title;
    for (int i = 0; i < 200; ++i)
        title += "\xC3\xA9"; // 400 bytes of two-byte characters
    const std::string name = DownloadFileName(title, "id", ".mp4", folder);
    // The title is cut so that the name, extension included, fits MaxDownloadNameBytes. An even
    // stem length shows that the cut fell between two-byte characters.
    EXPECT_LE(name.size(), MaxDownloadNameBytes);
    EXPECT_EQ(name.substr(name.size() - 4), ".mp4");
    EXPECT_EQ((name.size() - 4) % 2, 0u) << "cut inside a character";
    // Creating the file shows that the cut name is usable on this file system.
    std::ofstream(folder + name) << "x";
    EXPECT_TRUE(FileExists(folder + name));
}
} // namespace
