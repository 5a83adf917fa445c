#pragma once

// Shared by bench_report and bench_report_plain: a folder of generated notes, the report over it as the
// callers make it, and `cat` of the same files into one output file, timed in the same run.
#include "BenchSupport.h"
#include "core/ReportUtilsStore.h"
#include "platform/RegionalFormats.h"
#include "platform/UserFolders.h"
#include "reports/RepGenerator.h"
#include "reports/TempReport.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace BenchReport {

namespace fs = std::filesystem;
using BenchSupport::Clock;

// count notes of about 20 KB as the note dialog writes them: info block, then the page with <BODY>
// and </BODY> on lines of their own; paragraphs, lists, links and a picture of the companion folder.
inline std::vector<std::string> MakeFolder(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    std::mt19937 random(20251213);
    std::uniform_int_distribution<int> size(18 * 1024, 22 * 1024);
    const char* words[] = {"mountain", "river",   "the", "of",     "walked", "village", "bread",
                           "north",    "weather", "and", "a",      "market", "old",     "bridge",
                           "we",       "church",  "to",  "coffee", "valley", "train"};
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const std::string name = "Note " + std::to_string(i);
        const std::string url = "http://www.example.org/travel/page" + std::to_string(i % 97) + ".html";
        std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<!-- saved from " +
                           url + "-->\r\n<HTML>\r\n<HEAD>\r\n<TITLE>" + name +
                           "</TITLE><META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; CHARSET=utf-8\">\r\n"
                           "<BASE TARGET=\"_TOP\">\r\n</HEAD>\r\n<BODY>\r\n";
        const auto target = static_cast<std::size_t>(size(random));
        for (int p = 0; page.size() < target; ++p) {
            std::string paragraph = p % 7 == 3 ? "<UL><LI>" : "<P>";
            for (int w = 0; w < 60; ++w) {
                paragraph += words[random() % 20];
                paragraph += w % 11 == 10 ? ", " : w % 17 == 16 ? ". " : " ";
                if (w == 30)
                    paragraph += "<A href=\"http://www.example.org/more/" + std::to_string(w) + ".html\">link</A> ";
            }
            paragraph += p % 7 == 3 ? "</LI></UL>\r\n" : "</P>\r\n";
            if (p % 9 == 5)
                paragraph += "<IMG src=\"" + name + ".files/picture.jpg\" width=\"120\">\r\n";
            page += paragraph;
        }
        page += "</BODY>\r\n</HTML>\r\n";
        const std::string xml = ReportUtils::WideStringToURF8(ReportUtils::GenerateNodeXML(
            name, "Travel page " + std::to_string(i % 97), url,
            "What I want to remember about note " + std::to_string(i), RegionalFormats::Now() - i * 0.01));
        const std::string bytes = std::string(ReportUtils::NoteInfoWarning) + "\r\n" +
                                  std::string(ReportUtils::NoteInfoBegin) + "\r\n" + xml + "\r\n" +
                                  std::string(ReportUtils::NoteInfoEnd) + "\r\n" + page;
        const fs::path file = folder / (name + ".html");
        std::ofstream(file, std::ios::binary) << bytes;
        if (i % 10 == 0)
            fs::create_directories(folder / (name + ".files"));
        files.push_back(file.string());
    }
    return files;
}

// A folder report as the notes tree makes it: list and sort the folder's notes, read each note's info
// block, add it, write the report. Returns the seconds taken.
inline double MakeReport(const std::string& folder, const std::string& templatePath, const std::string& output,
                         const std::function<void(TRepGenerator&)>& settings, bool createBlocks, std::size_t expected)
{
    const auto start = Clock::now();
    TRepGenerator generator;
    settings(generator);
    ReportUtils::NodeInfo folderInfo;
    if (!ReportUtils::LoadNodeFromFile(folder, folderInfo, true) ||
        !generator.Initialize(templatePath, "Folder", "", "", "", "", "",
                              RegionalFormats::FormatDate(folderInfo.DateTime),
                              RegionalFormats::FormatTime(folderInfo.DateTime))) {
        std::cerr << "bench_report: cannot start the report\n";
        std::exit(2);
    }
    std::vector<std::string> files;
    ReportUtils::MyAdvBuildFileList(folder + "*.html", ReportUtils::faAnyFile, files, true, false, false);
    ReportUtils::SortFileList(files, 0, false);
    std::size_t added = 0;
    for (const auto& file : files) {
        ReportUtils::NodeInfo info;
        if (!ReportUtils::LoadNodeFromFile(file, info, createBlocks))
            break;
        if (!generator.AddNote(
                file, ReportUtils::WideStringToURF8(info.Name), ReportUtils::WideStringToURF8(info.OriginalTitle),
                ReportUtils::WideStringToURF8(info.OriginalURL), ReportUtils::WideStringToURF8(info.Comments),
                RegionalFormats::FormatDate(info.DateTime), RegionalFormats::FormatTime(info.DateTime)))
            break;
        ++added;
    }
    if (added != expected || !generator.Finlize(output)) {
        std::cerr << "bench_report: only " << added << " of " << expected << " notes reported\n";
        std::exit(2);
    }
    return BenchSupport::SecondsSince(start);
}

// CPU seconds (user and system) of this process, or of its ended children.
inline double CpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Usage: <program> [NOTES] [TEMPLATE]; prints both times and "ratio: ours / cat" last. The CPU ratio
// beside it moves less when other work shares the machine.
//
// With BENCH_REPORT_KEEP=<folder> the notes are made in <folder>/Travel only when it does not exist yet
// and are left there with the last report (<folder>/report.html), so that the reports of two builds
// over the same notes can be compared byte for byte.
inline int Run(int argc, char** argv, const char* what, const std::function<void(TRepGenerator&)>& settings,
               bool createBlocks)
{
    std::setlocale(LC_ALL, "");
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    // The build tree keeps a copy of the data folder beside the programs (target vellumry_data).
    const std::string templatePath =
        argc > 2 ? argv[2]
                 : (UserFolders::ExecutableDirectory().parent_path() / "share/vellumry/Templates/reports/Simple.html")
                       .string();
    if (!fs::is_regular_file(templatePath)) {
        std::cerr << "bench_report: no template at " << templatePath << " (build vellumry_data or name one)\n";
        return 2;
    }
    const char* keep = std::getenv("BENCH_REPORT_KEEP");
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_report-XXXXXX";
    if (keep && *keep)
        pattern = keep;
    else if (!::mkdtemp(pattern.data())) {
        std::cerr << "bench_report: cannot create a temporary folder\n";
        return 2;
    }
    const fs::path root = pattern;
    const std::string folder = (root / "Travel").string() + "/";
    std::vector<std::string> files;
    if (keep && *keep && fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".html")
                files.push_back(entry.path().string());
    } else {
        files = MakeFolder(folder, count);
    }
    std::uintmax_t total = 0;
    for (const auto& f : files)
        total += fs::file_size(f);
    std::cout << "folder: " << files.size() << " notes, " << total / 1024 << " KB in " << folder << "\n";

    const std::string report = (root / "report.html").string();
    const std::string concatenated = (root / "cat.html").string();
    // Warm the page cache for both, then take the median of alternating rounds.
    BenchSupport::CatAll(files, concatenated);
    MakeReport(folder, templatePath, report, settings, createBlocks, files.size());
    std::vector<double> oursRounds, catRounds, oursCpu, catCpu;
    for (int round = 0; round < 7; ++round) {
        double cpu = CpuSeconds(RUSAGE_SELF);
        oursRounds.push_back(MakeReport(folder, templatePath, report, settings, createBlocks, files.size()));
        oursCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu);
        cpu = CpuSeconds(RUSAGE_CHILDREN);
        catRounds.push_back(BenchSupport::CatAll(files, concatenated));
        catCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpu);
    }
    const double ours = BenchSupport::Median(oursRounds);
    const double cat = BenchSupport::Median(catRounds);
    const auto reportSize = fs::file_size(report);
    if (keep && *keep)
        fs::remove(concatenated);
    else
        fs::remove_all(root);

    std::printf("%s: %.1f ms (%.1f us per note, report %ju KB)\n", what, ours * 1000, ours * 1e6 / count,
                static_cast<std::uintmax_t>(reportSize / 1024));
    std::printf("cat into one file: %.1f ms (%.1f us per note)\n", cat * 1000, cat * 1e6 / count);
    std::printf("cpu: %.1f ms against %.1f ms, cpu ratio: %.3f\n", BenchSupport::Median(oursCpu) * 1000,
                BenchSupport::Median(catCpu) * 1000, BenchSupport::Median(oursCpu) / BenchSupport::Median(catCpu));
    std::printf("ratio: %.3f\n", ours / cat);
    return 0;
}

} // namespace BenchReport
