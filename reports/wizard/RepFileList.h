#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The files of a report, in report order: full paths, compared without regard to case, each at most
// once. The wizard's list box shows Names(); every change goes through here so the two stay parallel.
class TRepFileList {
public:
    const std::vector<std::string>& Paths() const { return m_paths; }
    std::size_t Count() const { return m_paths.size(); }
    // The file names without extension, as the list shows them.
    std::vector<std::string> Names() const;
    static std::string DisplayName(const std::string& path);

    bool Contains(const std::string& path) const;
    // Appends path unless it is there already; false when it was.
    bool Add(const std::string& path);
    // Appends each path not yet present; how many were added.
    int AddAll(const std::vector<std::string>& paths);
    // The files of folder (not its sub-folders) matching mask ("*.html"), unless present.
    int AddFolder(const std::string& folder, const std::string& mask);
    // Those of dropped paths that are ".htm" or ".html" files not yet in the list (folders and other
    // files are left out), in the order given, each once.
    std::vector<std::string> HtmlFilesToAdd(const std::vector<std::string>& dropped) const;

    bool Remove(std::size_t index);
    // Moves the entry one place; the entry's new index (the old one when it could not move).
    std::size_t MoveUp(std::size_t index);
    std::size_t MoveDown(std::size_t index);
    // A dragged entry dropped on another entry takes that entry's place; dropping it on itself or
    // outside the entries changes nothing. True when the order changed.
    bool MoveTo(std::size_t from, std::size_t to);

    // Sorts by a style of RepWizardTexts::SortStyles(): 0 leaves the order; 1 to 4 ascending by
    // display name (byte order), size, day of the last write, full last-write time; 5 to 8 the same
    // descending. Equal entries keep their order.
    void Resort(int style);

private:
    std::vector<std::string> m_paths;
};
