#pragma once

#include <cstdint>
#include <string>

// What each automation object of ZelnotesLib holds: its properties, at their values when the object
// is created. The object's accessors read and write these. Texts are kept as the caller gave them
// (UTF-16); a Show hands its dialog a UTF-8 request made from them and writes the dialog's answers
// back, each once.

struct ZelnoteAddDlgValues {
    bool Success = false;
    bool PasteFromClipboard = false;
    std::u16string BaseURL;
    std::u16string Title;
    std::u16string CharSet;
    std::int32_t ShowMode = 0; // 0 HTML, 1 plain text, 2 images only
    std::u16string HTML;
    std::u16string Folder;
    std::u16string RefTitle;
    std::u16string Comments;
    bool FolderAdded = false;
    std::int32_t MarkColor = 0;
    std::int32_t MarkBgColor = 0x0000FFFF;
    bool AutoEditOnAppend = false;
    bool SaveImages = true;
    std::u16string FolderToStore;
    bool ConfirmAddNote = false;
    bool NewNote = true;
    std::u16string PrevFolder;
    std::u16string PrevTitle;
    std::u16string PrevBaseURL;
    std::int32_t AutoAppendNoteMode = 0;
    bool WasAdded = false;
    bool ForceConfirmAddNote = false;
    std::u16string PageStyles;
};

struct ZelnotesAddFolderDlgValues {
    bool Success = false;
    std::u16string Title;
    bool NewFolder = true;
    std::u16string FolderToStore;
    bool AddFromCurrent = false;
    std::u16string DefFolder;
    std::u16string Caption = u"Folders";
};

struct ZelnotesReporterValues {
    std::u16string Folder; // store-relative; empty: the store root
    std::u16string Title = u"Untitled";
    bool Success = false;
};

struct ZelnotesPrefsValues {
    bool Success = false;
};
