/*
 * Builds an edition's web address for one link kind. A title that starts with either family word
 * gets an address made from the family site, a folder derived from the title and a fixed page path
 * per kind. The home page is fixed for both families, and the support page is also fixed for one
 * of them. Any other title must match a row of EditionTable exactly, and that row's stored link is
 * returned.
 */
#include "HelpLinkFuncs.h"

#include <algorithm>
#include <string_view>

namespace
{
// Family sites: change together with EditionTable.cpp.
constexpr const char* TornveilSite = "http://www.tornveil.example.org";
constexpr const char* VexlorandiumSite = "http://www.vexlorandium.example.com";

const char* PagePath(TLinkKind kind)
{
    switch (kind) {
    case TLinkKind::HelpContent:
        return "/help/Help_Content.html";
    case TLinkKind::HowTos:
        return "/help/HowTosVideoDemo.html";
    case TLinkKind::HomePage:
        return "/";
    case TLinkKind::MoreTools:
        return "/help/MoreFreeTools.html";
    case TLinkKind::Updates:
        return "/help/CheckForUpdates.html";
    case TLinkKind::Support:
        return "/help/Support.html";
    }
    return "/";
}

std::string AsciiLowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::string RemoveAll(std::string text, std::string_view what)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// The family's page folder: the lower-case title without `removed` and without blanks.
std::string FamilyPageFolder(const std::string& editionName, std::string_view removed)
{
    // Lower-casing first lets the removed words match whatever case the title uses. For example,
    // "Tornveil Free Audio" becomes "tornveil free audio", then " audio" and finally "audio".
    return RemoveAll(RemoveAll(AsciiLowerCase(editionName), removed), " ");
}

std::string FamilyPage(const char* site, const std::string& folder, TLinkKind kind)
{
    // A title that is the bare family word has no folder of its own.
    return std::string(site) + (folder.empty() ? "" : "/" + folder) + PagePath(kind);
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    // compare clamps the length to the text, so a title shorter than the prefix is simply no
    // match.
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

std::string LinkAddress(TLinkKind kind, const std::string& editionName)
{
    if (StartsWith(editionName, TornveilFamily)) {
        // Every title in this family shares the bare site root as its home page, whatever its
        // folder.
        if (kind == TLinkKind::HomePage)
            return std::string(TornveilSite) + "/";
        return FamilyPage(TornveilSite, FamilyPageFolder(editionName, "tornveil free"), kind);
    }
    if (StartsWith(editionName, VexlorandiumFamily)) {
        if (kind == TLinkKind::HomePage)
            return std::string(VexlorandiumSite) + "/";
        if (kind == TLinkKind::Support)
            return std::string(VexlorandiumSite) + "/support/index.html";
        // Only the family word is removed here, so "Vexlorandium Free X" keeps its second word and
        // its folder becomes "freex".
        return FamilyPage(VexlorandiumSite, FamilyPageFolder(editionName, "vexlorandium"), kind);
    }
    const auto row = std::find_if(EditionTable.begin(), EditionTable.end(),
                                  [&editionName](const TEditionRow& r) { return editionName == r.Name; });
    // A title that equals no row's name gives an empty string.
    return row == EditionTable.end() ? std::string() : std::string(row->Links[size_t(kind)]);
}
