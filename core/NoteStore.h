#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The store's layout, in one place: a folder path ends in "/", a note is its folder's path, its name
// and ".html", a note's pictures lie in its companion folder (the note's name and ".files"), and a
// path made from outside input is checked to stay inside the folder it is meant for.
class NoteStore {
public:
    // root is the store folder (setting FolderToStore), with or without its trailing "/".
    explicit NoteStore(std::string root);

    // The store folder, ending in "/".
    const std::string& Root() const { return m_root; }
    // Root + folder (store-relative, "Work/Drafts") + "/".
    std::string FolderPath(const std::string& folder) const;
    // The note file of title in folder (store-relative).
    std::string NotePath(const std::string& folder, const std::string& title) const;
    // True when folder is a store-relative path (not empty, not absolute, without "." or ".." parts)
    // that stays inside the store.
    bool ContainsFolder(const std::string& folder) const;

    static constexpr std::string_view NoteExtension = ".html";
    static constexpr std::string_view CompanionExtension = ".files";

    // The parts of a store-relative path between its "/" (empty parts kept): "Work/Drafts" gives
    // "Work", "Drafts".
    static std::vector<std::string> PathParts(const std::string& relative);

    // The text with a "/" at its end, added when missing; an empty text stays empty.
    static std::string WithTrailingSlash(std::string dir);
    // folderPath (ends in "/") + name + ".html".
    static std::string NoteFile(const std::string& folderPath, const std::string& name);
    // The companion folder's own name: "Trip" gives "Trip.files".
    static std::string CompanionName(const std::string& name);
    // A name as it stands in an address written into a note: "%", "#" and "?" (which would end or
    // change the path) and control characters percent-encoded, everything else as it is ("C# tips"
    // gives "C%23 tips").
    static std::string EncodeReference(std::string_view name);
    // The reference a note's HTML holds for a file of its companion folder: "C# tips" and "a.gif"
    // give "C%23 tips.files/a.gif".
    static std::string CompanionReference(const std::string& name, const std::string& fileName);
    // The companion folder's name as notes refer to it: encoded, and plain as notes written before
    // did (one entry when both are the same). Readers accept both.
    static std::vector<std::string> CompanionReferenceNames(const std::string& name);
    // The companion folder beside a note file: ".../Trip.html" gives ".../Trip.files".
    static std::filesystem::path CompanionFolder(const std::filesystem::path& notePath);
    // A folder name that names a note's companion folder (seven or more characters ending in
    // ".files", in any case), never shown as a folder of notes.
    static bool IsCompanionFolderName(std::string_view name);

    // The note name made from a title (outside input): MakeValidFileName, then leading dots
    // replaced (a name beginning with "." would be a hidden note), then cut at a UTF-8 character
    // border so that the file name with ".html" and a free-name suffix "-N" fits 255 bytes.
    static std::string NoteName(const std::string& title);
    // The longest name NoteName gives, in bytes.
    static constexpr std::size_t MaxNoteNameBytes = 255 - NoteExtension.size() - std::string_view("-1000000").size();

    enum class Containment {
        Below,     // path must lie below folder
        BelowOrAt, // path may also be folder itself
    };
    // True when path, with its links, "." and ".." resolved, lies inside folder (whose links are
    // resolved too). A path that cannot be resolved (a name too long for the file system) does not.
    static bool StaysInside(const std::filesystem::path& path, const std::filesystem::path& folder,
                            Containment containment = Containment::Below);
    // StaysInside(folder / name, folder) for a name made for an entry of folder, at the cost of one
    // look at the entry when the name is one plain component: only a link there is resolved in full.
    static bool NameStaysInside(const std::filesystem::path& folder, const std::string& name);

private:
    std::string m_root;
};
