#pragma once
// What the link page accepts: the items of a pasted text and the test that tells a video link of
// the service from other text. Pure functions; any thread.

#include <string>
#include <vector>

// The service's host unless the settings or the command line name another one (a mirror, or a
// double of the service in tests), with an optional ":port".
inline constexpr const char* DefaultVideoServiceHost = "www.youtube.com";

// Splits pasted text into link items: line feeds and carriage returns separate items, empty
// items are dropped, and text between a pair of matching single or double quotes is not split
// (the quotes stay in the item).
std::vector<std::string> SplitPastedLinks(const std::string& text);

// True when the link names an address of the service at `host`: it contains "http" and the
// host, compared without regard to case. For the default host the service's other link forms
// pass too (m., music. and bare hosts, the short "youtu.be/ID" form).
bool IsVideoServiceLink(const std::string& link, const std::string& host);
