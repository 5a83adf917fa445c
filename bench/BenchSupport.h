#pragma once

// What several benchmarks share: the median of rounds, curl fetching addresses in parallel as the
// peer of our downloads, and cat reading files as the peer of our readers.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace BenchSupport {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds for `curl -Z --parallel-max N` fetching every address to /dev/null; exits on a failure.
inline double RunCurl(const std::vector<std::string>& urls, int parallel = 8)
{
    std::vector<std::string> args = {
        "curl", "-Z", "--parallel-max", std::to_string(parallel), "--silent", "--no-progress-meter", "--fail"};
    for (const auto& url : urls) {
        args.push_back("-o");
        args.push_back("/dev/null");
        args.push_back(url);
    }
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = SecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "curl failed with status %d\n", status);
        std::exit(1);
    }
    return seconds;
}

// Seconds for `cat` of every file into output (truncated first), in as few processes as the
// argument limit allows; exits on a failure.
inline double CatAll(const std::vector<std::string>& files, const std::string& output = "/dev/null")
{
    const std::size_t limit = static_cast<std::size_t>(std::max(65536L, ::sysconf(_SC_ARG_MAX) / 2));
    const auto start = Clock::now();
    std::size_t next = 0;
    bool first = true;
    while (next < files.size()) {
        std::vector<char*> argv{const_cast<char*>("cat")};
        std::size_t bytes = 0;
        while (next < files.size() && bytes + files[next].size() + 1 < limit) {
            bytes += files[next].size() + 1;
            argv.push_back(const_cast<char*>(files[next++].c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | (first ? O_TRUNC : O_APPEND), 0600);
        first = false;
        pid_t pid = 0;
        if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "cannot start cat\n");
            std::exit(2);
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "cat failed\n");
            std::exit(2);
        }
    }
    return SecondsSince(start);
}

} // namespace BenchSupport
