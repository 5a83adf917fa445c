/*
 * Reads files through raw descriptors. ReadSome retries a read that a signal interrupted, ReadMore
 * and ReadAll grow a std::string around it, and ReadWholeFile adds the open, type and size checks
 * on top. Every failure except an absent path in Exists is thrown by ThrowErrno as a
 * std::system_error that carries errno.
 */
#include "platform/FileIo.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace FileIo {

void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat rather than stat, so a link whose target is gone still counts as existing.
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    // ENOTDIR means a leading part of the path is a file, so nothing can exist below it.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    ThrowErrno("cannot examine " + path);
}

ssize_t ReadSome(int fd, char* data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool ReadMore(int fd, std::string& buf, std::size_t want)
{
    const std::size_t old = buf.size();
    buf.resize(old + want);
    const ssize_t n = ReadSome(fd, buf.data() + old, want);
    if (n < 0) {
        buf.resize(old);
        ThrowErrno("cannot read the file");
    }
    buf.resize(old + static_cast<std::size_t>(n));
    return n > 0;
}

void ReadAll(int fd, std::string& bytes, std::int64_t size)
{
    struct stat st {};
    if (size < 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        size = st.st_size;
    const bool sized = size >= 0;
    // The buffer is one byte larger than the expected size. A 100-byte file fills 100 of 101
    // bytes, so got is below the buffer size but at least size, and the loop ends without another
    // read. A file that grew fills all 101 bytes and the buffer doubles.
    bytes.resize(sized ? static_cast<std::size_t>(size) + 1 : 65536);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ReadSome(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0)
            ThrowErrno("cannot read the file");
        got += static_cast<std::size_t>(n);
        if (n == 0 || (sized && got < bytes.size() && got >= static_cast<std::size_t>(size)))
            break;
        if (got == bytes.size())
            bytes.resize(bytes.size() * 2);
    }
    bytes.resize(got);
}

std::string ReadWholeFile(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK keeps an open of a FIFO from waiting for a writer; the fstat check then rejects
    // it as not a regular file.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0)
        ThrowErrno("cannot open " + path);
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0)
        ThrowErrno("cannot examine " + path);
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(path + " is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        throw std::runtime_error(path + " is too large to rewrite");
    std::string bytes;
    // Room for the last read too, which finds the end: a full string would double to make it.
    bytes.reserve(static_cast<std::size_t>(st.st_size) + (1 << 16));
    while (ReadMore(file.Get(), bytes, 1 << 16)) {
        if (bytes.size() > limit)
            throw std::runtime_error(path + " is too large to rewrite");
    }
    return bytes;
}

} // namespace FileIo
