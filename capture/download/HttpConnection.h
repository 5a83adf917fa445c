#pragma once

#include <chrono>
#include <string>

// A worker's plain socket to an http server, kept open from one item to the next while the server
// allows it, and the wake-up that a stop uses to end a wait on it at once.
class THttpConnection {
public:
    enum class Wait { Ready, Woken, TimedOut, Failed };

    THttpConnection() = default;
    ~THttpConnection();
    THttpConnection(THttpConnection&& other) noexcept;
    THttpConnection& operator=(THttpConnection&& other) noexcept;
    THttpConnection(const THttpConnection&) = delete;
    THttpConnection& operator=(const THttpConnection&) = delete;

    bool IsOpen() const { return m_socket >= 0; }
    int Socket() const { return m_socket; }
    // Open to name and port, and not closed by the server meanwhile as far as can be seen now.
    bool CanReuse(const std::string& name, int port) const;
    // Room for what arrives, kept across items so that each does not allocate (and fault in) its own.
    std::string& Buffer() { return m_buffer; }
    // Requests this connection has carried.
    int Uses() const { return m_uses; }
    void Used() { ++m_uses; }

    // Starts a non-blocking connect to one address; errno is kept on failure.
    bool StartConnect(const struct sockaddr* address, unsigned length, const std::string& name, int port);
    // The result of the connect once the socket is writable: 0 or the socket's error.
    int ConnectResult() const;
    void Close();

    // Waits until the socket is ready for events, the wake-up is rung, or timeout has passed.
    Wait WaitFor(short events, std::chrono::milliseconds timeout);
    // Rings the wake-up (from any thread); it stays rung until Rearm.
    static void Wake(void* connection);
    // Made ready for a new transfer: the wake-up made when missing and emptied.
    bool Rearm();

private:
    int m_socket = -1;
    int m_wake = -1; // an eventfd
    std::string m_name;
    int m_port = 0;
    std::string m_buffer;
    int m_uses = 0;
};
