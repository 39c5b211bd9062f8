#pragma once
// Text, path and file-name helpers shared by every part of the program (no GUI).
// Text is UTF-8 byte text; comparisons are case-sensitive unless said otherwise.
// PathDelim is the platform's folder separator; where the design speaks of a backslash in a
// path, this is the character meant. The colon is not a path separator here.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char PathDelim = '/';

struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
};

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter);
std::string DecodeHtmlEntities(const std::string& text);
std::string SecondsToClock(int32_t seconds);
TRect GridCellRect(int32_t containerWidth, int32_t topMargin, int32_t leftMargin, int32_t cellWidth,
                   int32_t cellHeight, int32_t gapY, int32_t gapX, int32_t index);

// The longest file name (in bytes) the file systems take.
inline constexpr size_t MaxFileNameBytes = 255;

bool ContainsAnyChar(const std::string& text, const std::string& chars);
bool IsValidFileName(const std::string& name);
std::string SanitizeFileName(const std::string& name);
std::string RemoveFileExt(const std::string& path);
std::string ExtractFileExt(const std::string& path);  // from the last "." of the file-name part, dot included
std::string ExtractFileName(const std::string& path); // text after the last separator
std::string ExtractFilePath(const std::string& path); // up to and including the last separator
// base, cut where no UTF-8 sequence is split, + suffix, within MaxFileNameBytes when the suffix
// leaves room for it.
std::string FitFileName(const std::string& base, const std::string& suffix);
// Names and candidates longer than MaxFileNameBytes lose the end of their base (FitFileName).
std::string UniqueFileName(const std::string& name, const std::string& folder);
std::string IncludeBackslash(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path); // creates the folder with all missing parents

// "AppData": the user's configuration folder (XDG config home); "Personal": the documents folder.
// Falls back to the home folder, the stand-in for "C:\". No trailing separator.
std::string ShellFolderPath(const std::string& folderName);

// Folder of the running executable, with a trailing separator.
std::string ProgramFolder();

// The application title (the edition name). Set once at start-up, read everywhere.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);
