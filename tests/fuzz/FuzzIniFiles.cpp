// The two INI files the program reads: the edition file and the settings file, each given the
// fuzzer's bytes. Saving the settings read from a file and reading them back must reach a fixed
// point: a second save writes exactly what the first one wrote.

#include "Editions.h"
#include "FuzzSupport.h"
#include "Settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SaveAndRead(const TGlobalVars& vars)
{
    FuzzCheck(SaveSettings(vars), "a settings file that was read could not be saved");
    return FileText(vars.SettingsFolder + SettingsFileName);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string edition = WriteScratchFile(EditionFileName, data, size);
    ReadEditionName(edition);
    ReadEditionLayout(edition);

    TGlobalVars vars;
    vars.SettingsFolder = FuzzScratchFolder();
    WriteScratchFile(SettingsFileName, data, size);
    LoadSettings(vars);
    ReadPlacement("FormMain", TPlacement{}, std::string(), vars);
    const std::string firstSave = SaveAndRead(vars);

    TGlobalVars reread;
    reread.SettingsFolder = vars.SettingsFolder;
    LoadSettings(reread);
    const std::string secondSave = SaveAndRead(reread);
    if (secondSave != firstSave) {
        std::fprintf(stderr, "first save:\n");
        std::fwrite(firstSave.data(), 1, firstSave.size(), stderr);
        std::fprintf(stderr, "\nsecond save:\n");
        std::fwrite(secondSave.data(), 1, secondSave.size(), stderr);
        FuzzFailure("saved settings do not read back as saved");
    }
    return 0;
}
