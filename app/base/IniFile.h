#pragma once
// INI files as the program uses them: every access opens the file, reads or writes, and closes
// it again; no handle stays open. Section and key names compare case-insensitively. Writing
// keeps every other section, key and comment, and replaces the file atomically (a new file is
// written, flushed and renamed over the old one), so a crash leaves the old or the new file.
// A file that cannot be read, or that is not INI at all, reads as empty.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TIniFile
{
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // A value that is not an integer (after trimming blanks) reads as the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    // Integers: 0 false, anything else true; not an integer: the default.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Each write returns false when the file could not be written (the old file is then untouched).
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int32_t value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);

    // Writes several keys of one section in one atomic replacement.
    bool WriteSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);

private:
    std::string m_fileName;
};
