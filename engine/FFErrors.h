#pragma once
// Texts for the negative error codes that FFmpeg calls return. Follows Linux errno numbering,
// adds the Windows socket codes and FFmpeg's own tagged codes.
//
// Threads: any.

#include <cstdint>
#include <string>

// The text for a code, or "Error number %d occurred" when the table has none.
std::string ErrorText(int32_t code);

// Context + ": " + ErrorText(code); context is a file name or the name of the failed call.
std::string FormatErrorText(const std::string& context, int32_t code);
