/*
 * Runs a test server script under the system Python as a child process and reads the port that the
 * script prints on its first line of output. When the object is destroyed, the child is killed and
 * reaped. The factory functions build the command from scripts in VELLUMRY_DOWNLOAD_TEST_DIR. The
 * constructor forks, sends the child's stdout into a pipe and execs the script, while the parent
 * reads until a newline, end of file or 20 quiet seconds. A port of 0 marks a server that did not
 * start: pipe, fork or exec failed, or the script closed its output.
 */
#include "LoopbackServer.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// Debian's own Python, the one python3-pyftpdlib installs into (and quicker to start than a shim).
const char* const SystemPython = "/usr/bin/python3";

std::string ScriptPath(const char* name)
{
    return std::string(VELLUMRY_DOWNLOAD_TEST_DIR) + "/" + name;
}

} // namespace

LoopbackServer LoopbackServer::Http()
{
    return LoopbackServer({SystemPython, ScriptPath("loopback_http_server.py")});
}

LoopbackServer LoopbackServer::Site(const std::string& root, const std::vector<std::string>& options)
{
    // The command is Python, the script, the root, then the caller's options in their order.
    std::vector<std::string> command{SystemPython, ScriptPath("loopback_site_server.py"), root};
    command.insert(command.end(), options.begin(), options.end());
    return LoopbackServer(command);
}

LoopbackServer LoopbackServer::Ftp(const std::string& folder)
{
    return LoopbackServer({SystemPython, ScriptPath("loopback_ftp_server.py"), folder});
}

LoopbackServer::LoopbackServer(const std::vector<std::string>& command)
{
    int out[2];
    // On failure m_pid stays -1 and m_port 0, so Available() is false and the destructor does
    // nothing.
    if (pipe(out) != 0)
        return;
    // The argv entries point into the strings of command, which the forked child keeps in its own
    // copy of memory until execvp.
    std::vector<char*> argv;
    for (const auto& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The parent's id is taken before fork so that the child can tell whether the parent died
    // before PR_SET_PDEATHSIG took effect.
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The server must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A changed parent id means the parent is already gone, and the death signal set just
        // above would never come.
        if (getppid() != parent)
            _exit(1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; the child exits, its end of the pipe closes and the
        // parent reads end of file, leaving the port at 0.
        _exit(127);
    }
    // The parent drops its write end so that a read returns end of file once the child's stdout
    // closes.
    close(out[1]);
    if (m_pid < 0) {
        close(out[0]);
        return;
    }
    // The first line is the port; a server that cannot start closes its output instead.
    std::string line;
    pollfd waitFor{out[0], POLLIN, 0};
    // Each poll waits up to 20000 ms for more output, and the loop stops at the first newline.
    while (line.find('\n') == std::string::npos && poll(&waitFor, 1, 20000) > 0) {
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // atoi reads the leading digits and stops at the newline: "43127\n" gives 43127, and no output
    // at all gives 0.
    m_port = std::atoi(line.c_str());
}

LoopbackServer::LoopbackServer(LoopbackServer&& other) noexcept : m_pid(other.m_pid), m_port(other.m_port)
{
    // The moved-from object is left with no child and no port, so its destructor kills nothing.
    other.m_pid = -1;
    other.m_port = 0;
}

LoopbackServer::~LoopbackServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Waiting after SIGKILL reaps the child, so no zombie process is left behind.
        waitpid(m_pid, nullptr, 0);
    }
}

std::string LoopbackServer::Url(const std::string& path, const std::string& scheme) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}
