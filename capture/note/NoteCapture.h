#pragma once

#include "capture/note/NoteRequest.h"
#include "core/RepMakerOptions.h"
#include "platform/htmldoc/HtmlDocument.h"

// What every door of a capture does around the note dialog: hand it the page's facts and the
// user's settings, and afterwards store what it reports.
namespace NoteCapture {

// The page's address, title and charset, and the selection's HTML (empty without one).
void FillFromDocument(NoteRequest& request, HtmlDocument& document);

// The settings a capture hands to the dialog, in the order the dialog object takes them.
void FillFromSettings(NoteRequest& request, const TOptions& options);

// After Show: on success the note's info block is rewritten and the previous-note values and the
// default folder are stored; in every case the auto-append mode is. Saves the settings.
// addRecentFolder: the tree and the command line add the note's folder to the recent folders.
// False when the info block of a saved note could not be written.
bool StoreResults(const NoteRequest& request, TOptions& options, bool addRecentFolder);

} // namespace NoteCapture
