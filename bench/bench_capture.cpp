// Saving a captured page with 50 images, each served from loopback after 20 ms, against curl
// fetching the same 50 images with 8 transfers in parallel.
#include "BenchSupport.h"
#include "LoopbackServer.h"
#include "capture/note/NoteSaver.h"
#include "platform/htmldoc/OfflineDocument.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace BenchSupport;

namespace {
constexpr int ImageCount = 50;
constexpr int Rounds = 5;

// Saves the page as note "Capture <round>" in folder Bench of the store and times only the Save
// call; the process exits unless the save reports success and the note's companion folder holds
// exactly ImageCount entries.
double SaveOnce(const std::string& page, const std::string& address, const fs::path& store, int round)
{
    auto document = OfflineDocument::FromString(page, address);
    NoteSaveRequest request;
    request.folderToStore = store.string() + "/";
    request.folder = "Bench";
    request.title = "Capture " + std::to_string(round);
    request.baseUrl = address;
    request.charset = "utf-8";
    NoteSaveProgress quiet;
    TNoteSaver saver(quiet);
    const auto start = Clock::now();
    const auto result = saver.Save(*document, request);
    const double seconds = SecondsSince(start);
    // Built from the title the saver returned, so the check finds the folder the saver actually
    // wrote.
    const fs::path companion = store / "Bench" / (result.title + ".files");
    if (!result.success || std::distance(fs::directory_iterator(companion), fs::directory_iterator()) != ImageCount) {
        std::fprintf(stderr, "the note was not saved with all its images\n");
        std::exit(1);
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
    std::string page = "<html><head><title>Gallery</title></head><body><h1>Gallery</h1>";
    for (int i = 0; i < ImageCount; ++i) {
        // The page's relative img src resolves against the base address to these same 50
        // addresses, so the note and curl fetch identical files.
        urls.push_back(server.Url("/file/photo" + std::to_string(i) + ".jpg?latency=20"));
        page += "<p>Picture " + std::to_string(i) + " <img src=\"/file/photo" + std::to_string(i) +
                ".jpg?latency=20\" alt=\"p\"></p>";
    }
    page += "</body></html>";
    // The process id keeps concurrent runs from sharing a store.
    const fs::path store = fs::temp_directory_path() / ("vellumry-bench-capture-" + std::to_string(getpid()));

    // Round -1 gives the warm-up note its own title, so each round's companion folder starts empty
    // and the count check sees only that round's images.
    SaveOnce(page, server.Url("/gallery.html"), store, -1); // warm-up of both sides
    RunCurl(urls);
    std::vector<double> ours, peer;
    // Alternating the two sides spreads any drift of the machine over both.
    for (int round = 0; round < Rounds; ++round) {
        ours.push_back(SaveOnce(page, server.Url("/gallery.html"), store, round));
        peer.push_back(RunCurl(urls));
    }
    fs::remove_all(store);
    std::printf("page with %d images of 20 KB, 20 ms latency each, median of %d rounds\n", ImageCount, Rounds);
    std::printf("note saved with its images: %.3f s\n", Median(ours));
    std::printf("curl -Z --parallel-max 8: %.3f s\n", Median(peer));
    // Above 1 means saving the note took longer than curl's fetch of the same images.
    std::printf("ratio: %.2f\n", Median(ours) / Median(peer));
    return 0;
}
