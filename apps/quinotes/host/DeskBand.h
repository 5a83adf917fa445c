#pragma once

#include "apps/quinotes/host/Json.h"

#include <string>

class Bridge;
class TOptions;

// The toolbar button of the extension: the quick capture menu, the default folder's report on a
// click and the hint naming the default folder. The window of the original band is the browser's
// button; what remains is its logic, driven by the button's requests.
class TDeskBand {
public:
    explicit TDeskBand(Bridge& bridge);

    // {"type": "band", "action": ..., "page": ...}: "state", "click" (= "show"), "empty",
    // "selection", "clipboard", "images", "page", "confirm", "folders".
    JsonValue Handle(const JsonValue& request);

    // The button's tooltip: the default folder and what the clicks do.
    std::string UpdateHint();
    // The menu's state: the hint, whether "Visible Save Dialog" is checked and whether the page
    // items are shown.
    JsonValue popFoldersPopup();

    // A capture item by its tag: 10 "Empty", 20 "Selection", 30 "All Images", 40 "Entire Page".
    bool miSelectionClick(int tag);
    // "Clipboard": the clipboard's content, as if dropped.
    bool miClipboardClick();
    void ConfirmClick();
    bool AddNewFolder(bool newFolder);
    // The default folder's report in a new tab; the report's path, "" when none was made.
    std::string MakeReport();

    bool AddNote(int showMode, bool editOnAppend, bool selectAllAfterSave, const std::string& charset,
                 const std::string& title, const std::string& baseURL, const std::string& html, bool forceConfirm,
                 bool isHTML, const std::string& pageStyles = {});

    // The folder name the band suggests for a page title.
    static std::string FolderSuggestion(const std::string& title);

private:
    bool CheckFolders();
    std::string PageTitle();

    Bridge& m_bridge;
};
