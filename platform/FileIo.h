#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Plain file reading on descriptors: an owned descriptor, reads retried on interruption, a whole
// file read with a size limit, and errno turned into an exception.
namespace FileIo {

// Throws std::system_error with the current errno and the text.
[[noreturn]] void ThrowErrno(const std::string& what);

// Owns a file descriptor (negative: none) and closes it.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// True when anything (a link included) exists at the path; false when nothing does. Throws when
// the path cannot be examined.
bool Exists(const std::string& path);

// read(), retried when a signal interrupts it: the bytes read, 0 at the end, -1 on failure (errno set).
ssize_t ReadSome(int fd, char* data, std::size_t size);

// Appends up to want more bytes to buf; false at the end of the file. Throws on a read failure.
bool ReadMore(int fd, std::string& buf, std::size_t want);

// The rest of an open file into bytes, whose memory is reused. A regular file of size bytes (-1: as
// fstat says) is read that far, a short read after that being its end; anything else is read until it
// ends. Throws on a read failure.
void ReadAll(int fd, std::string& bytes, std::int64_t size = -1);

// The bytes of a regular file; throws when it cannot be read, is not a regular file or is larger
// than limit.
std::string ReadWholeFile(const std::string& path, std::size_t limit);

} // namespace FileIo
