/*
 * Registers two note-dialog screens over one made-up capture. BirdsCapture fills a NoteRequest
 * with an article's HTML, address, charset and comments, aimed at the sample store. Show runs the
 * dialog on that request. The "note-edit" screen starts from the same capture and changes only the
 * auto-edit flag and the mark colour. Both return nullptr, the Screens::Entry signal for a modal
 * window that has closed by the time the opener returns.
 */
#include "apps/screenshot/Screens.h"
#include "capture/notedlg/FrmAddNote.h"

#include <cstdlib>

namespace {
// A capture from an article about birds, as the note dialog receives it.
NoteRequest BirdsCapture(const Screens::Sample& sample)
{
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    NoteRequest values;
    values.FolderToStore = sample.folderToStore;
    values.Folder = "Travel";
    values.BaseURL = "https://birds.example.org/articles/swallows.html";
    values.RefTitle = "Swallows - the travellers of summer";
    values.CharSet = "utf-8";
    values.ConfirmAddNote = true;
    values.SaveImages = false;
    values.Comments = "For the spring trip notes";
    values.HTML = "<h2>The travellers of summer</h2>"
                  "<p>Barn swallows return to the <b>same nest</b> every spring, often after a journey of more "
                  "than ten thousand kilometres from southern Africa.</p><ul><li>Arrival: April</li>"
                  "<li>First brood: May</li><li>Departure: September</li></ul>"
                  "<p><i>Ringing records show birds over eleven years old.</i></p>";
    return values;
}

// The form lives on this stack frame, so it must have finished executing before Show returns.
// Nothing is handed back to keep alive.
std::unique_ptr<Gtk::Window> Show(NoteRequest values)
{
    TfrmAddNote form(values);
    form.Execute();
    return nullptr;
}
} // namespace

static const ScreenRegistration note("note", "note dialog (TfrmAddNote) with a captured selection",
                                     [](const Screens::Sample& sample) { return Show(BirdsCapture(sample)); });

static const ScreenRegistration noteEdit("note-edit",
                                         "note dialog (TfrmAddNote) in edit mode, with its formatting bars",
                                         [](const Screens::Sample& sample) {
                                             // Only AutoEditOnAppend and MarkColor differ from the
                                             // plain "note" screen. Everything else comes from the
                                             // shared capture.
                                             auto values = BirdsCapture(sample);
                                             values.AutoEditOnAppend = true;
                                             values.MarkColor = 0x000000C0;
                                             return Show(values);
                                         });
