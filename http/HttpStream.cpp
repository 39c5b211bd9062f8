/*
 * Implements the two body streams: a growable byte vector with a cursor, and a wrapper over a
 * POSIX file descriptor. System calls interrupted by a signal (EINTR) are retried. The file stream
 * reports read, seek and size failures as 0 but throws on a failed write. SaveToFile moves a
 * memory stream's bytes to disk through a side file, so a failure leaves the old file in place.
 */
#include "HttpStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // Reading at or past the end, which is possible after a Seek beyond the size, returns 0
    // instead of failing.
    if (count <= 0 || m_position >= m_data.size())
        return 0;
    const size_t n = std::min(static_cast<size_t>(count), m_data.size() - m_position);
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return static_cast<int64_t>(n);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const size_t n = static_cast<size_t>(count);
    // Writing past the end grows the vector, and resize zero-fills the gap: size 4, position 10, a
    // write of 3 leaves size 13.
    if (m_position + n > m_data.size())
        m_data.resize(m_position + n);
    std::memcpy(m_data.data() + m_position, buffer, n);
    m_position += n;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = static_cast<int64_t>(m_position);
    else if (origin == TSeekOrigin::soEnd)
        base = static_cast<int64_t>(m_data.size());
    // Negative targets clamp to 0. Positions beyond the end are allowed and only matter to the
    // next Write.
    m_position = static_cast<size_t>(std::max<int64_t>(0, base + offset));
    return static_cast<int64_t>(m_position);
}

int64_t TMemoryStream::Size() const
{
    return static_cast<int64_t>(m_data.size());
}

void TMemoryStream::Reserve(int64_t bytes)
{
    if (bytes > 0)
        m_data.reserve(static_cast<size_t>(bytes));
}

bool TMemoryStream::SaveToFile(const std::string& path) const
{
    // A crash or a full disk while writing must not cost the user the previous file: the new
    // content goes to a side file, reaches the disk, and only then replaces the old one.
    const std::string temporary = path + "_new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < m_data.size())
    {
        const ssize_t n = ::write(fd, m_data.data() + done, m_data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that stores 0 bytes counts as failure, so the loop cannot spin forever.
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failed write, so the descriptor is always released. Its result
    // counts too, because deferred write errors can surface there.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    // On failure the side file is removed and the file at path is left untouched.
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

TWinHTTPFileStream::TWinHTTPFileStream(const std::string& path, bool append) : m_path(path)
{
    // Created new unless the caller resumes a partial body it has asked the rest of.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0666);
    // A constructed stream therefore starts with a valid descriptor. Only Close sets it to -1,
    // which every other method checks.
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
}

TWinHTTPFileStream::~TWinHTTPFileStream()
{
    Close();
}

void TWinHTTPFileStream::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 makes Close idempotent, so the destructor may run it again after an explicit
    // Close.
    m_fd = -1;
}

// Read errors read as the end of the stream, as the callers only copy what is there.
int64_t TWinHTTPFileStream::Read(void* buffer, int64_t count)
{
    if (m_fd < 0 || count <= 0)
        return 0;
    ssize_t n;
    do
        n = ::read(m_fd, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
}

int64_t TWinHTTPFileStream::Write(const void* buffer, int64_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    // write() may store fewer bytes than asked (signals, pipes); only "no progress" is an error.
    int64_t done = 0;
    while (done < count)
    {
        // A closed stream takes the failure path and throws.
        const ssize_t n = m_fd < 0 ? -1 : ::write(m_fd, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write means no progress. It is reported as ENOSPC, so the loop cannot spin.
        if (n <= 0)
            throw std::system_error(n < 0 ? errno : ENOSPC, std::generic_category(),
                                    "cannot write " + m_path);
        done += n;
    }
    return done;
}

int64_t TWinHTTPFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t position = m_fd < 0 ? -1 : ::lseek(m_fd, offset, whence);
    // Both a failed lseek and a closed stream report position 0.
    return position < 0 ? 0 : position;
}

int64_t TWinHTTPFileStream::Size() const
{
    struct stat info
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    return info.st_size;
}

bool TWinHTTPFileStream::PathStillRefersToFile() const
{
    struct stat mine
    {
    };
    struct stat named
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &mine) != 0 || ::stat(m_path.c_str(), &named) != 0)
        return false;
    // The same device and inode means the same file. A deleted path (stat fails) or a path
    // replaced by a new file (different inode) gives false.
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}
