#pragma once
// Shared by the fuzz targets: the input as text, a scratch folder for targets that read files,
// and a check that stops the run loudly (a fuzzer only notices crashes, not failed comparisons).

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string FuzzText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A private folder of this process, created on first use and removed at exit; trailing "/".
const std::string& FuzzScratchFolder();

// Writes the bytes to a file in the scratch folder, replacing it; returns its path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Prints the message and aborts, so the fuzzer keeps the input.
[[noreturn]] void FuzzFailure(const char* what);

inline void FuzzCheck(bool condition, const char* what)
{
    if (!condition)
        FuzzFailure(what);
}
