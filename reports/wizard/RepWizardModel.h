#pragma once

#include "reports/wizard/RepFileList.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TRepGenerator;
namespace NotesTree {
class WebBrowser;
}

// The report wizard's decisions, without widgets: templates, the overview, the generation of the
// report and what happens to it afterwards.
namespace RepWizard {

// The note files directly in folderToStore + folder ("*.htm*", not recursive); nothing when the folder
// is not inside the store. folder is store-relative, empty for the store root.
std::vector<std::string> FolderFiles(const std::string& folderToStore, const std::string& folder);

struct TemplateEntry {
    std::string name; // the file name without extension
    std::string path; // the file it is loaded from
};
// The "Templates/*.html" files under appPath, sub-folders included, in the order found (the folder
// itself first). A name found again further down is listed once, with the first file: a list of
// equal names could not tell the user which one each is.
std::vector<TemplateEntry> ListTemplates(const std::string& appPath);
// The index of the entry equal to name (without regard to case), else 0; -1 for an empty list.
int FindTemplate(const std::vector<TemplateEntry>& templates, const std::string& name);
// The trimmed text of "Templates/" + name + ".txt", or "<<no description available>>".
std::string TemplateDescription(const std::string& appPath, const std::string& name);

// Everything the generation needs, taken from the wizard's controls.
struct ReportRequest {
    std::string templateName;
    std::string templatePath;
    std::string title, author, authorUrl, organization, keywords, comments;
    bool limitNote = true;
    int noteWordsLimit = 25; // the number shown, not the item index
    bool limitComments = true;
    int commentWordLimit = 25;
    bool generateToc = true;
    int tocPos = 0;
    bool generateRefList = true;
    int refListPos = 1;
    bool includeImages = false;
    bool removeHTML = true;
    std::vector<std::string> paths;
};

// The overview text of the "Quick overview" step.
std::string OverviewText(const ReportRequest& request);

// Sets the generator's settings from the request.
void Configure(TRepGenerator& generator, const ReportRequest& request);

// One generation of the report. Run may go on a worker thread: the window reads Progress() and may
// Cancel() from its own thread.
class ReportRun {
public:
    struct Progress {
        int generalMax = 5, generalPosition = 0;
        std::string generalLabel;
        int notesMax = 0, notesPosition = 0;
        std::string notesLabel;
    };

    explicit ReportRun(ReportRequest request);
    ~ReportRun();

    // Generates the report into the temporary report file; its path, empty when the template could
    // not be read, the file could not be written or the run was cancelled. A note file that has
    // vanished ends the notes there; the report is written with those before it.
    std::string Run();
    void Cancel();
    bool Cancelled() const { return m_cancelled; }
    Progress CurrentProgress() const;

private:
    void Set(const std::function<void(Progress&)>& change);

    ReportRequest m_request;
    std::unique_ptr<TRepGenerator> m_generator;
    std::atomic<bool> m_cancelled = false;
    mutable std::mutex m_mutex;
    Progress m_progress;
};

// Opens the report: in the host's browser when there is one, else with the desktop's handler.
// False when the file is missing or nothing could open it.
bool OpenReport(const std::string& reportPath, NotesTree::WebBrowser* browser);
// Copies the report file, with its pictures folder when it has one, to the desktop under the first
// free name (tmprep.html, tmprep-1.html, ...); nothing is ever overwritten. The copy's path, empty
// on failure.
std::string CopyReportToDesktop(const std::string& reportPath);

} // namespace RepWizard
