#pragma once

#include <cstdint>
#include <string>

// One capture as the note dialog and the silent save take it, in UTF-8: what the caller hands in
// and, after the dialog, what it reports back. Fields are named after the dialog object's
// properties; the object converts its UTF-16 properties to this once around Show.
struct NoteRequest {
    bool Success = false;
    bool PasteFromClipboard = false;
    std::string BaseURL;
    std::string Title;
    std::string CharSet;
    std::int32_t ShowMode = 0; // 0 HTML, 1 plain text, 2 images only
    std::string HTML;
    // HTML is a body as the page parser writes it, without scripts: the silent save takes it as it is
    // instead of reading it once more.
    bool HTMLParsed = false;
    // The save wrote the note's info block with the note: storing the results leaves it as it is.
    bool InfoWritten = false;
    std::string Folder;
    std::string RefTitle;
    std::string Comments;
    bool FolderAdded = false;
    std::int32_t MarkColor = 0;
    std::int32_t MarkBgColor = 0x0000FFFF;
    bool AutoEditOnAppend = false;
    bool SaveImages = true;
    std::string FolderToStore;
    bool ConfirmAddNote = false;
    bool NewNote = true;
    std::string PrevFolder;
    std::string PrevTitle;
    std::string PrevBaseURL;
    std::int32_t AutoAppendNoteMode = 0;
    bool WasAdded = false;
    bool ForceConfirmAddNote = false;
    // The page's style sheets, kept with a new note (empty: none). The door decides, by the kind of
    // capture and the setting KeepPageStyles.
    std::string PageStyles;
};
