#pragma once
// The desktop program's command line: the files to open in the conversion's input list (what a
// file manager's "Open with" passes, and `vantorix FILE...`). The program takes no options.

#include <optional>
#include <string>
#include <vector>

// The one line printed on standard error when the command line is refused.
inline constexpr const char* OpenArgumentsUsage = "Usage: vantorix [FILE]...\n";

// The arguments after the program's name as absolute paths, in their order: a relative one is
// taken against `currentFolder`. None when any argument starts with "-".
std::optional<std::vector<std::string>> FilesToOpen(const std::vector<std::string>& arguments,
                                                    const std::string& currentFolder);
