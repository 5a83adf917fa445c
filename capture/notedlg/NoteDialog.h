#pragma once

#include "capture/note/NoteRequest.h"

// The note dialog behind the dialog object's Show: the folder question alone when the user has
// switched the dialog off, the whole dialog otherwise, and the save. Success and the results land in
// the request.
void ShowNoteDialog(NoteRequest& request);
