#pragma once

#include "reports/NoteBlocks.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

struct HtmlElementInfo;
namespace ReportUtils {
enum class TemplateKind;
class KeptNoteReads;
} // namespace ReportUtils

// The HTML template engine for reports and for viewing one note through a note template. A template
// is a text file whose sections (header, note block, footer, table of contents, list of references)
// lie between marker comment lines; their placeholders ("#NOTE_TITLE#", ...) are filled per report
// and per note. Calling order: construct, set the settings, Initialize once, AddNote for each note in
// report order, then FinalizeToStrings or Finlize once.
//
// Plain-text values (titles, author data, keywords, comments, addresses, dates) are HTML-escaped as
// they are filled in; a note's text goes in as HTML. Texts are UTF-8; a note page in another charset
// (its META says which) is decoded.
class TRepGenerator {
public:
    TRepGenerator();
    ~TRepGenerator();

    // Settings, set between construction and Initialize.
    int WordsLimit = 25;        // limit for each note's text when LimitTextSize is on
    int CommentsWordLimit = 25; // limit for each note's comments when LimitComments is on
    bool LimitTextSize = false;
    bool LimitComments = false;
    bool GenerateToc = true;
    int TocPos = 0; // 0 before the notes, 1 after them, else nowhere
    bool GenerateRefList = true;
    int RefListPos = 1; // as TocPos
    bool RemoveHTMLFormatting = true;
    bool IncludeImages = false; // keep the images directly in a note's body when the formatting is removed
    bool NoteOnly = false;      // one note for viewing: only the header and note sections are used

    // The settings of a folder report (and, with NoteOnly, of viewing a note through a template):
    // no limits, table of contents first, references last, images and formatting kept.
    void UseFolderReportSettings();

    // Set by Cancel (from any thread); the running or next AddNote stops and adds nothing.
    bool Cancelled() const { return m_cancelled; }
    void Cancel();

    // False when the template is missing or empty or has none of the sections.
    bool Initialize(const std::string& templatePath, const std::string& title, const std::string& author,
                    const std::string& authorUrl, const std::string& authorOrganization, const std::string& keywords,
                    const std::string& comments, const std::string& date, const std::string& time);

    // False when the note file does not exist or the note was cancelled. title empty: the page's
    // title, its address and the file's last-write time stand for title, source URL, date and time.
    bool AddNote(const std::string& notePath, const std::string& title, const std::string& sourceTitle,
                 const std::string& sourceUrl, const std::string& comments, const std::string& date,
                 const std::string& time);

    // Appends the report's entries: header, table of contents and references where their positions
    // say, the note blocks, footer. Written to a file, every entry is followed by CR LF.
    bool FinalizeToStrings(std::vector<std::string>& lines);
    // The report written (atomically) to outputPath.
    bool Finlize(const std::string& outputPath);

    // The separator characters the word limits count.
    static bool IsSeparator(char c);

    // appPath (ends in "/") + "Templates/reports/" (or "Templates/notes/") + name + ".html"; the
    // "Simple.html" of that folder when no such file exists.
    static std::string TemplatePath(const std::string& appPath, ReportUtils::TemplateKind kind,
                                    const std::string& name);

private:
    struct Section {
        std::vector<std::string> lines;
        bool found = false;
        std::string Text() const; // the lines joined with CR LF
    };

    // Formatting kept, no limit, images in: the note's body lines go in as they stand.
    bool UsesTextPath() const;
    void TextPathContent(std::string& text, std::string& out);
    std::string HtmlEngineContent(const std::string& notePath, std::string& title, std::string& sourceUrl,
                                  std::string& date, std::string& time);
    bool WalkElement(const HtmlElementInfo& element, std::string& collected, int& counter);
    bool CheckWordsCount(std::string_view text, int limit, int& counter);
    bool LimitToWordsCount(std::string& text, int limit, int& counter, bool lineBreaksCount = true);
    void AddToTOC(const std::string& title, const std::string& link);
    void AddToRefList(const std::string& sourceTitle, const std::string& sourceUrl);
    // The block is built in m_blockBuffer.
    std::string& RenderBlock(std::string& text, const std::vector<std::pair<const char*, std::string>>& values);
    // Hands out the report's entries in order until out returns false; notes hands out the note blocks.
    bool Assemble(const std::function<bool(std::string_view)>& out, const std::function<bool()>& notes) const;

    std::atomic<bool> m_cancelled = false;
    Section m_header, m_note, m_footer, m_tocHead, m_tocItem, m_tocTail, m_refHead, m_refItem, m_refTail;
    std::string m_filledHeader, m_filledFooter;
    std::string m_noteTemplate, m_tocItemTemplate, m_refItemTemplate; // the sections' lines joined
    NoteBlocks m_notes;
    std::vector<std::string> m_tocItems, m_refItems;
    std::unordered_set<std::string> m_tocKeys, m_refKeys; // case-folded items, for the duplicate check
    long long m_anchor = 1234567890;
    std::string m_readBuffer, m_textBuffer, m_blockBuffer; // reused from note to note
    // On the text path the notes' info block reads keep what they read for AddNote.
    std::unique_ptr<ReportUtils::KeptNoteReads> m_keptReads;
};
