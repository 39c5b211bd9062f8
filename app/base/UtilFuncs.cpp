/*
 * Shared helpers that need no GUI: text splitting and HTML entity decoding, clock text and grid
 * cell placement, file-name checks and collision-free names built on the path-part functions,
 * filesystem tests, and the program, home and standard folders taken from Qt or the system.
 * Numeric entity references pass through ParseLeadingInteger and then AppendCharacterReference.
 * The application title is one function-local string shared by its getter and setter.
 */
#include "UtilFuncs.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// The characters a file name may not contain.
constexpr const char* InvalidFileNameChars = "\\/:*?\"<>|";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct TParsedNumber
{
    int64_t Value = 0;
    // Once false it stays false, and AppendCharacterReference then writes a single byte, however
    // small the wrapped value is.
    bool InRange = true; // false once the digits left the 32-bit range
};

// Reads an integer the lenient way of a character reference: leading blanks, an optional sign,
// decimal digits or hexadecimal ones after "$", "x", "X", "0x" or "0X". Reading stops at the first
// character that does not fit; what was read so far counts.
TParsedNumber ParseLeadingInteger(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && IsBlank(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    int base = 10;
    // A bare "x" also selects hexadecimal because DecodeHtmlEntities passes the text after "#":
    // "&#x41;" arrives here as "x41" and gives 65.
    if (p < text.size() && (text[p] == '$' || text[p] == 'x' || text[p] == 'X')) {
        base = 16;
        ++p;
    } else if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Wrapping 32-bit arithmetic keeps the low bits exact even for absurd inputs.
    uint32_t value = 0;
    TParsedNumber result;
    for (; p < text.size(); ++p) {
        const int digit = base == 16 ? HexDigitValue(text[p]) : (IsDigit(text[p]) ? text[p] - '0' : -1);
        if (digit < 0)
            break;
        const uint64_t next = uint64_t(value) * uint64_t(base) + uint64_t(digit);
        // Example: "4294967296" overflows on its last digit, so Value ends as 0 with InRange
        // false.
        if (next > 0xFFFFFFFFull)
            result.InRange = false;
        value = uint32_t(next);
    }
    // The sign is applied only after all digits: "-65" gives -65, and a sign with no digits gives
    // 0.
    result.Value = negative ? -int64_t(value) : int64_t(value);
    return result;
}

// Appends the character a numeric reference stands for. ASCII values and anything outside the
// Unicode range give one byte with the low 8 bits; other code points are written as UTF-8, which
// never takes more bytes than the reference itself ("&#128;" is six bytes, its UTF-8 form two).
void AppendCharacterReference(std::string& out, const TParsedNumber& number)
{
    const int64_t cp = number.Value;
    // Surrogates, negatives, values above 0x10FFFF and wrapped numbers fall back to one raw byte,
    // so -65 gives 0xBF and 0x110041 gives 0x41. ASCII takes the same path because its byte
    // already is its UTF-8 form.
    const bool isUnicode = number.InRange && cp >= 0x80 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!isUnicode) {
        out += char(uint8_t(uint64_t(cp) & 0xFF));
        return;
    }
    if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string WithoutTrailingDelim(std::string path)
{
    // Stops at one character, so "/" stays the root instead of becoming empty; "/a//" gives "/a".
    while (path.size() > 1 && path.back() == PathDelim)
        path.pop_back();
    return path;
}

std::string HomeFolder()
{
    return WithoutTrailingDelim(QDir::homePath().toStdString());
}

std::string& TitleStore()
{
    // Built on first call, so its use does not depend on the order in which other files' globals
    // are initialised.
    static std::string title;
    return title;
}
} // namespace

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> result;
    // An empty delimiter cannot be matched, so the whole text comes back as one element, or none
    // when the text is empty.
    if (delimiter.empty()) {
        if (!text.empty())
            result.push_back(text);
        return result;
    }
    std::string token;
    size_t p = 0;
    while (p < text.size()) {
        if (text.compare(p, delimiter.size(), delimiter) == 0) {
            result.push_back(token);
            token.clear();
            p += delimiter.size();
        } else {
            token += text[p++];
        }
    }
    // Inner empty pieces are kept but a trailing one is dropped: "a,,b," split at "," gives "a",
    // "", "b", while ",a" gives "", "a".
    if (!token.empty())
        result.push_back(token);
    return result;
}

std::string DecodeHtmlEntities(const std::string& text)
{
    struct TNamedEntity
    {
        const char* Name; // text after the "&", ";" included
        char Replacement;
    };
    static constexpr TNamedEntity namedEntities[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"nbsp;", ' '}, {"quot;", '"'}};

    std::string out;
    out.reserve(text.size());
    size_t p = 0;
    while (p < text.size()) {
        if (text[p] != '&' || p + 1 >= text.size()) {
            out += text[p++];
            continue;
        }
        const size_t c = p + 1;
        if (text[c] == '#') {
            // A numeric reference runs to the next ";", however far away, and only its leading
            // number counts: "&#65 x;y" gives "Ay". Without any ";", the rest of the text is the
            // reference and decoding ends.
            const size_t semicolon = text.find(';', c + 1);
            const size_t end = semicolon == std::string::npos ? text.size() : semicolon;
            AppendCharacterReference(out, ParseLeadingInteger(text.substr(c + 1, end - c - 1)));
            if (semicolon == std::string::npos)
                break;
            p = semicolon + 1;
            continue;
        }
        bool matched = false;
        for (const TNamedEntity& entity : namedEntities) {
            const std::string_view name(entity.Name);
            // Names match case-sensitively and need their ";", so "&amp" and "&AMP;" stay as
            // written.
            if (text.compare(c, name.size(), name) == 0) {
                out += entity.Replacement;
                p = c + name.size();
                matched = true;
                break;
            }
        }
        // Any other "&" is ordinary text.
        if (!matched)
            out += text[p++];
    }
    return out;
}

std::string SecondsToClock(int32_t seconds)
{
    // Hours are not wrapped at a day: 3725 gives "01:02:05" and 90000 gives "25:00:00".
    const int32_t hours = seconds / 3600;
    const int32_t minutes = (seconds % 3600) / 60;
    const int32_t secs = seconds % 60;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2d:%.2d:%.2d", int(hours), int(minutes), int(secs));
    return buffer;
}

TRect GridCellRect(int32_t containerWidth, int32_t topMargin, int32_t leftMargin, int32_t cellWidth,
                   int32_t cellHeight, int32_t gapY, int32_t gapX, int32_t index)
{
    // A container narrower than one cell (or a zero cell width) still gets one column.
    int32_t columns = cellWidth > 0 ? (containerWidth - leftMargin - gapX) / cellWidth : 0;
    if (columns <= 0)
        columns = 1;
    // Example: a width of 500, a left margin of 10, a gapX of 10 and a cell width of 100 give 4
    // columns. Index 5 is then row 1, column 1, so Left = 10 + 1 × 110 = 120.
    const int32_t row = index / columns;
    const int32_t column = index % columns;
    TRect rect;
    rect.Left = leftMargin + column * (cellWidth + gapX);
    rect.Top = topMargin + row * (cellHeight + gapY);
    // Right and Bottom include the gap, so each rectangle ends exactly where the next cell begins.
    rect.Right = rect.Left + cellWidth + gapX;
    rect.Bottom = rect.Top + cellHeight + gapY;
    return rect;
}

bool ContainsAnyChar(const std::string& text, const std::string& chars)
{
    return text.find_first_of(chars) != std::string::npos;
}

// The character list is a C string and cannot hold a zero byte, so the zero byte is looked for
// separately.
bool IsValidFileName(const std::string& name)
{
    // A zero byte would end the name early on its way to the system: the file would get another name.
    return !name.empty() && !ContainsAnyChar(name, InvalidFileNameChars) && name.find('\0') == std::string::npos;
}

std::string SanitizeFileName(const std::string& name)
{
    if (name.empty() || IsValidFileName(name))
        return name;
    std::string result = name;
    // The explicit length 10 keeps the final zero byte in the list, so zero bytes become "_" as
    // well.
    for (const char bad : std::string_view("\\:/*?\"<>|\0", 10)) {
        for (char& c : result) {
            if (c == bad)
                c = '_';
        }
    }
    return result;
}

std::string ExtractFileName(const std::string& path)
{
    const size_t delim = path.rfind(PathDelim);
    return delim == std::string::npos ? path : path.substr(delim + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    const size_t delim = path.rfind(PathDelim);
    return delim == std::string::npos ? std::string() : path.substr(0, delim + 1);
}

std::string ExtractFileExt(const std::string& path)
{
    const std::string fileName = ExtractFileName(path);
    // Only the name part is searched, so a dot in a folder name does not count. "a.tar.gz" gives
    // ".gz", and ".profile" is all extension.
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string RemoveFileExt(const std::string& path)
{
    return path.substr(0, path.size() - ExtractFileExt(path).size());
}

std::string FitFileName(const std::string& base, const std::string& suffix)
{
    if (base.size() + suffix.size() <= MaxFileNameBytes || suffix.size() >= MaxFileNameBytes)
        return base + suffix;
    size_t end = MaxFileNameBytes - suffix.size();
    // base[end] is the first byte cut. While it is a UTF-8 continuation byte (10xxxxxx), the cut
    // moves back, so a multi-byte character is dropped whole instead of split. base is longer than
    // end here because the sum exceeded the limit.
    while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80)
        --end;
    return base.substr(0, end) + suffix;
}

std::string UniqueFileName(const std::string& fullName, const std::string& folder)
{
    const std::string name = fullName.size() > MaxFileNameBytes
                                 ? FitFileName(RemoveFileExt(fullName), ExtractFileExt(fullName))
                                 : fullName;
    const std::string dir = IncludeBackslash(folder);
    // Any entry of that name blocks it, a folder or a dangling link included: writing there fails.
    const auto taken = [&dir](const std::string& candidate) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(dir + candidate, ec));
    };
    if (!taken(name))
        return name;
    const std::string base = RemoveFileExt(name);
    const std::string ext = ExtractFileExt(name);
    // The number goes before the extension, and the base is cut to fit. If "song.mp3" is taken,
    // "song(1).mp3" is tried, then "song(2).mp3", and so on.
    const auto candidate = [&](int n) { return FitFileName(base, "(" + std::to_string(n) + ")" + ext); };
    constexpr int lastTried = 32767;
    for (int n = 1; n <= lastTried; ++n) {
        const std::string next = candidate(n);
        if (!taken(next))
            return next;
    }
    // After 32767 taken numbers, the next one is returned without being checked.
    return candidate(lastTried + 1);
}

std::string IncludeBackslash(const std::string& path)
{
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    // Follows links, so a dangling link is not a file. Anything else that exists and is not a
    // directory counts, devices and pipes included.
    const fs::file_status status = fs::status(path, ec);
    return !path.empty() && fs::exists(status) && !fs::is_directory(status);
}

bool DirectoryExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    // Errors are ignored: success is judged by whether the folder exists afterwards, so an already
    // existing folder returns true.
    fs::create_directories(path, ec);
    return DirectoryExists(path);
}

std::string ShellFolderPath(const std::string& folderName)
{
    if (folderName == "AppData") {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!config.isEmpty())
            return WithoutTrailingDelim(config.toStdString());
    } else if (folderName == "Personal") {
        const std::string documents =
            WithoutTrailingDelim(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
        // Documents is used only when that folder exists. Otherwise, and for any other name, the
        // home folder is returned.
        if (DirectoryExists(documents))
            return documents;
    }
    return HomeFolder();
}

std::string ProgramFolder()
{
    // Qt's answer is used once an application object exists. Before that, the /proc/self/exe link
    // is used, and failing that, the current directory. Each result ends in the delimiter.
    if (QCoreApplication::instance())
        return IncludeBackslash(QCoreApplication::applicationDirPath().toStdString());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return IncludeBackslash(fs::current_path(ec).string());
    return IncludeBackslash(exe.parent_path().string());
}

const std::string& ApplicationTitle()
{
    return TitleStore();
}

void SetApplicationTitle(const std::string& title)
{
    TitleStore() = title;
}
