// Reading the info block of every note of a large store, against `cat` reading the same files.
// Usage: bench_store [NOTES]   (default 10000 notes of 5 to 50 KB in 20 folders, in a temporary folder)
#include "BenchSupport.h"
#include "core/ReportUtilsStore.h"
#include "platform/RegionalFormats.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using BenchSupport::CatAll;
using Clock = std::chrono::steady_clock;

namespace {
// Writes count notes round-robin over 20 folders (note 23 goes to Folder 3): the info block, then
// an HTML head and a repeated paragraph up to a size drawn between 5 and 50 KB. The fixed seed
// gives the same sizes on every run.
std::vector<std::string> MakeStore(const fs::path& root, int count)
{
    std::mt19937 random(20031231);
    std::uniform_int_distribution<int> size(5 * 1024, 50 * 1024);
    const std::string paragraph =
        "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
        "et dolore magna aliqua. <a href=\"http://example.org/x\">Ut enim</a> ad minim veniam.</p>\r\n";
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / ("Folder " + std::to_string(i % 20));
        fs::create_directories(folder);
        const std::string name = "Note number " + std::to_string(i);
        // Each note's date is 0.01 below the previous one's, so no two notes share a date.
        const std::string xml = ReportUtils::WideStringToURF8(ReportUtils::GenerateNodeXML(
            name, "Source page " + std::to_string(i), "http://example.org/page/" + std::to_string(i),
            "Comments on note " + std::to_string(i), RegionalFormats::Now() - i * 0.01));
        std::string bytes = std::string(ReportUtils::NoteInfoWarning) + "\r\n" +
                            std::string(ReportUtils::NoteInfoBegin) + "\r\n" + xml + "\r\n" +
                            std::string(ReportUtils::NoteInfoEnd) + "\r\n<HTML><HEAD><TITLE>" + name +
                            "</TITLE></HEAD>\r\n<BODY>\r\n";
        const auto target = static_cast<std::size_t>(size(random));
        while (bytes.size() < target)
            bytes += paragraph;
        // Trims what the last paragraph added past the target, so each file is exactly its drawn
        // size; the info block comes first, so only page text is cut.
        bytes.resize(target);
        const fs::path file = folder / (name + ".html");
        std::ofstream(file, std::ios::binary) << bytes;
        files.push_back(file.string());
    }
    return files;
}

// Times LoadNodeFromFile over every file, counting a note as read only when it loads and yields a
// non-empty original URL; the process exits with status 2 unless every note counted, so a time is
// only reported for a complete read.
double ReadAllInfo(const std::vector<std::string>& files)
{
    const auto start = Clock::now();
    std::size_t read = 0;
    for (const auto& f : files) {
        ReportUtils::NodeInfo info;
        // The bool adds 0 or 1.
        read += ReportUtils::LoadNodeFromFile(f, info, false) && !info.OriginalURL.empty();
    }
    const double seconds = BenchSupport::SecondsSince(start);
    if (read != files.size()) {
        std::cerr << "bench_store: only " << read << " of " << files.size() << " notes read\n";
        std::exit(2);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // atoi returns 0 for text that is not a number; max raises that, and any negative count, to 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_store-XXXXXX";
    // mkdtemp fills the XXXXXX of pattern in place, so pattern then names the new folder.
    if (!::mkdtemp(pattern.data())) {
        std::cerr << "bench_store: cannot create a temporary folder\n";
        return 2;
    }
    const fs::path root = pattern;
    const auto files = MakeStore(root, count);
    std::uintmax_t total = 0;
    for (const auto& f : files)
        total += fs::file_size(f);
    std::cout << "store: " << files.size() << " notes, " << total / (1024 * 1024) << " MB in " << root << "\n";

    // Warm the page cache for both, then take the best of several alternating rounds.
    CatAll(files);
    ReadAllInfo(files);
    // Starting at 1e9 lets the first round's time become the minimum; the best of three rounds is
    // kept, not a median.
    double ours = 1e9, cat = 1e9;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, ReadAllInfo(files));
        cat = std::min(cat, CatAll(files));
    }
    fs::remove_all(root);

    // Per-note microseconds: seconds × 1e6 / count, e.g. 0.5 s over 10000 notes is 50 us.
    std::printf("LoadNodeFromFile: %.1f ms (%.1f us per note)\n", ours * 1000, ours * 1e6 / count);
    std::printf("cat:              %.1f ms (%.1f us per note)\n", cat * 1000, cat * 1e6 / count);
    std::printf("ratio: %.3f\n", ours / cat);
    return 0;
}
