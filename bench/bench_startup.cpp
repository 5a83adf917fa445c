// Start-up of the command line: `vellumry tree` on an empty store against `ls` of the same folder,
// each started as a new process with its output thrown away. Usage: bench_startup [RUNS] [VELLUMRY]
#include "BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace BenchSupport;

double ChildCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the program to its end with stdout and stderr on /dev/null; its exit status, -1 when it did not
// end normally.
int Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Timing {
    std::vector<double> wall, cpu;
};

void Measure(const std::vector<std::string>& args, Timing& timing)
{
    const double cpu = ChildCpuSeconds();
    const auto start = Clock::now();
    const int status = Spawn(args);
    timing.wall.push_back(SecondsSince(start));
    timing.cpu.push_back(ChildCpuSeconds() - cpu);
    // tree on a store without folders finds nothing: exit status 1.
    if (status != 0 && status != 1) {
        std::fprintf(stderr, "bench_startup: %s failed with status %d\n", args.front().c_str(), status);
        std::exit(2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_startup-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "bench_startup: cannot create a temporary folder\n");
        return 2;
    }
    const fs::path root = pattern;
    const fs::path store = root / "store";
    fs::create_directories(store);
    fs::create_directories(root / "home");
    // A private user: its own registry and folders, the store set once before timing.
    ::setenv("HOME", (root / "home").c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, (root / "home" / name).c_str(), 1);
    ::setenv("VELLUMRY_REGISTRY", (root / "registry.sqlite").c_str(), 1);
    const std::string vellumry = argc > 2 ? argv[2] : VELLUMRY_PROGRAM;
    if (Spawn({vellumry, "settings", "--set", "FolderToStore=" + store.string() + "/"}) != 0) {
        std::fprintf(stderr, "bench_startup: cannot set the store folder with %s\n", vellumry.c_str());
        return 2;
    }

    const std::vector<std::string> tree{vellumry, "tree"};
    const std::vector<std::string> ls{"ls", store.string()};
    Timing ours, peer;
    Measure(tree, ours); // warm-up of both
    Measure(ls, peer);
    ours = {};
    peer = {};
    for (int i = 0; i < runs; ++i) {
        Measure(tree, ours);
        Measure(ls, peer);
    }
    fs::remove_all(root);

    std::printf("runs: %d of each, alternating\n", runs);
    std::printf("vellumry tree: %.2f ms (cpu %.2f ms)\n", Median(ours.wall) * 1000, Median(ours.cpu) * 1000);
    std::printf("ls: %.2f ms (cpu %.2f ms)\n", Median(peer.wall) * 1000, Median(peer.cpu) * 1000);
    std::printf("cpu ratio: %.2f\n", Median(ours.cpu) / Median(peer.cpu));
    std::printf("ratio: %.2f\n", Median(ours.wall) / Median(peer.wall));
    return 0;
}
