#pragma once
// Byte streams that carry a transfer's body: in memory, or in the output file.
// A stream is used by one thread at a time (the transfer's worker while it runs, the main thread
// inside the events and afterwards).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TSeekOrigin
{
    soBeginning,
    soCurrent,
    soEnd
};

class TStream
{
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Both return the number of bytes moved; Write throws std::system_error when the bytes
    // cannot be stored (a full disk must not pass for success).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() const = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
};

class TMemoryStream final : public TStream
{
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override;

    // Reserves room for `bytes` so that a body of known length is stored without regrowth.
    void Reserve(int64_t bytes);
    std::string_view View() const { return {m_data.data(), m_data.size()}; }
    const char* Memory() const { return m_data.data(); }
    // Writes the whole content to `path` crash-safely (a new file renamed over the old one).
    // Returns false when the file cannot be written.
    bool SaveToFile(const std::string& path) const;

private:
    std::vector<char> m_data;
    size_t m_position = 0;
};

// A stream over an operating-system file descriptor, used for the output file.
class TWinHTTPFileStream final : public TStream
{
public:
    // Creates `path` afresh (truncating an existing file) for reading and writing, or with
    // `append` opens it (creating it when missing) to write after its end.
    // Throws std::system_error when the file cannot be opened.
    explicit TWinHTTPFileStream(const std::string& path, bool append = false);
    ~TWinHTTPFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override;

    const std::string& FileName() const { return m_path; }
    int Handle() const { return m_fd; }
    // True while the path still names the file this stream writes (it may have been deleted or
    // replaced by another transfer meanwhile).
    bool PathStillRefersToFile() const;
    void Close();

private:
    std::string m_path;
    int m_fd = -1;
};
