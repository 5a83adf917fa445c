#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {
constexpr std::string_view TempPrefix = ".vellumry-";
constexpr std::size_t TempRandomLength = 6; // mkstemp's XXXXXX
// Longer than the moment between mkstemp and flock; a killed writer's file is gone soon after.
constexpr time_t StaleSeconds = 30;

bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

bool IsTemporaryName(std::string_view name)
{
    if (name.size() != TempPrefix.size() + TempRandomLength || name.substr(0, TempPrefix.size()) != TempPrefix)
        return false;
    for (const char c : name.substr(TempPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}
} // namespace

void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        // Only unlocked regular files of this user, not touched lately, and still the file of that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            now - held.st_mtime >= StaleSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

int CreateNew(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

Writer::Writer(const std::filesystem::path& path, Flush flush) : m_path(path), m_flush(flush)
{
    const auto folder = FolderOf(path);
    RemoveStaleTemporaries(folder);
    // A short fixed name: a note's own name may already be as long as a file name can be.
    m_temp = (folder / (std::string(TempPrefix) + "XXXXXX")).string();
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_errno = errno;
        m_failure = "cannot write into " + folder.string();
        m_temp.clear();
        return;
    }
    // Marks the file as in use for RemoveStaleTemporaries of other processes.
    ::flock(m_fd, LOCK_EX);

    // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
    struct stat old {};
    mode_t mode;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
}

Writer::~Writer()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

bool Writer::Append(std::string_view bytes)
{
    if (m_fd < 0 || m_errno != 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            m_failure = "cannot write " + m_path.string();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Writer::AppendFrom(int fd, off_t offset, std::size_t size)
{
    if (m_fd < 0 || m_errno != 0)
        return false;
    bool copying = true;
    std::string buffer;
    while (size > 0) {
        if (copying) {
            loff_t from = offset;
            const ssize_t n = ::copy_file_range(fd, &from, m_fd, nullptr, size, 0);
            if (n > 0) {
                offset += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Not between these two files (another file system, an old kernel): read and write.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                copying = false;
                continue;
            }
            m_errno = n < 0 ? errno : EIO;
            m_failure = "cannot write " + m_path.string();
            return false;
        }
        buffer.resize(std::min<std::size_t>(size, 1 << 20));
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : EIO;
            m_failure = "cannot write " + m_path.string();
            return false;
        }
        if (!Append(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return false;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Swapping the new file with an old one and removing the old replaces as atomically as rename, but
// is not taken for the replacement that makes a file system write the new file back at once.
bool ExchangedWithOldFile(const std::string& temp, const std::filesystem::path& path)
{
    struct stat old {};
    if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) ||
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    if (::unlink(temp.c_str()) == 0)
        return true;
    // What was swapped out is no file that may be removed (it changed in between): swap it back.
    ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
    return false;
}

} // namespace

bool Writer::Commit(std::string* error)
{
    if (m_fd < 0 || m_errno != 0) {
        errno = m_errno;
        return Fail(error, m_failure);
    }
    const int fd = m_fd;
    m_fd = -1;
    if ((m_flush == Flush::ToDisk && ::fsync(fd) != 0) || ::close(fd) != 0)
        return Fail(error, "cannot write " + m_path.string());
    if (!(m_flush == Flush::Never && ExchangedWithOldFile(m_temp, m_path)) &&
        ::rename(m_temp.c_str(), m_path.c_str()) != 0)
        return Fail(error, "cannot replace " + m_path.string());
    m_temp.clear();
    return true;
}

bool Write(const std::filesystem::path& path, std::string_view bytes, std::string* error, Flush flush)
{
    Writer writer(path, flush);
    writer.Append(bytes); // a failure is kept and reported by Commit
    return writer.Commit(error);
}

} // namespace AtomicFile
