// 200 files of 20 KB from a loopback server that waits 20 ms before each answer: the download
// engine with 8 workers against curl fetching the same addresses with 8 transfers in parallel. Both
// keep 8 connections to the one server (the engine's own limit per host is lifted to its worker
// count, as curl's is), so the time to beat is the latency bound: items x latency / workers.
// Rounds alternate between the two on the same server. The engine starts cold, as curl does (the
// connections an earlier run left open are closed first); a third figure shows a run that goes on
// over the previous run's connections, as the rounds of a capture do.
#include "BenchSupport.h"
#include "LoopbackServer.h"
#include "capture/download/Downloads.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace BenchSupport;
constexpr int FileCount = 200;
constexpr int FileSize = 20480;
constexpr int Rounds = 5;
constexpr int Workers = 8;
constexpr int LatencyMs = 20;

// Seconds for one run of the engine, the main thread in a GLib main loop as in the application.
double RunEngine(const std::vector<std::string>& urls, bool cold = true)
{
    if (cold)
        TDownloads::CloseIdleConnections();
    TDownloads downloads;
    downloads.WorkerCount = Workers;
    downloads.ConnectionsPerHost = Workers;
    int events = 0;
    downloads.SetItemEvent([](void* data, TDownloadItem&) { ++*static_cast<int*>(data); }, &events);
    bool finished = false;
    downloads.FinishedEvent = [&] { finished = true; };
    for (const auto& url : urls)
        downloads.Add().URL = url;

    const auto start = Clock::now();
    downloads.Start();
    while (!finished)
        g_main_context_iteration(nullptr, TRUE);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    downloads.Stop();

    for (int i = 0; i < downloads.Count(); ++i) {
        if (downloads[i].State != TDownloadItem::StateDone || downloads[i].Size != FileSize) {
            std::fprintf(stderr, "engine: %s failed: %s\n", downloads[i].URL.c_str(), downloads[i].ErrorText.c_str());
            std::exit(1);
        }
    }
    return seconds;
}

} // namespace

int main()
{
    const LoopbackServer server = LoopbackServer::Http();
    if (!server.Available()) {
        std::fprintf(stderr, "the loopback HTTP server did not start\n");
        return 1;
    }
    std::vector<std::string> urls;
    for (int i = 0; i < FileCount; ++i)
        urls.push_back(server.Url("/file/" + std::to_string(i) + ".jpg?latency=" + std::to_string(LatencyMs) +
                                  "&size=" + std::to_string(FileSize)));

    RunEngine(urls); // warm-up of both sides
    RunCurl(urls, Workers);
    std::vector<double> engine;
    std::vector<double> curl;
    std::vector<double> warm;
    for (int round = 0; round < Rounds; ++round) {
        engine.push_back(RunEngine(urls));
        curl.push_back(RunCurl(urls, Workers));
        RunEngine(urls);
        warm.push_back(RunEngine(urls, false));
    }
    const double ours = Median(engine);
    const double peer = Median(curl);
    const double bound = FileCount * LatencyMs / 1000.0 / Workers;
    std::printf("files: %d x %d bytes, %d ms latency, %d in parallel, median of %d rounds\n", FileCount, FileSize,
                LatencyMs, Workers, Rounds);
    std::printf("engine: %.3f s\n", ours);
    std::printf("curl -Z --parallel-max 8: %.3f s\n", peer);
    std::printf("engine over the previous run's connections: %.3f s\n", Median(warm));
    std::printf("latency bound: %.3f s, engine / bound: %.2f, curl / bound: %.2f\n", bound, ours / bound, peer / bound);
    std::printf("ratio: %.2f\n", ours / peer);
    return 0;
}
