#pragma once

#include "platform/htmldoc/HtmlDocument.h"

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

// Writes a captured page as a note: content from the document's body, links made absolute, pictures
// and style sheets stored in the companion folder and relinked, the page written atomically in its
// charset.
// The info block is put in front of it afterwards by the caller.

// The wait window's side of a save; the default does nothing and is never cancelled.
class ResourcePrefetch;

class NoteSaveProgress {
public:
    virtual ~NoteSaveProgress() = default;
    virtual void Start(int steps) { (void)steps; }
    virtual void Step() {}
    virtual void Status(const std::string& text) { (void)text; }
    virtual bool Cancelled() { return false; }
};

struct NoteSaveRequest {
    // Which file the note goes to.
    enum class Target {
        OwnFile,      // an existing note saved under its unchanged title
        PreviousNote, // a capture appended to the previously saved note
        FreeName,     // a new note: the title made valid, then the first free name
    };

    std::string folderToStore; // ends in "/"
    std::string folder;        // store-relative
    std::string title;
    std::string baseUrl;
    std::string charset;
    Target target = Target::FreeName;
    bool saveImages = true;
    // Dialog mode: questions are asked and a failing overwrite may be retried.
    bool interactive = false;
    GtkWindow* owner = nullptr;
    // Images from a file: address are copied only when the captured page is a local file itself.
    bool pageIsLocal = false;
    // What relative addresses of the content resolve against; empty: the document's address, else
    // baseUrl.
    std::string resolveBase;
    // The page's style sheets (its head's <link rel=stylesheet> and <style> elements), stored in the
    // companion folder with what they import and name, and put into the note's head.
    std::string pageStyles;
    bool keepStyles = false;
    // The style elements the note has already (the previous note a capture is appended to), read
    // against ownBase, its folder's file: address. They are the note's own: they stay first in its head
    // as they are, whatever keepStyles says.
    std::string ownStyles;
    std::string ownBase;
    // The note's info block, written with the page in its one write (which then waits for the disk)
    // instead of by a rewrite after it.
    struct Info {
        std::string originalTitle;
        std::string originalUrl;
        std::string comments;
    };
    std::optional<Info> info;
    // The content was written without scripts by the parser (the resource rewrite adds none).
    bool scriptFree = false;
    // Answers fetched for the page while it was being parsed (see ResourcePrefetch); may be null.
    ResourcePrefetch* prefetch = nullptr;
};

struct NoteSaveResult {
    bool success = false;
    std::string title; // the name the note was saved under
    std::string path;  // the note file
    bool wasAdded = false;
    bool infoWritten = false; // the info block went in with the page
    // Some step failed; the user is told after the save.
    bool errors = false;
    // Why the note was not saved, when it was not ("" when the user cancelled).
    std::string error;
};

class TNoteSaver {
public:
    explicit TNoteSaver(NoteSaveProgress& progress);

    NoteSaveResult Save(HtmlDocument& document, const NoteSaveRequest& request);
    // The same for a body already read from its document (location: the document's address), so that
    // the document can be gone while a large body is saved.
    NoteSaveResult Save(std::string content, const std::string& location, const NoteSaveRequest& request);

    // The images of a saved content are fetched by this many workers at once.
    int WorkerCount = 8;

private:
    bool WritePage(const NoteSaveRequest& request, const std::string& path, const std::string& page, bool complete,
                   std::string& error);

    NoteSaveProgress& m_progress;
    bool m_errors = false;
};
