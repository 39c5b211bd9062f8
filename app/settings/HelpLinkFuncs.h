#pragma once
// Addresses of the edition's web pages (help, how-tos, home page, tools, updates, support).

#include "Editions.h"

#include <string>

// Empty when the edition has no address of that kind.
std::string LinkAddress(TLinkKind kind, const std::string& editionName);
