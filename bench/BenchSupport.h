#pragma once

// What several benchmarks share: the median of rounds, and curl fetching addresses in parallel as
// the peer of our downloads.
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
    std::vector<std::string> args = {"curl", "-Z", "--parallel-max", std::to_string(parallel), "--silent",
                                     "--no-progress-meter", "--fail"};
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

} // namespace BenchSupport
