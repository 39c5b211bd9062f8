#pragma once
// Byte-text helpers of the option code. Case rules are ASCII only, as option names are ASCII.
//
// Threads: pure functions, any thread.

#include <cstdint>
#include <string>
#include <vector>

// Removes characters up to and including the space (control characters too) from both ends.
std::string TrimText(const std::string& text);
std::string LowerAscii(std::string text);
bool SameTextAscii(const std::string& a, const std::string& b);
bool StartsWith(const std::string& text, const std::string& prefix);

// CR LF and lone CR become LF.
std::string NormalizeLineBreaks(const std::string& text);
// Splits at LF; a text without LF is one line, an empty text no line.
std::vector<std::string> SplitLines(const std::string& text);
// Replaces every occurrence of what (non-empty) by with.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);

// Strict decimal parsing of the whole text (surrounding blanks allowed; floats must be finite); throws
// FFmpegException "'%s' is not a valid integer value" / "... floating point value" otherwise.
int StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
double StrToFloat(const std::string& text);
