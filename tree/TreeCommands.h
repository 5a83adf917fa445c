#pragma once

#include "automation/ZelnotesValues.h"
#include "tree/FavoritesImport.h"
#include "tree/NotesTree.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The tree's commands that open, show, mail, capture, search and import: the logic, with every place
// where the outside world answers (the shell, the mail program, the dialogs, the progress window)
// behind a function of Outside. The panel fills those with its windows; the command line and the
// tests with their own; a missing one makes its command do nothing.
namespace NotesTree {

// The progress window of a long command. The default one shows nothing and is never cancelled.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void SetMax(int max) { (void)max; }
    virtual void Step() {}
    virtual void Complete() {}
    virtual bool Cancelled() { return false; }
    // Lets the window repaint and its "Cancel" be pressed, then sleeps for sleepMs.
    virtual void ProcessMessages(int sleepMs) { (void)sleepMs; }
};

// What the search dialog answered.
struct SearchRequest {
    std::string Keywords;
    bool IgnoreCase = true;
    int Place = 0; // NoteSearch::Place
};

// A letter for the mail program's compose window.
struct Letter {
    std::string FromAddress, FromName;
    std::vector<std::string> Recipients;
    std::string Subject, Body;
    std::vector<std::string> Attachments;
};

// Answers of the "URL" dialog of "Open source URL" (the MessageBox ID* values).
enum class OpenURLChoice { NewWindow, SameWindow, Cancel };

struct Outside {
    // Hands a file, folder or address to the desktop (xdg-open).
    std::function<bool(const std::string&)> OpenWithShell;
    // Starts a program with its arguments (no shell) in a working directory.
    std::function<bool(const std::string& program, const std::vector<std::string>& args, const std::string& workDir)>
        StartProgram;
    // Opens the mail program's compose window.
    std::function<bool(const Letter&)> SendLetter;
    // The note dialog object (ZelnoteAddDlg): Show with these values, results written back.
    std::function<void(ZelnoteAddDlgValues&)> RunNoteDialog;
    // The preferences object (ZelnotesPrefs): Show(page); true when confirmed.
    std::function<bool(int page)> ShowPrefs;
    // The report wizard object (ZelnotesReporter): Show for a folder; its Success.
    std::function<bool(const std::string& folder, const std::string& title)> ShowReporter;
    // The "URL" dialog showing a note's source address.
    std::function<OpenURLChoice(const std::string& url)> AskOpenURL;
    // The search dialog; true with the request filled on OK.
    std::function<bool(SearchRequest&)> RunSearchDialog;
    // Shows a progress window.
    std::function<std::unique_ptr<Progress>(const std::string& caption, const std::string& text)> ShowProgress;
    // The clipboard through the drop target: HTML and source address when it holds usable content.
    std::function<bool(std::string& html, std::string& url)> GetClipboard;
    std::function<void()> ShowAbout;
};

// The word processor that opens notes: the program the desktop associates with documents.
struct WordProcessor {
    std::string Path; // the program; empty when there is none
    std::string Name; // for the caption ("LibreOffice Writer")
};

// Addresses of the product's web page and of its support mail.
inline constexpr const char* WebPageAddress = "https://vellumry.org/";
inline constexpr const char* FeedbackAddress = "mailto:support@vellumry.org?subject=Vellumry";

class TTreeCommands {
public:
    // Fills the tree's OpenNode and AddNote hooks with this object's commands. The defaults of
    // Outside reach the shell, the mail program and the automation objects; the rest are empty.
    explicit TTreeCommands(TNotesTree& tree);

    Outside& World() { return m_outside; }
    TNotesTree& Tree() { return m_tree; }
    void SetOwnerWindow(GtkWindow* owner) { m_owner = owner; }

    // --- opening and viewing

    // "Open": a note through OpenNodeWindow, a folder as its report. The focused node.
    void actOpenNodeExecute();
    // Shows a folder (its directory), a note or its rendering through the note template; returns what
    // was shown ("" for nothing).
    std::string OpenNodeWindow(NodeId node, bool newWindow);
    // The note rendered through the note template into the temporary page; "" on failure.
    std::string MakeNoteForViewUsingTemplate(const std::string& file);
    // A folder's notes as one report in the temporary page, with the progress window; opened when
    // open is set. Returns the page ("" when cancelled or failed). Takes its texts by value: the
    // tree may be reloaded while the progress window lets the user work.
    std::string MakeReport(std::string name, std::string path, bool open);
    // "Open source URL".
    void actOpenSourceURLExecute();
    // A program page (file or folder) in the browser; nothing when the path does not exist.
    bool OpenURL(const std::string& path, bool newWindow);
    void actHelpIndexExecute();
    void actOpenNIndexExecute();
    void actOpenRIndexExecute();

    // "Edit..." on a note: the note dialog for an existing note. True when the note was saved.
    bool actShowPropsExecute();

    // "Send": the compose window with the note (or the folder's report) attached.
    bool actSendExecute();

    // The word processor ("Open With ..."), looked up once.
    const WordProcessor& FindWordProcessor();
    bool actOpenWithMSWordExecute();

    // --- capture, search and tools

    // A "Save" item by its tag (10, 20, 30, 50, 60).
    bool actAddSelectionExecute(int tag);
    // A capture through the note dialog; true when a note was saved.
    bool AddNote(int mode, const std::string& html, const std::string& charset, const std::string& refTitle,
                 const std::string& baseURL, const std::string& folder);
    bool UpdateNode(const std::string& file, const std::string& title, double dateTime, const std::string& comments,
                    const std::string& baseURL, const std::string& refTitle);

    // "Search...": the dialog, then Search. Returns the results folder ("" for none).
    std::string actSearchExecute();
    // Searches and copies the hits into a new "Search results for '...'" folder, which becomes
    // DefFolder; "" when nothing was found or the search was cancelled.
    std::string Search(const SearchRequest& request);

    bool actRepWizardExecute();
    bool actShowPrefsExecute();
    // "Visible Save Dialog" with its new check state.
    void actShowConfirmDlgExecute(bool checked);
    void actMovieExecute(int movie);
    void actWebPageExecute();
    void actEmailExecute();
    void actAboutExecute();

    // "Import Favorites..." from one source; the new folder becomes DefFolder and is shown.
    std::string actImportFavoritesExecute(const ImportExport::FavoritesSource& source);

private:
    // Shows a page or file: the browser when the host has one, else the shell.
    void Show(const std::string& target, bool newWindow);
    std::string NoteFileOf(NodeId note) const;
    // The focused node's record, or nullptr.
    const TMyNode* FocusedRecord() const;
    std::unique_ptr<Progress> StartProgress(const std::string& caption, const std::string& text);

    TNotesTree& m_tree;
    Outside m_outside;
    GtkWindow* m_owner = nullptr;
    std::optional<WordProcessor> m_wordProcessor;
};

// The part of the help page that stands for a help movie (1 to 3): there are no movies here.
std::string MovieHelpPage(int movie);

} // namespace NotesTree
