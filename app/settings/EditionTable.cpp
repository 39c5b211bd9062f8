// The built-in editions: icon, window chrome, tools wording and web addresses per edition name.

#include "Editions.h"

// The usual addresses: the edition's page folder on its maker's site, one page per kind (in
// TLinkKind order: help contents, how-tos, home page, more tools, updates, support).
#define VX_PAGES(site, folder)                                                                                    \
    std::array<const char*, LinkKindCount>                                                                        \
    {                                                                                                             \
        site "/" folder "/help/Help_Content.html", site "/" folder "/help/HowTosVideoDemo.html",                  \
            site "/" folder "/", site "/" folder "/help/MoreFreeTools.html",                                      \
            site "/" folder "/help/CheckForUpdates.html", site "/" folder "/help/Support.html"                    \
    }
// Editions that send every link to one product page.
#define VX_ONE_PAGE(address)                                                                                      \
    std::array<const char*, LinkKindCount>                                                                        \
    {                                                                                                             \
        address, address, address, address, address, address                                                     \
    }
// Six entries, one for each link kind, each an empty string. If LinkKindCount grew beyond six, the
// remaining entries of this and the other six-entry macros would be value-initialised to null; if
// it shrank, the braced list would fail to compile.
#define VX_NO_PAGES                                                                                               \
    std::array<const char*, LinkKindCount>                                                                        \
    {                                                                                                             \
        "", "", "", "", "", ""                                                                                    \
    }

// A site root joined to the paths by string-literal concatenation. For example, VX_PAGES(site,
// "videoconverter") yields site + "/videoconverter/" as the home page and the other five pages
// under that folder's help subfolder, all fixed at compile time.
#define VX_VANTORIX "http://www.vantorix.example.com"
// Family sites: change together with HelpLinkFuncs.cpp.
#define VX_TORNVEIL "http://www.tornveil.example.org"
// Used only by the family row, which puts its pages directly under the site root with no product
// folder, and whose support page lies outside the help subfolder.
#define VX_VEXLORANDIUM "http://www.vexlorandium.example.com"
// Used with VX_PAGES. Some of its rows override one kind through WithAddress.
#define VX_QUILLMORA "http://www.quillmora.example.org"
#define VX_HALCYRA "http://www.halcyra.example.com"
#define VX_PELLUCINE "http://www.pellucine.example.com"
#define VX_MARROWIND "http://www.marrowind.example.org"

// Family editions derive their addresses from the title (LinkAddress); their rows repeat what
// that derivation gives so the table reads consistently.
#define VX_TORNVEIL_PAGES(folder)                                                                                 \
    std::array<const char*, LinkKindCount>                                                                        \
    {                                                                                                             \
        VX_TORNVEIL "/" folder "/help/Help_Content.html", VX_TORNVEIL "/" folder "/help/HowTosVideoDemo.html",    \
            VX_TORNVEIL "/", VX_TORNVEIL "/" folder "/help/MoreFreeTools.html",                                   \
            VX_TORNVEIL "/" folder "/help/CheckForUpdates.html", VX_TORNVEIL "/" folder "/help/Support.html"      \
    }

namespace
{
// Both flags are true. They are named so a row shows which of its two flags it sets: Minimal goes
// in the third field and Plain in the fourth, while rows spell an unset flag as a literal false.
constexpr bool Minimal = true;
constexpr bool Plain = true;

using TLinks = std::array<const char*, LinkKindCount>;

// A row whose address of one kind is a whole address of its own.
constexpr TLinks WithAddress(TLinks links, TLinkKind kind, const char* address)
{
    // `links` is taken by value, so the macro's array is copied and only the copy changes. `kind`
    // must be below LinkKindCount. Calls can be nested: the row that overrides two kinds replaces
    // MoreTools in the inner call and Support in the outer one. Because the kinds differ, the
    // order of the calls does not change the result.
    links[size_t(kind)] = address;
    return links;
}
} // namespace

// Fifty rows are listed, and the count must equal EditionCount. More rows fail to compile; fewer
// leave the trailing rows value-initialised with null names. Icon names repeat across rows (for
// example "Icon8" and "z01" each appear twice), so the icon does not identify a row. The rows
// built with VX_TORNVEIL_PAGES put the home page at the site root, while VX_PAGES puts it in the
// product's folder.
const std::array<TEditionRow, EditionCount> EditionTable = {{
    {"Vantorix Video Converter", "Icon1", false, false, VX_PAGES(VX_VANTORIX, "videoconverter")},
    {"Vantorix Audio Converter", "Icon2", false, false, VX_PAGES(VX_VANTORIX, "audioconverter")},
    {"Vantorix Video Joiner", "Icon3", false, false, VX_PAGES(VX_VANTORIX, "videojoiner")},
    {"Vantorix Clip Converter", "Icon4", false, false, VX_PAGES(VX_VANTORIX, "clipconverter")},
    {"Vantorix Tube Saver", "Icon5", false, false, VX_PAGES(VX_VANTORIX, "tubesaver")},
    {"Vantorix Tube to MP3", "Icon6", false, false, VX_PAGES(VX_VANTORIX, "tubetomp3")},
    {"Vantorix Movie Splitter", "Icon7", false, false, VX_PAGES(VX_VANTORIX, "moviesplitter")},
    {"Vantorix Phone Video Converter", "Icon8", false, false, VX_PAGES(VX_VANTORIX, "phonevideoconverter")},
    {"Vantorix Tablet Video Converter", "Icon8", false, false, VX_PAGES(VX_VANTORIX, "tabletvideoconverter")},
    {"Vantorix Audio Joiner", "Icon2", false, false, VX_PAGES(VX_VANTORIX, "audiojoiner")},
    {"Vantorix Ringtone Maker", "Icon9", false, false, VX_PAGES(VX_VANTORIX, "ringtonemaker")},
    {"Vantorix Video Cutter", "Icon10", false, false, VX_PAGES(VX_VANTORIX, "videocutter")},

    {"Tornveil Free Clip Cutter", "Icon11", false, false, VX_TORNVEIL_PAGES("clipcutter")},
    {"Tornveil Free Video Converter", "Icon12", false, false, VX_TORNVEIL_PAGES("videoconverter")},
    {"Tornveil Free Audio Converter", "Icon12", false, false, VX_TORNVEIL_PAGES("audioconverter")},
    {"Tornveil Free Tube Saver", "Icon11", false, false, VX_TORNVEIL_PAGES("tubesaver")},

    // The family row: matches every title that begins with the family word.
    {"Vexlorandium", "Icon9", false, false,
     TLinks{VX_VEXLORANDIUM "/help/Help_Content.html", VX_VEXLORANDIUM "/help/HowTosVideoDemo.html",
            VX_VEXLORANDIUM "/", VX_VEXLORANDIUM "/help/MoreFreeTools.html",
            VX_VEXLORANDIUM "/help/CheckForUpdates.html", VX_VEXLORANDIUM "/support/index.html"}},

    {"Orbelline Tube Grabber", "AMainIcon", Minimal, false, VX_NO_PAGES},
    {"Orbelline Media Box", "AMainIcon", Minimal, false, VX_NO_PAGES},

    {"Quillmora Video Converter Pro", "z01", false, Plain, VX_PAGES(VX_QUILLMORA, "videoconverterpro")},
    {"Quillmora Audio Converter Pro", "z02", false, Plain, VX_PAGES(VX_QUILLMORA, "audioconverterpro")},
    {"Quillmora Video Joiner Pro", "z03", false, Plain, VX_PAGES(VX_QUILLMORA, "videojoinerpro")},
    {"Quillmora Tube Recorder Pro", "z04", false, Plain, VX_PAGES(VX_QUILLMORA, "tuberecorderpro")},
    {"Quillmora Device Video Studio", "z05", false, Plain, VX_PAGES(VX_QUILLMORA, "devicevideostudio")},
    {"Quillmora Audio Extractor", "z06", false, Plain, VX_PAGES(VX_QUILLMORA, "audioextractor")},
    {"Quillmora Clip Studio", "z07", false, Plain, VX_PAGES(VX_QUILLMORA, "clipstudio")},
    {"Quillmora Media Suite", "z08", false, Plain,
     WithAddress(VX_PAGES(VX_QUILLMORA, "mediasuite"), TLinkKind::HomePage, VX_QUILLMORA "/")},
    {"Halcyra Video Converter", "z09", false, Plain, VX_PAGES(VX_HALCYRA, "videoconverter")},
    {"Halcyra Audio Converter", "z10", false, Plain, VX_PAGES(VX_HALCYRA, "audioconverter")},
    {"Halcyra Tube Downloader", "z11", false, Plain, VX_PAGES(VX_HALCYRA, "tubedownloader")},
    {"Halcyra Video Joiner", "z12", false, Plain, VX_PAGES(VX_HALCYRA, "videojoiner")},
    {"Halcyra Phone Converter", "z13", false, Plain, VX_PAGES(VX_HALCYRA, "phoneconverter")},
    {"Halcyra Movie Converter", "z14", false, Plain, VX_PAGES(VX_HALCYRA, "movieconverter")},
    {"Halcyra MP3 Converter", "z15", false, Plain, VX_PAGES(VX_HALCYRA, "mp3converter")},
    {"Halcyra Media Converter Deluxe", "z16", false, Plain, VX_PAGES(VX_HALCYRA, "mediaconverterdeluxe")},
    {"Halcyra Video Splitter", "z01", false, Plain, VX_PAGES(VX_HALCYRA, "videosplitter")},
    {"Halcyra Audio Recorder", "z02", false, Plain,
     WithAddress(VX_PAGES(VX_HALCYRA, "audiorecorder"), TLinkKind::Support, VX_HALCYRA "/support/index.html")},

    {"Pellucine Video Converter", "Icon5", false, false,
     WithAddress(VX_PAGES(VX_PELLUCINE, "videoconverter"), TLinkKind::HomePage, VX_PELLUCINE "/")},
    {"Pellucine Audio Recorder", "Icon6", false, false,
     VX_ONE_PAGE(VX_PELLUCINE "/products/audiorecorder.html")},
    {"Pellucine Tube Catcher", "Icon7", false, false,
     WithAddress(WithAddress(VX_PAGES(VX_PELLUCINE, "tubecatcher"), TLinkKind::MoreTools,
                             VX_PELLUCINE "/otherfreeproducts/products.htm"),
                 TLinkKind::Support, VX_PELLUCINE "/support/index.html")},
    {"Pellucine Media Converter", "Icon3", false, false, VX_ONE_PAGE(VX_PELLUCINE "/products/mediaconverter.html")},
    {"Pellucine Audio Joiner", "Icon4", false, false, VX_PAGES(VX_PELLUCINE, "audiojoiner")},
    {"Pellucine Video Downloader", "Icon1", false, false, VX_PAGES(VX_PELLUCINE, "videodownloader")},
    {"Pellucine Screen Video Converter", "Icon2", false, false, VX_PAGES(VX_PELLUCINE, "screenvideoconverter")},
    {"Marrowind Video Converter", "z03", false, false,
     WithAddress(VX_PAGES(VX_MARROWIND, "videoconverter"), TLinkKind::Support, VX_MARROWIND "/support/index.html")},
    {"Marrowind Audio Converter", "z04", false, false,
     WithAddress(VX_PAGES(VX_MARROWIND, "audioconverter"), TLinkKind::MoreTools,
                 VX_MARROWIND "/otherfreeproducts/products.htm")},
    {"Marrowind Video Cutter", "z05", false, false, VX_PAGES(VX_MARROWIND, "videocutter")},
    {"Marrowind Tube Downloader", "z06", false, false, VX_PAGES(VX_MARROWIND, "tubedownloader")},
    {"Marrowind Video Joiner", "z07", false, false,
     WithAddress(VX_PAGES(VX_MARROWIND, "videojoiner"), TLinkKind::HomePage, VX_MARROWIND "/")},
    {"Marrowind Ringtone Studio", "Icon10", false, false, VX_PAGES(VX_MARROWIND, "ringtonestudio")},
}};

#undef VX_PAGES
#undef VX_ONE_PAGE
#undef VX_NO_PAGES
#undef VX_TORNVEIL_PAGES
#undef VX_VANTORIX
#undef VX_TORNVEIL
#undef VX_VEXLORANDIUM
#undef VX_QUILLMORA
#undef VX_HALCYRA
#undef VX_PELLUCINE
#undef VX_MARROWIND
