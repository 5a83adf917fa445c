/*
 * Fills the configured store folder with a fixed set of sample notes for screenshots. It loads the
 * options, creates each folder under the store, including one that gets no note, and writes a
 * small HTML page for each entry along with its node data through ReportUtils. It then sets the
 * default and previous folders, saves the options, records three recent folders and returns the
 * store path. Running it again rewrites the same files.
 */
#include "apps/screenshot/Screens.h"

#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/RegionalFormats.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace Screens {
namespace {

// folder is a path relative to the store, name is the note's title and file name, sourceTitle and
// url describe the note's source, and comments may be empty.
struct SampleNote {
    const char* folder;
    const char* name;
    const char* sourceTitle;
    const char* url;
    const char* comments;
};

const SampleNote Notes[] = {
    {"About music/Jazz", "Kind of Blue", "Kind of Blue - a listening guide", "https://music.example.org/kind-of-blue",
     "Modal jazz, 1959"},
    {"About music/Baroque", "The Goldberg Variations", "Goldberg Variations", "https://music.example.org/goldberg", ""},
    {"Travel/Italy", "Florence in three days", "Florence: a short guide", "https://travel.example.org/florence",
     "Book the Uffizi ahead"},
    {"Travel/Norway", "Fjord ferries", "Ferries between the fjords", "https://travel.example.org/fjords", ""},
    {"Recipes", "Sourdough bread", "Sourdough for beginners", "https://food.example.org/sourdough",
     "Starter needs a week"},
    {"Work/Drafts", "Quarterly notes", "Notes for the quarter", "https://intranet.example.com/q3", ""},
};

} // namespace

Sample MakeSample()
{
    TOptions& options = Options();
    options.Load();
    const std::string store = options.FolderToStore;
    for (const char* folder : {"About music/Jazz", "About music/Baroque", "Recipes", "Travel/Italy", "Travel/Norway",
                               "Work/Drafts", "Work/Reports"})
        fs::create_directories(fs::path(store) / folder);
    for (const SampleNote& note : Notes) {
        // NotePath builds the file path from the folder and the note name, and the ofstream
        // truncates any file already there.
        const std::string file = NoteStore(store).NotePath(note.folder, note.name);
        std::ofstream(file) << "<HTML><HEAD><TITLE>" << note.name << "</TITLE></HEAD><BODY><P>" << note.sourceTitle
                            << "</P></BODY></HTML>\n";
        ReportUtils::SaveNodeToXML(file, note.name, note.sourceTitle, note.url, RegionalFormats::Now(), note.comments);
    }
    options.DefFolder = "Work/Drafts";
    options.PrevFolder = "Travel/Italy";
    options.Save();
    // Recent folders are added in the listed order, each limited by MaxRecentFoldersCount.
    for (const char* folder : {"Recipes", "Travel/Italy", "Work/Drafts"})
        ReportUtils::AddRecentFolder(folder, options.MaxRecentFoldersCount);
    return {store};
}

} // namespace Screens
