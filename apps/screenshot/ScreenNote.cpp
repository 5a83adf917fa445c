#include "apps/screenshot/Screens.h"
#include "capture/notedlg/FrmAddNote.h"
#include "platform/Utf.h"

#include <cstdlib>

namespace {
// A capture from an article about birds, as the note dialog receives it.
ZelnoteAddDlgValues BirdsCapture(const Screens::Sample& sample)
{
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    ZelnoteAddDlgValues values;
    values.FolderToStore = Utf::ToUtf16(sample.folderToStore);
    values.Folder = u"Travel";
    values.BaseURL = u"https://birds.example.org/articles/swallows.html";
    values.RefTitle = u"Swallows - the travellers of summer";
    values.CharSet = u"utf-8";
    values.ConfirmAddNote = true;
    values.SaveImages = false;
    values.Comments = u"For the spring trip notes";
    values.HTML = u"<h2>The travellers of summer</h2>"
                  u"<p>Barn swallows return to the <b>same nest</b> every spring, often after a journey of more "
                  u"than ten thousand kilometres from southern Africa.</p><ul><li>Arrival: April</li>"
                  u"<li>First brood: May</li><li>Departure: September</li></ul>"
                  u"<p><i>Ringing records show birds over eleven years old.</i></p>";
    return values;
}

std::unique_ptr<Gtk::Window> Show(ZelnoteAddDlgValues values)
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
                                             auto values = BirdsCapture(sample);
                                             values.AutoEditOnAppend = true;
                                             values.MarkColor = 0x000000C0;
                                             return Show(values);
                                         });
