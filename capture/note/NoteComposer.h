#pragma once

#include "platform/htmldoc/HtmlDocument.h"

#include <string>
#include <vector>

// What the note dialog decides and builds without a window: whether a capture extends the previous
// note, the page shown for each view, and the proposed title.
namespace NoteComposer {

// The four ways a new capture relates to the previously saved note.
enum AutoAppendMode { DoNotAppend = 0, AppendPerServer = 1, AppendPerPage = 2, AppendAlways = 3 };

// The menu captions of the four modes, by code.
const char* AutoAppendCaption(int mode);

struct PreviousNote {
    std::string folderToStore; // ends in "/"
    std::string folder;        // store-relative
    std::string title;
    std::string baseUrl;
};

// The rule alone: whether mode asks to append a capture from baseUrl to the previous note.
bool ModeAppends(int mode, const std::string& prevBaseUrl, const std::string& baseUrl);

// The body of the previous note prepared for appending: what lies between the first "<BODY>" and
// the first "</BODY>" after it, followed by "<BR>". Empty when the file is missing or empty
// (missing also clears prev.title and prev.folder, as the next capture must not try again).
// headStyles (when given) receives the style elements of the note's head, read against its folder.
std::string PreviousBody(PreviousNote& prev, std::string* headStyles = nullptr);

// The file: address of the previous note's folder, which its relative addresses resolve against.
std::string PreviousFolderUrl(const PreviousNote& prev);

// The previous body with its companion-folder references (pictures, posters, backgrounds, CSS url())
// made absolute, so that its files still load while the page is shown from another base address, and
// the saver finds them as the note's own.
std::string WithAbsolutePreviousImages(const std::string& body, const PreviousNote& prev);

// The page handed to the browser for a view: title, content-type META, BASE TARGET, the base
// element (baseHref empty: none) and the content.
std::string ShownPage(const std::string& title, const std::string& charset, const std::string& baseHref,
                      const std::string& content);

// "Plain text" view content from the rendered body's innerText.
std::string PlainTextView(const std::string& innerText);

// "Images only" view content: each distinct image (by src) once, in a table.
std::string ImagesOnlyView(const std::vector<HtmlLinkedElement>& images);

// The title proposed for a new capture from the rendered body's innerText; "New note" when nothing
// usable is left.
std::string ProposeTitle(const std::string& innerText);

} // namespace NoteComposer
