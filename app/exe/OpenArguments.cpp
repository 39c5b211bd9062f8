/*
 * Turns each argument into an absolute path, keeping their order. A relative argument is joined to
 * currentFolder and normalised lexically, so "../a.mkv" in /home/u/x gives /home/u/a.mkv. Any
 * argument starting with "-" refuses the whole list.
 */
#include "OpenArguments.h"

#include <filesystem>

namespace fs = std::filesystem;

std::optional<std::vector<std::string>> FilesToOpen(const std::vector<std::string>& arguments,
                                                    const std::string& currentFolder)
{
    std::vector<std::string> files;
    for (const std::string& argument : arguments)
    {
        if (argument.starts_with('-'))
            return std::nullopt;
        const fs::path path(argument);
        files.push_back(path.is_absolute() ? argument : (fs::path(currentFolder) / path).lexically_normal().string());
    }
    return files;
}
