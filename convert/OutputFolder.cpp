#include "OutputFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// Without a trailing separator, so that parent_path climbs one folder at a time.
fs::path FolderPath(const std::string& folder)
{
    std::error_code error;
    fs::path path = fs::absolute(folder, error).lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

// The folder itself, or the nearest parent that exists; empty when none does.
fs::path NearestExisting(fs::path path)
{
    std::error_code error;
    while (!fs::exists(fs::symlink_status(path, error)))
    {
        if (path == path.parent_path())
            return {};
        path = path.parent_path();
    }
    return path;
}

// Access bits do not tell: the super-user passes them even where nothing can be created.
bool TakesNewEntries(const fs::path& folder)
{
    std::string trial = (folder / ".vantorix-XXXXXX").string();
    if (!::mkdtemp(trial.data()))
        return false;
    std::error_code error;
    fs::remove(trial, error);
    return true;
}
} // namespace

bool OutputFolderUsable(const std::string& folder)
{
    if (folder.empty())
        return false;
    const fs::path existing = NearestExisting(FolderPath(folder));
    std::error_code error;
    return !existing.empty() && fs::is_directory(existing, error) && TakesNewEntries(existing);
}

TOutputFolder::TOutputFolder(const std::string& folder) : m_folder(FolderPath(folder).string()) {}

bool TOutputFolder::Make()
{
    if (m_folder.empty())
        return false;
    std::error_code error;
    if (fs::is_directory(m_folder, error))
        return true;
    std::vector<std::string> missing;
    for (fs::path path = m_folder; !fs::exists(fs::symlink_status(path, error)) && path != path.parent_path();
         path = path.parent_path())
        missing.push_back(path.string());
    // One at a time, so that only folders this batch made are ever recorded.
    for (auto made = missing.rbegin(); made != missing.rend(); ++made)
    {
        if (fs::create_directory(*made, error))
            m_created.insert(m_created.begin(), *made);
        else if (!fs::is_directory(*made, error))
        {
            RemoveIfEmpty();
            return false;
        }
    }
    return fs::is_directory(m_folder, error);
}

void TOutputFolder::RemoveIfEmpty()
{
    std::error_code error;
    while (!m_created.empty() && fs::is_empty(m_created.front(), error) && !error)
    {
        fs::remove(m_created.front(), error);
        m_created.erase(m_created.begin());
    }
    m_created.clear();
}
