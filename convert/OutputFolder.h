#pragma once
// The output folder of a conversion batch. It is made only when the first output is about to be
// opened, and a folder the batch made is taken away again when the batch leaves it empty, so a
// batch that converts nothing leaves no trace on the disk.
//
// Threads: the thread that queues and ends the batch.

#include <string>
#include <vector>

// True when `folder` is a folder that takes new files, or a missing one that could be made (its
// nearest existing parent is a folder that takes new folders). Tried for real, leaving nothing.
bool OutputFolderUsable(const std::string& folder);

class TOutputFolder
{
public:
    TOutputFolder() = default;
    explicit TOutputFolder(const std::string& folder);

    // Makes the folder with its missing parents; true at once when it already stands.
    bool Make();
    // Removes the folders Make created, deepest first, as long as they are empty. Folders that
    // stood before are never touched.
    void RemoveIfEmpty();

private:
    std::string m_folder;
    std::vector<std::string> m_created; // deepest first
};
