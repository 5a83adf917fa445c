/*
 * Shared scaffolding for the notes-tree tests. Before each test it builds a throwaway store under
 * the test directory, deletes the registry keys that hold the settings and the recent-folder list,
 * and points a default TOptions at the store. Helpers write notes whose info block comes from
 * NoteBytes, create folders, and read back child names, stored settings or the recent list. Tests
 * arrange a store on disk this way and then drive m_tree. SetUp turns debug mode on and TearDown
 * turns it off.
 */
#pragma once

#include "TestEnvironment.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "platform/Registry.h"
#include "tree/NotesTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace TreeTest {

namespace fs = std::filesystem;

// A note file with its info block (date 12/31/03 in the C locale's format).
inline std::string NoteBytes(const std::string& url, const std::string& comments, const std::string& page)
{
    // The info block sits between the warning line and the begin and end markers, with CRLF line
    // ends, and the page body follows it; hint tests rely on the fixed DATE and TIME fields, e.g.
    // "Created on 12/31/03 14:05:33".
    return std::string(ReportUtils::NoteInfoWarning) + "\r\n" + std::string(ReportUtils::NoteInfoBegin) +
           "\r\n<NOTE><ORIGINAL_TITLE>t</ORIGINAL_TITLE><ORIGINAL_URL>" + url +
           "</ORIGINAL_URL><TITLE>t</TITLE><DATE>12/31/03</DATE><TIME>14:05:33</TIME><COMMENTS>" + comments +
           "</COMMENTS></NOTE>\r\n" + std::string(ReportUtils::NoteInfoEnd) + "\r\n" + page;
}

// A fresh store per test and a tree over it; the settings start at their defaults.
class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = TestEnvironment::TestDir() / "t";
        // Removing the whole tree first keeps leftovers of an earlier test or run from showing up
        // as folders or notes.
        fs::remove_all(m_root);
        // The trailing slash is kept because the helpers build file paths by plain concatenation,
        // e.g. m_store + "A/n.html".
        m_store = (m_root / "Store").string() + "/";
        fs::create_directories(m_store);
        TRegistry reg;
        // With both keys deleted, Stored() and LoadRecentFolders start from no saved settings and
        // no recent list.
        reg.DeleteKey(TOptions::RegistryKey);
        reg.DeleteKey(std::string(ReportUtils::RecentFoldersKey));
        m_options.FolderToStore = m_store;
        m_options.AppPath = (m_root / "app").string() + "/";
        m_options.DefFolder.clear();
        m_options.PrevFolder.clear();
        DebugM::SetDebugMode(true);
    }
    void TearDown() override { DebugM::SetDebugMode(false); }

    void Note(const std::string& relative, const std::string& page = "<p>x</p>", const std::string& url = "http://u/",
              const std::string& comments = "")
    {
        TestEnvironment::WriteFile(m_store + relative, NoteBytes(url, comments, page));
    }
    void Folder(const std::string& relative) { fs::create_directories(m_store + relative); }
    bool Exists(const std::string& relative) const { return fs::exists(m_store + relative); }

    // The names of a node's children, in tree order.
    std::vector<std::string> Names(NotesTree::NodeId node) const
    {
        std::vector<std::string> names;
        for (const auto child : m_tree.Children(node))
            names.push_back(m_tree.Record(child)->Name);
        return names;
    }
    // Settings as another process would read them.
    static TOptions Stored()
    {
        // Load reads the registry afresh, so the result shows what was saved rather than the
        // fixture's in-memory m_options.
        TOptions stored;
        stored.Load();
        return stored;
    }
    static void SetRecent(const std::string& lines)
    {
        TRegistry reg;
        reg.OpenKey(std::string(ReportUtils::RecentFoldersKey), true);
        reg.WriteString("Folders", lines);
    }

    fs::path m_root;
    std::string m_store;
    TOptions m_options;
    // m_options is declared above this member, so it is built first, as members initialise in
    // declaration order; tests change m_options and reload the tree to apply new settings.
    NotesTree::TNotesTree m_tree{m_options};
};

} // namespace TreeTest
