#pragma once

#include "capture/note/NoteComposer.h"
#include "capture/note/NoteRequest.h"
#include "capture/note/NoteSaver.h"

#include <functional>
#include <memory>
#include <string>

// What a request to show one of the dialog's views does.
struct NoteViewSwitch {
    enum class Body {
        Keep,    // the note's body as last taken
        Capture, // the first composition's content, for a new append decision
        Editor,  // what the editor shows now, so edits made in it are kept
    };
    bool Compose = true; // false when the view asked for is shown already
    bool First = false;  // the first composition: the title proposal and the edit mode follow it
    int Target = 1;      // 1 HTML, 2 Plain text, 3 Images only
    Body Take = Body::Keep;
};

// One run of the note dialog without its window: the request handed in, the append decision, the
// page shown for each view, the title proposal and the save, and the results written back into the
// request. The window (or the silent path) drives it and shows what it says.
class NoteSession {
public:
    explicit NoteSession(NoteRequest& request);

    NoteRequest& Request() { return m_request; }

    const std::string& BaseURL() const { return m_request.BaseURL; }
    const std::string& Folder() const { return m_request.Folder; }
    const std::string& Title() const { return m_request.Title; }
    std::string FolderToStore() const; // ends in "/"
    std::string CharSet() const;       // "unicode" when empty

    // The auto-append rules for the current mode: decides the appending state and loads the
    // previous body. Returns the title and folder the boxes show.
    void UpdateNoteOptions();
    bool Appending() const { return m_appending; }
    const std::string& PreviousBody() const { return m_previousBody; }
    // What the title and folder boxes show after the rules ran.
    std::string ShownTitle() const;
    std::string ShownFolder() const;

    // Showing requestedView (0: the first composition) while currentView (-1: none yet) shows the
    // body composed under the append decision composedAppending.
    NoteViewSwitch SwitchView(int currentView, int requestedView, bool composedAppending) const;

    // The save writes the note's info block (original title, address, comments) with the note.
    void WriteInfoBlock(bool on) { m_writeInfo = on; }
    // The body handed to the next Save was written without scripts by the parser.
    void BodyScriptFree(bool on) { m_scriptFree = on; }
    // Answers fetched for the page already, taken by the next Save instead of fetching them again.
    void UsePrefetch(ResourcePrefetch* prefetch) { m_prefetch = prefetch; }
    // The page's style elements, kept with the note when keep is set. An existing note starts with
    // the style sheets of its own head.
    void SetPageStyles(std::string styles, bool keep)
    {
        m_pageStyles = std::move(styles);
        m_keepStyles = keep;
    }

    // What the shown content's relative addresses resolve against: a capture's page, or an existing
    // note's folder.
    std::string ResolveBase() const;

    // The content of the first composition and the page that shows it.
    std::string FirstContent() const;
    std::string ShownPage(const std::string& content) const;

    // After the first composition of a new capture: the proposal from the rendered body's text when
    // the title is blank. Returns the title to show.
    std::string ProposeTitle(const std::string& renderedInnerText);

    // Saves what document shows. title and folder are the boxes' texts; titleUnchanged tells whether
    // an existing note kept the title and folder it was loaded with.
    NoteSaveResult Save(HtmlDocument& document, const std::string& title, const std::string& comments, bool interactive,
                        bool titleUnchanged, NoteSaveProgress& progress, GtkWindow* owner = nullptr);
    // The same for a body already read from its document (location: the document's address).
    NoteSaveResult Save(std::string body, const std::string& location, const std::string& title,
                        const std::string& comments, bool interactive, bool titleUnchanged, NoteSaveProgress& progress,
                        GtkWindow* owner = nullptr);

private:
    NoteSaveResult SaveWith(const std::function<NoteSaveResult(TNoteSaver&, const NoteSaveRequest&)>& save,
                            const std::string& title, const std::string& comments, bool interactive,
                            bool titleUnchanged, NoteSaveProgress& progress, GtkWindow* owner);

    NoteRequest& m_request;
    bool m_appending = false;
    std::string m_previousBody;
    std::string m_previousStyles; // the previous note's head styles, read against its folder
    std::string m_pageStyles;
    bool m_keepStyles = false;
    bool m_writeInfo = false;
    bool m_scriptFree = false;
    ResourcePrefetch* m_prefetch = nullptr;
};

// The silent save of a capture: no window, the page composed and read offline, saved at once.
// Success and the results land in the request as after the dialog; *error says why it failed. An append
// holds the lock of the previous note's folder (FolderLock) from reading that note to writing it.
// pageStyles: the page's style elements, kept with the note when keepStyles is set; prefetch: answers
// fetched for the page while it was parsed, taken instead of fetching them again (may be null). The request's HTML
// is handed over to the note (empty afterwards), so that a large capture is not held twice.
bool SaveNoteSilently(NoteRequest& request, std::string* error = nullptr, const std::string& pageStyles = {},
                      bool keepStyles = false, ResourcePrefetch* prefetch = nullptr);
