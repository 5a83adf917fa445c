#include "FrmAddNote.h"
#include "Screens.h"
#include "Utf.h"

#include <cstdlib>

// A capture from an article about birds, shown in the note dialog before it is saved.
static const ScreenRegistration note("note", "note dialog (TfrmAddNote) with a captured selection",
                                     [](const Screens::Sample& sample) -> std::unique_ptr<Gtk::Window> {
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
                                         values.HTML =
                                             u"<h2>The travellers of summer</h2>"
                                             u"<p>Barn swallows return to the <b>same nest</b> every spring, often "
                                             u"after a journey of more than ten thousand kilometres from southern "
                                             u"Africa.</p><ul><li>Arrival: April</li><li>First brood: May</li>"
                                             u"<li>Departure: September</li></ul>"
                                             u"<p><i>Ringing records show birds over eleven years old.</i></p>";
                                         TfrmAddNote form(values);
                                         form.Execute();
                                         return nullptr;
                                     });
