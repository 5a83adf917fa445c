#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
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

// A folder is looked through for leftovers at most once in this time by one process: a capture
// writes many files into one folder at once, and a leftover needs StaleSeconds to count anyway.
void RemoveStaleTemporariesNow(const std::filesystem::path& folder)
{
    static std::mutex lock;
    static std::map<std::string, time_t> lastLook;
    const time_t now = ::time(nullptr);
    {
        const std::lock_guard guard(lock);
        auto [entry, added] = lastLook.try_emplace(folder.string(), now);
        if (!added && now - entry->second < StaleSeconds)
            return;
        entry->second = now;
    }
    RemoveStaleTemporaries(folder);
}

// A new temporary file in folder, its name in path. It is made with the usual 0666 & ~umask by the
// kernel: asking the process for its umask would change it for every other thread meanwhile.
int CreateTemporary(const std::filesystem::path& folder, std::string& path)
{
    static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random = [] {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, 0) != sizeof seed)
            seed = static_cast<std::uint64_t>(::time(nullptr)) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
        return std::mt19937_64(seed ^ std::hash<std::thread::id>{}(std::this_thread::get_id()));
    }();
    std::string name(TempPrefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.resize(TempPrefix.size());
        for (std::size_t i = 0; i < TempRandomLength; ++i)
            name += Letters[random() % Letters.size()];
        path = (folder / name).string();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno is EEXIST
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
    RemoveStaleTemporariesNow(folder);
    // A short fixed name: a note's own name may already be as long as a file name can be.
    m_fd = CreateTemporary(folder, m_temp);
    if (m_fd < 0) {
        m_errno = errno;
        m_failure = "cannot write into " + folder.string();
        m_temp.clear();
        return;
    }
    // Marks the file as in use for RemoveStaleTemporaries of other processes.
    ::flock(m_fd, LOCK_EX);

    // Keep the permissions of the file being replaced.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(m_fd, old.st_mode & 07777);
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
