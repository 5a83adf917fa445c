/*
 * Wraps a nonblocking TCP socket with an eventfd that another thread can signal to cut a wait
 * short. A connect is begun with StartConnect, awaited with WaitFor on POLLOUT and checked with
 * ConnectResult. Rearm runs before a wait so the eventfd exists and holds no earlier wake. Wake
 * takes a void pointer, matching TDownloadItem's wake-up function pointer.
 */
#include "capture/download/HttpConnection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

THttpConnection::~THttpConnection()
{
    Close();
    // Close keeps the eventfd, so a closed connection can still be woken; only here and in move
    // assignment is it closed.
    if (m_wake >= 0)
        ::close(m_wake);
}

THttpConnection::THttpConnection(THttpConnection&& other) noexcept
{
    *this = std::move(other);
}

THttpConnection& THttpConnection::operator=(THttpConnection&& other) noexcept
{
    if (this == &other)
        return *this;
    Close();
    if (m_wake >= 0)
        ::close(m_wake);
    m_socket = std::exchange(other.m_socket, -1);
    m_wake = std::exchange(other.m_wake, -1);
    m_name = std::move(other.m_name);
    m_port = std::exchange(other.m_port, 0);
    m_uses = std::exchange(other.m_uses, 0);
    m_buffer = std::move(other.m_buffer);
    return *this;
}

bool THttpConnection::CanReuse(const std::string& name, int port) const
{
    if (m_socket < 0 || name != m_name || port != m_port)
        return false;
    // Readable while idle: the server has closed it (or sent what nobody asked for).
    pollfd entry{m_socket, POLLIN, 0};
    // A zero timeout returns at once: 0 means nothing is pending, while readable, hung up, errored
    // or a failed poll all refuse reuse.
    return ::poll(&entry, 1, 0) == 0;
}

bool THttpConnection::StartConnect(const sockaddr* address, unsigned length, const std::string& name, int port)
{
    Close();
    m_socket = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0)
        return false;
    // Requests are small and go in one write: no waiting for the acknowledgement of the last.
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_name = name;
    m_port = port;
    // A nonblocking connect usually gives EINPROGRESS; its outcome comes later through WaitFor and
    // ConnectResult.
    if (::connect(m_socket, address, length) == 0 || errno == EINPROGRESS)
        return true;
    // Close's own calls may change errno, so the connect error is kept for the caller.
    const int error = errno;
    Close();
    errno = error;
    return false;
}

int THttpConnection::ConnectResult() const
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

void THttpConnection::Close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_name.clear();
    m_port = 0;
    m_uses = 0;
}

THttpConnection::Wait THttpConnection::WaitFor(short events, std::chrono::milliseconds timeout)
{
    pollfd entries[2] = {{m_socket, events, 0}, {m_wake, POLLIN, 0}};
    // A negative timeout becomes 0, an instant check, because poll waits forever on a negative
    // one.
    const int count = ::poll(entries, m_wake >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(0, timeout.count())));
    if (count < 0)
        return errno == EINTR ? Wait::TimedOut : Wait::Failed;
    // A wake outranks a ready socket.
    if (m_wake >= 0 && (entries[1].revents & POLLIN))
        return Wait::Woken;
    if (count == 0)
        return Wait::TimedOut;
    return Wait::Ready;
}

void THttpConnection::Wake(void* connection)
{
    const int wake = static_cast<THttpConnection*>(connection)->m_wake;
    const std::uint64_t one = 1;
    if (wake >= 0) [[maybe_unused]]
        auto written = ::write(wake, &one, sizeof one);
}

bool THttpConnection::Rearm()
{
    if (m_wake < 0)
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0)
        return false;
    std::uint64_t count = 0;
    // Reading resets the counter to zero so an earlier wake cannot end the next wait; the read
    // fails harmlessly when the counter is already zero.
    [[maybe_unused]] auto read = ::read(m_wake, &count, sizeof count);
    return true;
}
