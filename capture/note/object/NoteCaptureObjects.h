#pragma once

#include "automation/ZelnotesLib_TLB.h"
#include "automation/ZelnotesValues.h"
#include "capture/note/NoteCapture.h"

// The capture's side of the automation objects: the ZelnoteAdd door, which runs the note dialog
// through its object, and the dialog object's conversion of its properties. Apart from the note
// target, so that the capture logic and the add command carry no COM.
namespace NoteCapture {

// Hands the request to a dialog object, and reads back what its Show reports.
void HandTo(IZelnoteAddDlg& dialog, const NoteRequest& request);
void TakeFrom(IZelnoteAddDlg& dialog, NoteRequest& request);

// The dialog object's side: its properties as the request its Show runs, and what the dialog
// reported written back into them. Texts the dialog left as they were keep their UTF-16 form.
NoteRequest RequestFrom(const ZelnoteAddDlgValues& values);
void ReportBack(const NoteRequest& request, ZelnoteAddDlgValues& values);

// ZelnoteAdd.Capture: the page's facts and the settings go to a note dialog made through COM; after
// a successful Show the selection is marked when the settings ask for it and the results are stored.
void Capture(HtmlDocument* document);

} // namespace NoteCapture
