#include "IniFile.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A settings file is a few kilobytes; anything far larger is not ours and is not loaded.
constexpr std::streamoff MaxIniFileSize = 16 * 1024 * 1024;

enum class TLoadResult
{
    Missing,
    Loaded,
    Unreadable
};

struct TLines
{
    TLoadResult Result = TLoadResult::Missing;
    std::vector<std::string> Lines; // raw, without the "\n"
};

TLines LoadLines(const std::string& fileName)
{
    TLines loaded;
    struct stat info{};
    if (::stat(fileName.c_str(), &info) != 0) {
        loaded.Result = errno == ENOENT || errno == ENOTDIR ? TLoadResult::Missing : TLoadResult::Unreadable;
        return loaded;
    }
    // Checked before opening: opening a pipe or device for reading could block forever.
    if (!S_ISREG(info.st_mode) || info.st_size > MaxIniFileSize) {
        loaded.Result = TLoadResult::Unreadable;
        return loaded;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        loaded.Result = TLoadResult::Unreadable;
        return loaded;
    }
    loaded.Result = TLoadResult::Loaded;
    std::string line;
    while (std::getline(in, line))
        loaded.Lines.push_back(line);
    if (in.bad()) {
        loaded.Lines.clear();
        loaded.Result = TLoadResult::Unreadable;
    }
    return loaded;
}

std::string_view Trim(std::string_view s)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// The content of a line with a UTF-8 byte order mark at the file's start ignored.
std::string_view LineContent(const std::vector<std::string>& lines, size_t index)
{
    std::string_view s = lines[index];
    if (index == 0 && s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    return Trim(s);
}

std::optional<std::string_view> SectionName(std::string_view content)
{
    if (content.empty() || content.front() != '[')
        return std::nullopt;
    const size_t close = content.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(content.substr(1, close - 1));
}

struct TKeyValue
{
    std::string_view Key;
    std::string_view Value;
};

std::optional<TKeyValue> KeyValue(std::string_view content)
{
    if (content.empty() || content.front() == ';')
        return std::nullopt;
    const size_t eq = content.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return TKeyValue{Trim(content.substr(0, eq)), Trim(content.substr(eq + 1))};
}

std::optional<std::string> FindValue(const std::vector<std::string>& lines, const std::string& section,
                                     const std::string& key)
{
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view content = LineContent(lines, i);
        if (const auto name = SectionName(content)) {
            inSection = SameText(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = KeyValue(content); kv && SameText(kv->Key, key))
            return std::string(kv->Value);
    }
    return std::nullopt;
}

// Strict integer text: optional sign, then decimal digits or hexadecimal ones after "$", "0x" or
// "0X". Hexadecimal may use all 32 bits (so "$FFFFFFFF" is -1), decimal must fit the range.
std::optional<int32_t> ParseInteger(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
        const auto bits = int32_t(uint32_t(magnitude));
        return negative ? int32_t(-int64_t(bits)) : bits;
    }
    if (magnitude > 0x80000000ull)
        return std::nullopt;
    const int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

// A value spans one line: line breaks inside it would otherwise start new keys or sections.
std::string OneLine(std::string value)
{
    for (char& c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return value;
}

// Sets the keys of one section in the line list, keeping every other line as it was.
void MergeSection(std::vector<std::string>& lines, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& values)
{
    // The first section of that name is the one readers see, so it is the one updated.
    // npos, not lines.size(): a header on the last line leaves its section's body at lines.size().
    size_t begin = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(LineContent(lines, i)); name && SameText(*name, section)) {
            begin = i + 1;
            break;
        }
    }
    if (begin == std::string::npos) {
        while (!lines.empty() && Trim(lines.back()).empty())
            lines.pop_back();
        if (!lines.empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        begin = lines.size();
    }
    size_t end = begin;
    while (end < lines.size() && !SectionName(LineContent(lines, end)))
        ++end;
    // New keys go after the section's last non-blank line, so blank separators stay in place.
    size_t insertAt = end;
    while (insertAt > begin && Trim(lines[insertAt - 1]).empty())
        --insertAt;

    for (const auto& [key, rawValue] : values) {
        const std::string line = key + "=" + OneLine(rawValue);
        bool replaced = false;
        for (size_t i = begin; i < end; ++i) {
            if (const auto kv = KeyValue(LineContent(lines, i)); kv && SameText(kv->Key, key)) {
                lines[i] = line;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            lines.insert(lines.begin() + std::ptrdiff_t(insertAt), line);
            ++insertAt;
            ++end;
        }
    }
}

bool WriteAll(int fd, const std::string& data)
{
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += size_t(n);
    }
    return true;
}

void SyncFolderOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : fileName.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the whole file beside the old one and renames it over, so readers and crashes only ever
// see the old or the new content. A leftover "<file>.new" of a crashed write is simply replaced.
bool ReplaceFile(const std::string& fileName, const std::string& data)
{
    const std::string tempName = fileName + ".new";
    mode_t mode = 0644;
    struct stat info{};
    if (::stat(fileName.c_str(), &info) == 0)
        mode = info.st_mode & 07777;
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tempName.c_str(), fileName.c_str()) == 0;
    if (!ok) {
        ::unlink(tempName.c_str());
        return false;
    }
    SyncFolderOf(fileName);
    return true;
}
} // namespace

TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName))
{
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const TLines loaded = LoadLines(m_fileName);
    return FindValue(loaded.Lines, section, key).value_or(def);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const
{
    const TLines loaded = LoadLines(m_fileName);
    const auto text = FindValue(loaded.Lines, section, key);
    if (!text)
        return def;
    return ParseInteger(*text).value_or(def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    return WriteSection(section, {{key, value}});
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::WriteSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values)
{
    TLines loaded = LoadLines(m_fileName);
    // Never replace a file we could not read: its content would be lost.
    if (loaded.Result == TLoadResult::Unreadable)
        return false;
    MergeSection(loaded.Lines, section, values);
    std::string data;
    for (const std::string& line : loaded.Lines) {
        data += line;
        data += '\n';
    }
    return ReplaceFile(m_fileName, data);
}
