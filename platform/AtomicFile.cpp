#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {
bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}
} // namespace

Writer::Writer(const std::filesystem::path& path, Flush flush) : m_path(path), m_flush(flush)
{
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // A short fixed name: a note's own name may already be as long as a file name can be.
    m_temp = (folder / ".vellumry-XXXXXX").string();
    m_fd = ::mkstemp(m_temp.data());
    if (m_fd < 0) {
        m_errno = errno;
        m_failure = "cannot create a temporary file in " + folder.string();
        m_temp.clear();
        return;
    }

    // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
    struct stat old{};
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
            m_failure = "cannot write " + m_temp;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Writer::Commit(std::string* error)
{
    if (m_fd < 0 || m_errno != 0) {
        errno = m_errno;
        return Fail(error, m_failure);
    }
    const int fd = m_fd;
    m_fd = -1;
    if ((m_flush == Flush::ToDisk && ::fsync(fd) != 0) || ::close(fd) != 0)
        return Fail(error, "cannot flush " + m_temp);
    if (::rename(m_temp.c_str(), m_path.c_str()) != 0)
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
