// Opening the notes tree on a large store and expanding folders, against `find STORE -maxdepth 2`
// plus `ls` of the same folders. Usage: bench_tree [NOTES [FOLDERS [EXPANDED]]]
// (default 100000 notes in 2000 folders, 50 folders expanded, in a temporary folder)
#include "BenchSupport.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "platform/RegionalFormats.h"
#include "tree/NotesTree.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using BenchSupport::Clock;

// posix_spawnp below passes this environment to the children unchanged.
extern char** environ;

namespace {
// Creates the folders, then puts note i in folder i % folders, each with an info block (empty
// comments) and a body of about 800 bytes; returns the folder names in creation order, e.g. 100000
// notes over 2000 folders gives 50 per folder.
std::vector<std::string> MakeStore(const fs::path& root, int notes, int folders)
{
    std::vector<std::string> names;
    for (int f = 0; f < folders; ++f) {
        names.push_back("Folder " + std::to_string(f));
        fs::create_directories(root / names.back());
    }
    const std::string page = "<HTML><BODY>" + std::string(800, 'x') + "</BODY></HTML>\r\n";
    for (int i = 0; i < notes; ++i) {
        const std::string name = "Note " + std::to_string(i);
        const std::string xml = ReportUtils::WideStringToURF8(
            ReportUtils::GenerateNodeXML(name, "Source " + std::to_string(i), "http://example.org/" + std::to_string(i),
                                         "", RegionalFormats::Now()));
        std::ofstream(root / names[static_cast<std::size_t>(i % folders)] / (name + ".html"), std::ios::binary)
            << ReportUtils::NoteInfoWarning << "\r\n"
            << ReportUtils::NoteInfoBegin << "\r\n"
            << xml << "\r\n"
            << ReportUtils::NoteInfoEnd << "\r\n"
            << page;
    }
    return names;
}

// Spawns args with stdout on /dev/null and returns the seconds from just before the spawn to the
// end of the wait; a failed spawn, a wait error, an abnormal end or a non-zero exit ends the
// benchmark with status 2. args is taken by value because argv needs writable char pointers from
// data().
double Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "bench_tree: " << args[0] << " failed\n";
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    return BenchSupport::SecondsSince(start);
}
} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const int notes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int folders = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    // Clamped to between 1 and the folder count.
    const int expanded = argc > 3 ? std::min(folders, std::max(1, std::atoi(argv[3]))) : 50;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_tree-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path root = pattern;
    const std::string store = (root / "Store").string() + "/";
    std::cout << "making " << notes << " notes in " << folders << " folders...\n";
    const std::vector<std::string> names = MakeStore(store, notes, folders);
    // The folders expanded, spread over the store.
    std::vector<std::string> chosen;
    // Index i × folders / expanded spreads the choice evenly: with 2000 folders and 50 expanded it
    // picks 0, 40, 80 … 1960; multiplying first in size_t keeps the steps exact.
    for (int i = 0; i < expanded; ++i)
        chosen.push_back(names[static_cast<std::size_t>(i) * static_cast<std::size_t>(folders) /
                               static_cast<std::size_t>(expanded)]);

    std::vector<double> ours, peer;
    for (int round = 0; round < 5; ++round) {
        TOptions options;
        options.FolderToStore = store;
        options.DefFolder.clear();
        const auto start = Clock::now();
        // A new tree each round, so the timing includes loading the root again.
        NotesTree::TNotesTree tree(options);
        tree.LoadTree(false);
        std::size_t shown = tree.Children(NotesTree::RootNode).size();
        for (const NotesTree::NodeId folder : tree.Children(NotesTree::RootNode))
            tree.HasChildren(folder); // each row's expand button
        for (const auto& name : chosen) {
            const NotesTree::NodeId folder = tree.FindNode(name);
            tree.Expand(folder);
            shown += tree.Children(folder).size();
        }
        ours.push_back(BenchSupport::SecondsSince(start));
        // Root children plus the notes of each expanded folder, e.g. with the defaults 2000 + 50 ×
        // 50 = 4500.
        if (shown != static_cast<std::size_t>(folders) + static_cast<std::size_t>(expanded) * (notes / folders)) {
            std::cerr << "bench_tree: the tree shows " << shown << " nodes\n";
            return 2;
        }

        std::vector<std::string> ls{"ls"};
        for (const auto& name : chosen)
            ls.push_back(store + name);
        // find to depth 2 lists every folder and every note, and ls lists only the chosen folders,
        // standing for the same listing work the tree does.
        peer.push_back(Run({"find", store, "-maxdepth", "2"}) + Run(ls));
    }
    // Medians of the five rounds on each side.
    const double a = BenchSupport::Median(ours), b = BenchSupport::Median(peer);
    std::printf("tree: open + expand %d folders: %.3f s; find -maxdepth 2 + ls: %.3f s; ratio %.2f (target <= 3)\n",
                expanded, a, b, a / b);
    fs::remove_all(root);
    return 0;
}
