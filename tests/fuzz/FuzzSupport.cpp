/*
 * Implements the fuzz helpers. A single scratch folder is made lazily by a function-local static
 * and removed by its destructor; files are written into it, and failures abort so the fuzzer keeps
 * the input.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace
{
struct TScratchFolder
{
    std::string Path;

    TScratchFolder()
    {
        // On a memory file system when there is one: the INI writer syncs every file it replaces.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vx-fuzz-XXXXXX").string();
        // mkdtemp rewrites the X's in place, so pattern must be writable and afterwards holds the
        // real name.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create the fuzz scratch folder");
        // The trailing slash lets callers append a file name directly.
        Path = pattern + "/";
    }
    ~TScratchFolder()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing. It runs only at normal exit,
        // not after FuzzFailure's abort.
        std::filesystem::remove_all(Path, ec);
    }
};
} // namespace

const std::string& FuzzScratchFolder()
{
    static const TScratchFolder folder;
    return folder.Path;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = FuzzScratchFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

void FuzzFailure(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
