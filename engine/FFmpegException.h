#pragma once
// The engine's error type; its message is the error text shown to the user.

#include <stdexcept>
#include <string>

class FFmpegException : public std::runtime_error
{
public:
    explicit FFmpegException(const std::string& message) : std::runtime_error(message) {}
};
