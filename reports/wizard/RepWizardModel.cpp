/*
 * Holds the report wizard's logic apart from its window: finding note files and templates,
 * describing the request, and running the generation. A ReportRequest built from the controls is
 * moved into a ReportRun, whose constructor configures its own generator. Run then drives
 * Initialize, one AddNote per path and Finlize, while another thread may read the progress
 * snapshot and call Cancel. The finished path goes to OpenReport or CopyReportToDesktop, and
 * failures are logged and returned as empty results rather than thrown.
 */
#include "reports/wizard/RepWizardModel.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/FileIo.h"
#include "platform/RegionalFormats.h"
#include "platform/TextUtil.h"
#include "platform/Utf.h"
#include "reports/RepGenerator.h"
#include "reports/TempReport.h"
#include "reports/wizard/RepWizardTexts.h"
#include "tree/WebBrowser.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace RepWizard {
namespace {

std::string Trimmed(const std::string& text)
{
    // Strips spaces, tabs, CR and LF at both ends; all-blank text gives an empty string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Quoted(const std::string& text)
{
    // A title Notes becomes ` - "Notes"`, one overview item.
    return " - \"" + text + "\"";
}

std::string Format(const char* pattern, const std::string& value)
{
    std::string text = pattern;
    // Only the first "%s" is replaced.
    text.replace(text.find("%s"), 2, value);
    return text;
}

std::string PositionText(int index)
{
    const auto& positions = RepWizardTexts::Positions();
    // An index outside Positions() gives an empty text.
    return index >= 0 && static_cast<std::size_t>(index) < positions.size() ? positions[index] : "";
}

} // namespace

std::vector<std::string> FolderFiles(const std::string& folderToStore, const std::string& folder)
{
    std::vector<std::string> files;
    try {
        NoteStore store(folderToStore);
        // A named folder that the store does not contain yields no files; an empty name means the
        // store root.
        if (!folder.empty() && !store.ContainsFolder(folder))
            return files;
        const std::string dir = folder.empty() ? store.Root() : store.FolderPath(folder);
        // "*.htm*" takes both .htm and .html files.
        ReportUtils::MyAdvBuildFileList(dir + "*.htm*", ReportUtils::faAnyFile, files, true, false, false);
    } catch (...) {
        // On failure, whatever files holds at that point is returned.
        DebugM::Log("TfrmRepWizard.Show");
    }
    return files;
}

std::vector<TemplateEntry> ListTemplates(const std::string& appPath)
{
    std::vector<TemplateEntry> entries;
    std::error_code error;
    // appPath is joined straight onto "Templates/", so it must end with a separator.
    if (appPath.empty() || !fs::is_directory(appPath, error))
        return entries;
    std::vector<std::string> files;
    ReportUtils::MyAdvBuildFileList(appPath + "Templates/*.html", ReportUtils::faAnyFile, files, true, false, true);
    for (const auto& file : files) {
        TemplateEntry entry{fs::path(file).stem().string(), file};
        const std::string key = TextUtil::AsciiLower(entry.name);
        // Names are compared folded, and a later file with a name already listed is skipped, so
        // the first one found wins.
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const TemplateEntry& e) { return TextUtil::AsciiLower(e.name) == key; }))
            entries.push_back(std::move(entry));
    }
    return entries;
}

int FindTemplate(const std::vector<TemplateEntry>& templates, const std::string& name)
{
    if (templates.empty())
        return -1;
    const std::string key = TextUtil::AsciiLower(name);
    for (std::size_t i = 0; i < templates.size(); ++i)
        if (TextUtil::AsciiLower(templates[i].name) == key)
            return static_cast<int>(i);
    // A name not found falls back to index 0, the first template, so a stored default that no
    // longer exists still selects one.
    return 0;
}

std::string TemplateDescription(const std::string& appPath, const std::string& name)
{
    try {
        const std::string path = appPath + "Templates/" + name + ".txt";
        std::error_code error;
        // An empty name, a missing file or a file of only blanks all give the fallback text.
        if (!name.empty() && fs::is_regular_file(path, error)) {
            std::string text = Trimmed(FileIo::ReadWholeFile(path, 1 << 20));
            if (!text.empty())
                return text;
        }
    } catch (...) {
        DebugM::Log("TfrmRepWizard.UpdateAll");
    }
    return RepWizardTexts::NoDescription;
}

std::string OverviewText(const ReportRequest& r)
{
    std::string text = "Title:\n" + Quoted(r.title) + "\n\nFormatting options:\n";
    std::string options;
    if (!r.removeHTML)
        options += " - Original HTML formatting is used in notes\n";
    if (r.includeImages)
        options += " - Original images are included\n";
    // noteWordsLimit is the number itself: 50 gives " - Each note is limited up to 50 words".
    if (r.limitNote)
        options += " - " + Format("Each note is limited up to %s words", std::to_string(r.noteWordsLimit)) + "\n";
    if (r.limitComments)
        options += " - " + Format("Each comment is limited up to %s words", std::to_string(r.commentWordLimit)) + "\n";
    // When no option applies, a placeholder line stands in, so the section is never empty; the
    // Other section below has its own placeholder.
    text += options.empty() ? " - <No any extra options>\n" : options;
    text += "\nDesign template:\n" + Quoted(r.templateName) + "\n\nOther:\n";
    std::string other;
    if (r.generateToc)
        other += " - " + Format("Table of contents is generated at the %s", PositionText(r.tocPos)) + "\n";
    if (r.generateRefList)
        other += " - " + Format("List of references is generated at the %s", PositionText(r.refListPos)) + "\n";
    text += other.empty() ? " - <No extra options>\n" : other;
    text += "\nFiles to be used:\n";
    // One quoted line per file, in report order.
    for (const auto& path : r.paths)
        text += Quoted(path) + "\n";
    return text;
}

void Configure(TRepGenerator& generator, const ReportRequest& r)
{
    generator.WordsLimit = r.noteWordsLimit;
    generator.CommentsWordLimit = r.commentWordLimit;
    generator.LimitTextSize = r.limitNote;
    generator.LimitComments = r.limitComments;
    generator.GenerateToc = r.generateToc;
    generator.TocPos = r.tocPos;
    generator.GenerateRefList = r.generateRefList;
    generator.RefListPos = r.refListPos;
    generator.IncludeImages = r.includeImages;
    generator.RemoveHTMLFormatting = r.removeHTML;
}

ReportRun::ReportRun(ReportRequest request)
    : m_request(std::move(request)), m_generator(std::make_unique<TRepGenerator>())
{
    // The generator is configured here, once, so Run relies on these settings already being in
    // place.
    Configure(*m_generator, m_request);
}

ReportRun::~ReportRun() = default;

void ReportRun::Set(const std::function<void(Progress&)>& change)
{
    // Every write and read of m_progress holds m_mutex, so CurrentProgress never sees a
    // half-applied change.
    std::lock_guard lock(m_mutex);
    change(m_progress);
    // The general bar is stepped once more than its maximum on success; it stays full.
    m_progress.generalPosition = std::min(m_progress.generalPosition, m_progress.generalMax);
}

ReportRun::Progress ReportRun::CurrentProgress() const
{
    std::lock_guard lock(m_mutex);
    // A copy is returned, so the caller reads it without holding the lock.
    return m_progress;
}

void ReportRun::Cancel()
{
    // The flag is set first. Run checks it between steps and in the note loop, while the generator
    // is told to stop its own work.
    m_cancelled = true;
    m_generator->Cancel();
}

std::string ReportRun::Run()
{
    try {
        // The general bar goes 0 here, 1 at loading, 2 after reading the clock, 4 after the header
        // and rendering steps, and 5 at finalizing. A sixth step at the end is clamped to 5 by
        // Set.
        Set([](Progress& p) { p = Progress{5, 0, "Initializing...", 0, 0, ""}; });
        if (m_cancelled)
            return {};
        Set([](Progress& p) {
            ++p.generalPosition;
            p.generalLabel = "Loading template...";
        });
        // One timestamp serves both the date and the time strings of the report, so they cannot
        // disagree.
        const double now = RegionalFormats::Now();
        Set([](Progress& p) { ++p.generalPosition; });
        const ReportRequest& r = m_request;
        // Author, URL and organization are trimmed; title, keywords and comments go as entered. A
        // failed Initialize ends the run with an empty path.
        if (!m_generator->Initialize(r.templatePath, r.title, Trimmed(r.author), Trimmed(r.authorUrl),
                                     Trimmed(r.organization), r.keywords, r.comments, RegionalFormats::FormatDate(now),
                                     RegionalFormats::FormatTime(now)))
            return {};
        if (m_cancelled)
            return {};
        Set([&](Progress& p) {
            // Both labels are set in one locked change, so a reader only ever sees "Rendering
            // notes...".
            p.generalLabel = "Adding header...";
            ++p.generalPosition;
            p.generalLabel = "Rendering notes...";
            ++p.generalPosition;
            p.notesMax = static_cast<int>(r.paths.size());
            p.notesPosition = 0;
        });
        for (const auto& path : r.paths) {
            if (m_cancelled)
                break;
            ReportUtils::NodeInfo info;
            std::string name, sourceTitle, url, comments;
            // Defaults for a file that does not load or is a folder: the current time, and below,
            // the file's display name.
            double dateTime = RegionalFormats::Now();
            if (ReportUtils::LoadNodeFromFile(path, info, false) && !info.IsFolder) {
                name = Utf::ToUtf8(info.Name);
                sourceTitle = Utf::ToUtf8(info.OriginalTitle);
                url = Utf::ToUtf8(info.OriginalURL);
                comments = Utf::ToUtf8(info.Comments);
                dateTime = info.DateTime;
            }
            // This also covers a loaded note whose name is empty.
            if (name.empty())
                name = TRepFileList::DisplayName(path);
            Set([&](Progress& p) { p.notesLabel = "Processing \"" + name + "\""; });
            // A failed AddNote only leaves the loop; the report is still finalized with the notes
            // added so far.
            if (!m_generator->AddNote(path, name, sourceTitle, url, comments, RegionalFormats::FormatDate(dateTime),
                                      RegionalFormats::FormatTime(dateTime)))
                break;
            Set([](Progress& p) { ++p.notesPosition; });
        }
        if (m_cancelled)
            return {};
        Set([](Progress& p) {
            // The notes bar is filled to its maximum even after an early break, so it ends full.
            p.notesPosition = p.notesMax;
            p.generalLabel = "Finalizing report...";
            ++p.generalPosition;
        });
        const std::string reportPath = TempReport::ChoosePath();
        // A cancel that arrives during Finlize still yields an empty path, though the file may
        // already be written.
        if (reportPath.empty() || !m_generator->Finlize(reportPath) || m_cancelled)
            return {};
        Set([](Progress& p) { ++p.generalPosition; });
        return reportPath;
    } catch (...) {
        DebugM::Log("TfrmRepWizard.MakeReport");
        return {};
    }
}

bool OpenReport(const std::string& reportPath, NotesTree::WebBrowser* browser)
{
    try {
        std::error_code error;
        // A missing file fails before any opener is tried.
        if (reportPath.empty() || !fs::is_regular_file(reportPath, error))
            return false;
        if (browser) {
            // The browser gets a file URI built from the absolute path; a path that cannot be
            // converted fails.
            gchar* uri = g_filename_to_uri(fs::absolute(reportPath).c_str(), nullptr, nullptr);
            const std::string url = uri ? uri : "";
            g_free(uri);
            if (url.empty())
                return false;
            browser->Navigate(url, false);
            return true;
        }
        // Without a browser, the result of FireURL is returned.
        return ReportUtils::FireURL(reportPath);
    } catch (...) {
        DebugM::Log("TZelnotesReporter.Show");
        return false;
    }
}

std::string CopyReportToDesktop(const std::string& reportPath)
{
    try {
        const std::string desktop = ReportUtils::GetDesktopFolder();
        std::error_code error;
        if (desktop.empty() || !fs::is_regular_file(reportPath, error))
            return {};
        // The desktop folder is created if it is missing.
        fs::create_directories(desktop, error);
        const std::string target =
            ReportUtils::FindUnusedFileName(desktop + "/" + fs::path(reportPath).stem().string(), "html", "-");
        if (!ReportUtils::CopyWithShell(reportPath, target))
            return {};
        // The pictures go along under the copy's own companion name; a folder already there is kept.
        const fs::path pictures = NoteStore::CompanionFolder(reportPath);
        const fs::path targetPictures = NoteStore::CompanionFolder(target);
        // The result of the pictures copy is not checked, so the report copy's path is returned
        // either way.
        if (fs::is_directory(pictures, error) && !fs::exists(targetPictures, error))
            ReportUtils::CopyWithShell(pictures.string(), targetPictures.string());
        return target;
    } catch (...) {
        DebugM::Log("TZelnotesReporter.Show");
        return {};
    }
}

} // namespace RepWizard
