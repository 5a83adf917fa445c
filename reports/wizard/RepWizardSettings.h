#pragma once

#include <string>
#include <vector>

// What the report wizard remembers between runs, under the settings key's subkey "Reports", and the
// two product values it reads. Holds no widget, so it is tested without a display.
class TRepWizardSettings {
public:
    static constexpr const char* RegistryKey = "Software\\Quorvik\\Vellumry\\Reports";

    // Reads every value; one that is missing is written with its default at once, so the key is
    // complete after the first use. A value of another type, or an item index out of range, keeps
    // the default (and is written over by Save).
    void Load();
    // Writes every value back.
    void Save() const;

    bool OpenReport = true;      // "RepOpenReport"
    bool CreateShortCut = false; // "RepCreateShortCut": copy the report to the desktop
    bool RemoveHTML = true;
    bool AddImages = false;
    bool LimitNote = true;
    bool LimitComments = true;
    bool GenerateToc = true;
    bool GenerateRefList = true;
    int NoteWordsLimit = 1;   // item index in WordLimits() (1 is 25)
    int CommentWordLimit = 1; // item index in WordLimits()
    int TocPos = 0;           // item index in Positions()
    int RefListPos = 1;       // item index in Positions()
    int PostOpenMode = 0;     // kept only
    std::string DefAuthor;
    std::string DefAuthorURL = "mailto:";
    std::string DefOrganization;
    std::string DefTemplate = "Simple";
    std::vector<std::string> MRUTitles; // newest first
    std::vector<std::string> MRUKeywords;
    std::vector<std::string> MRUComments;
    std::string DefKeywords;
    std::string DefComments;

    // From the product key: the program folder and the store folder, both ending in "/".
    std::string AppPath;
    std::string FolderToStore;
};
