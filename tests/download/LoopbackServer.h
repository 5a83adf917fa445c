#pragma once

#include <string>
#include <vector>

// A server process on 127.0.0.1 for download tests and the download benchmark: started from a
// script that prints its port on the first line, killed when the object goes.
class LoopbackServer {
public:
    // The HTTP test server (loopback_http_server.py).
    static LoopbackServer Http();
    // The static server of the files under root (loopback_site_server.py), with its options
    // ("--single", "--close", "--backlog", "N").
    static LoopbackServer Site(const std::string& root, const std::vector<std::string>& options = {});
    // The FTP test server serving folder; false from Available() when pyftpdlib is missing.
    static LoopbackServer Ftp(const std::string& folder);

    explicit LoopbackServer(const std::vector<std::string>& command);
    LoopbackServer(LoopbackServer&& other) noexcept;
    LoopbackServer& operator=(LoopbackServer&&) = delete;
    ~LoopbackServer();

    bool Available() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string& path, const std::string& scheme = "http") const;

private:
    int m_pid = -1;
    int m_port = 0;
};
