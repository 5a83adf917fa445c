#pragma once

#include "capture/note/NoteSaver.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlTagRewriter {
class Tag;
}

// The addresses of a saved page: links made absolute (a fragment of the page itself stays a
// fragment), other resources made absolute, and, when images are saved, pictures (img, lazy and
// responsive ones, posters, object and embed pictures, backgrounds, CSS url()) and the page's style
// sheets with what they import and name stored in the companion folder and referred to there. The
// files the note has there already are its own: referred to by their names, never fetched again nor
// overwritten; a file of the page that the folder holds already, byte for byte, is not stored twice.
class NoteResources {
public:
    NoteResources(const NoteSaveRequest& request, std::string folderPath, std::string title, NoteSaveProgress& progress,
                  int workerCount);

    // Rewrites the body and the head's style elements (styles may be empty) in place. ownStyles are the
    // style elements the note has already (an appended capture's previous note), read against ownBase:
    // they keep their addresses and come first in styles, and an element of the page that the note
    // has already is not listed again.
    void Run(std::string& content, std::string& styles, const std::string& ownStyles = {},
             const std::string& ownBase = {});
    bool Errors() const { return m_errors; }

    // Levels of style sheets importing style sheets below the page, and addresses stored per page, at
    // most.
    static constexpr int MaxImportDepth = 8;
    static constexpr std::size_t MaxEntries = 5000;

    // An address a save fetches, and whether it is a style sheet's.
    struct Named {
        std::string url;
        bool sheet = false;
    };
    // What a save of html with request's settings fetches first, found by the save's own first pass:
    // the pictures its tags and style elements name, and its style sheets (not yet what these import).
    // The page's own markup may be given, before it is parsed.
    static std::vector<Named> FirstFetched(const NoteSaveRequest& request, std::string_view html);
    // What the save fetches next for the style sheet css fetched from sheetUrl: the sheets it imports and
    // the files it names.
    static std::vector<Named> NamedBySheet(const NoteSaveRequest& request, const std::string& css,
                                           const std::string& sheetUrl);

    // The srcset candidate a page at most maxWidth pixels wide shows: the widest up to that width
    // (or the highest density up to 2x), else the smallest. Empty when the list holds none.
    static std::string BestCandidate(const std::string& srcset, int maxWidth);

private:
    enum class Kind { Picture, Stylesheet };
    struct Entry {
        Kind kind = Kind::Picture;
        std::string url;
        std::string name; // in the companion folder; "" when it keeps its address
        std::filesystem::path file;
        bool fetch = false;
        bool stored = false;
        bool scanned = false;
        int depth = 0;   // 0: named by the page; one more for each style sheet in between
        std::string css; // a style sheet's text until it is written
        // Files of the companion folder that the name would have clashed with: when one holds the same
        // bytes, the entry takes its name instead of storing a copy.
        std::vector<std::string> same;
    };
    enum class Mode { Collect, Apply };

    std::string Walk(std::string_view html, Mode mode, bool head);
    // The addresses registered.
    std::vector<Named> Addresses() const;
    void VisitTag(HtmlTagRewriter::Tag& tag, Mode mode, bool head);
    std::string VisitCss(const std::string& css, const std::string& base, Mode mode, bool inCompanion);
    // The value an attribute holding a picture's address gets (collecting: the address is noted).
    std::optional<std::string> Picture(const std::string& written, Mode mode);
    std::optional<std::string> Stylesheet(const std::string& written, const std::string& base, Mode mode,
                                          bool inCompanion);
    std::optional<std::string> Link(const std::string& written) const;
    std::optional<std::string> Absolute(const std::string& written) const;
    // Where a stored address is referred to from: the note, or a style sheet in the companion folder.
    std::string Reference(const std::string& url, bool inCompanion) const;
    // The name of a file of the note's own companion folder that url is the file: address of.
    std::optional<std::string> OwnName(const std::string& url) const;
    // The value for an address of the note's own (an own file, or anything of its own style elements).
    std::optional<std::string> KeptAsOwn(const std::string& url, Mode mode, bool inCompanion);
    // Takes the name of an earlier file with the same content as the entry's, if there is one: text is
    // a style sheet's text before it is written; null compares the entry's file, stored already.
    bool TakeSameFile(Entry& entry, const std::string* text);

    Entry* Register(const std::string& url, Kind kind);
    void Fetch();
    // The entries to be fetched now (those of file: addresses left out when remoteOnly), marked taken.
    std::vector<Entry*> Due(bool remoteOnly = false);
    // Stores the entry from the answer the request's prefetch has for it, or gives it up as a failed
    // fetch; false when the prefetch has no answer for it.
    bool TakePrefetched(Entry& entry);
    // A fetch that failed: the entry keeps its address.
    void Unfetched(Entry& entry);
    // Takes a style sheet's text and notes what it imports and names, one level deeper.
    void Scan(Entry& sheet, std::string css);
    void MakeCompanion();

    const NoteSaveRequest& m_request;
    std::string m_folderPath;
    std::string m_title;
    NoteSaveProgress& m_progress;
    int m_workerCount;
    std::string m_base;
    std::string m_page; // the page's address without its fragment
    std::filesystem::path m_companion;
    bool m_madeCompanion = false;
    int m_scanDepth = 0; // of the entries that registering notes now
    bool m_errors = false;
    bool m_ownPart = false;               // walking the note's own style elements
    bool m_addressesOnly = false;         // only collecting addresses: no names, no files
    std::vector<std::string> m_collected; // pictures of the body, in document order
    std::map<std::string, Entry> m_entries;
    std::map<std::string, std::string> m_reserved; // name -> address
};
