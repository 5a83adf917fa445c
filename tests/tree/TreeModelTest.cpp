/*
 * Tests the notes-tree model without any widget. Each case arranges notes and folders on disk
 * through the fixture, calls LoadTree, and then drives expansion, sorting, default-folder lookup,
 * selection, hints, clicks, the index page and the recent-folder list. Top-level folders load at
 * once, while a folder's notes are read, and given an info block, only on its first expansion.
 * Settings written by Select or RecentFolderClick must reach the stored options.
 */
#include "TreeFixture.h"

#include "platform/MessageBox.h"

using namespace NotesTree;
using namespace TreeTest;
using TestEnvironment::ReadFile;
using TestEnvironment::WriteFile;

namespace {
// The empty subclass only gives these tests their own suite name.
class TreeModel : public TreeFixture {};

using Strings = std::vector<std::string>;
} // namespace

TEST_F(TreeModel, LoadsTopLevelFoldersOnlyAndReadsNotesWhenAFolderIsFirstExpanded)
{
    // Written raw, without NoteBytes, so the file has no info block until the tree reads it.
    WriteFile(m_store + "Work/plain.html", "<p>no block yet</p>\n");
    Note("Work/Sub/deep.html");
    Note("top.html");
    // This folder holds only a .files companion folder, which the tree does not count as a child.
    Folder("OnlyPictures/Trip.files");
    Folder("Empty");
    Folder(".hidden");

    ASSERT_TRUE(m_tree.LoadTree(false));
    // Folders come in name order; the top-level note and the dot folder are left out.
    EXPECT_EQ(Names(RootNode), (Strings{"Empty", "OnlyPictures", "Work"}));
    // Opening the tree reads no note: a note without a block is not given one yet.
    EXPECT_EQ(ReadFile(m_store + "Work/plain.html"), "<p>no block yet</p>\n");
    // Index 2 is Work in the sorted root list.
    const NodeId work = m_tree.Children(RootNode)[2];
    EXPECT_TRUE(m_tree.Children(work).empty());

    EXPECT_TRUE(m_tree.HasChildren(work));
    EXPECT_FALSE(m_tree.HasChildren(m_tree.Children(RootNode)[0]));
    EXPECT_FALSE(m_tree.HasChildren(m_tree.Children(RootNode)[1])) << "a companion folder is no child";

    m_tree.Expand(work);
    EXPECT_TRUE(m_tree.IsExpanded(work));
    EXPECT_EQ(Names(work), (Strings{"Sub", "plain"}));
    // The first expansion reads the note and writes the info block into it.
    EXPECT_NE(ReadFile(m_store + "Work/plain.html").find("<!--NOTEXMLINFOBEGIN"), std::string::npos);
    // The sub-folder's notes wait for its own expansion.
    EXPECT_TRUE(m_tree.Children(m_tree.Children(work)[0]).empty());
    // Node paths are store-relative and drop the .html extension.
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Children(work)[1]), "Work/plain");

    // Collapsing keeps the children; expanding again reads nothing new.
    m_tree.Collapse(work);
    m_tree.Expand(work);
    EXPECT_EQ(Names(work), (Strings{"Sub", "plain"}));
}

TEST_F(TreeModel, OrdersFoldersFirstThenNotesByTheSortingSettings)
{
    // The page sizes give a size order of b (10), c (500), a (3000), which differs from the name
    // order a, b, c.
    Note("F/b.html", std::string(10, 'x'));
    Note("F/a.html", std::string(3000, 'x'));
    Note("F/c.html", std::string(500, 'x'));
    Folder("F/zeta");
    Folder("F/Alpha");
    // Folders always come before notes. Mode 0 sorts by name and reverses folders and notes when
    // inversed. Mode 1 sorts notes by size, b, c, a ascending and a, c, b inversed, while the
    // folders keep name order. Mode 7 gives name order.
    struct Case {
        int mode;
        bool inversed;
        Strings order;
    } cases[] = {
        {0, false, {"Alpha", "zeta", "a", "b", "c"}}, {0, true, {"zeta", "Alpha", "c", "b", "a"}},
        {1, true, {"Alpha", "zeta", "a", "c", "b"}},  {1, false, {"Alpha", "zeta", "b", "c", "a"}},
        {7, false, {"Alpha", "zeta", "a", "b", "c"}},
    };
    for (const auto& c : cases) {
        m_options.NoteSortingMode = c.mode;
        m_options.InversedSorting = c.inversed;
        // The tree is reloaded for each case so that the next expansion uses the new sorting
        // settings.
        m_tree.LoadTree(false);
        const NodeId f = m_tree.Children(RootNode).at(0);
        m_tree.Expand(f);
        EXPECT_EQ(Names(f), c.order) << "mode " << c.mode << (c.inversed ? " inversed" : "");
    }
}

TEST_F(TreeModel, FindsTheDefaultFolderAlongItsPathAndSelectingAFolderMakesItTheDefault)
{
    Folder("Work/Drafts");
    Folder("Drafts");
    Note("Work/n.html");

    // The default folder is a store-relative path; loading expands each ancestor to reach it, so
    // Work ends up expanded.
    m_options.DefFolder = "Work/Drafts";
    m_tree.LoadTree(false);
    ASSERT_NE(m_tree.Focused(), NoNode);
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "Work/Drafts");
    EXPECT_TRUE(m_tree.IsExpanded(m_tree.FindNode("Work")));

    // With the full path missing, the test expects the top-level folder named like its last part
    // to get focus.
    m_options.DefFolder = "Missing/Drafts";
    m_tree.LoadTree(false);
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "Drafts");

    // The lookup is case-sensitive, so no node gets focus.
    m_options.DefFolder = "work"; // case-sensitive
    m_tree.LoadTree(false);
    EXPECT_EQ(m_tree.Focused(), NoNode);

    m_tree.Select(m_tree.FindNode("Work/Drafts"));
    // Selecting a folder saves it as the default in the stored settings at once.
    EXPECT_EQ(Stored().DefFolder, "Work/Drafts");
    m_tree.Select(m_tree.FindNode("Work/n"));
    EXPECT_EQ(Stored().DefFolder, "Work/Drafts") << "selecting a note leaves the default folder";
}

TEST_F(TreeModel, ShowsHintsImagesAndSwallowsTheClickAfterAMove)
{
    Note("A/n.html", "<p>x</p>", "http://example.org/p", "my words");
    Folder("B");
    m_tree.LoadTree(false);
    const NodeId a = m_tree.FindNode("A");
    const NodeId note = m_tree.FindNode("A/n");

    // The hint joins the name, URL, comments and the creation date and time from the info block,
    // one per line.
    EXPECT_EQ(m_tree.GetHint(note), "n\nURL: http://example.org/p\nComments: my words\nCreated on 12/31/03 14:05:33");
    // Only the first 13 characters, the name and the label of the creation line, are compared for
    // a folder.
    EXPECT_EQ(m_tree.GetHint(m_tree.FindNode("B")).substr(0, 13), "B\nCreated on ");
    EXPECT_EQ(m_tree.GetImageIndex(note), imgNote);
    EXPECT_EQ(m_tree.GetImageIndex(a), imgOpenFolder); // expanded by FindNode
    EXPECT_EQ(m_tree.GetImageIndex(m_tree.FindNode("B")), imgClosedFolder);

    std::vector<NodeId> opened;
    // Recording OpenNode shows which clicks actually open a note.
    m_tree.Cmds().OpenNode = [&](NodeId n) { opened.push_back(n); };
    // A click on a folder toggles its expansion instead of opening it.
    EXPECT_EQ(m_tree.Click(a), TNotesTree::ClickResult::Toggled);
    EXPECT_FALSE(m_tree.IsExpanded(a));
    EXPECT_EQ(m_tree.Click(note), TNotesTree::ClickResult::Opened);
    EXPECT_FALSE(m_tree.MoveNode(note, RootNode)); // refused, but the drag's click is still swallowed
    // The click that ends a drag is swallowed once, whether or not the move went through; the next
    // click opens the note again.
    EXPECT_EQ(m_tree.Click(note), TNotesTree::ClickResult::Swallowed);
    EXPECT_EQ(m_tree.Click(note), TNotesTree::ClickResult::Opened);
    EXPECT_EQ(opened, (std::vector<NodeId>{note, note}));
}

TEST_F(TreeModel, IndexPageListsLoadedNotesEscapedAndGoesToTheUserFolderWhenTheProgramFolderIsMissing)
{
    m_tree.LoadTree(false);
    // With nothing loaded, UpdateIndex writes no file and returns an empty path.
    EXPECT_EQ(m_tree.UpdateIndex(), "") << "an empty store writes no index";

    // The &, <, > and quote in these names test both HTML escaping and URL encoding in the index.
    Note("R&D <x>/a\"b.html");
    Note("Other/unseen.html");
    m_tree.LoadTree(false);
    m_tree.Expand(m_tree.FindNode("R&D <x>"));

    // The test needs XDG_DATA_HOME set; the index goes there because the folder in
    // m_options.AppPath has not been created.
    const std::string dataHome = std::getenv("XDG_DATA_HOME");
    const std::string written = m_tree.UpdateIndex();
    ASSERT_EQ(written, dataHome + "/vellumry/index.html");
    const std::string page = ReadFile(written);
    EXPECT_NE(page.find("<b>R&amp;D &lt;x&gt;</b>"), std::string::npos) << page;
    EXPECT_NE(page.find(">a&quot;b</a>"), std::string::npos) << page;
    // The link target is percent-encoded, e.g. a space becomes %20 and < becomes %3C.
    EXPECT_NE(page.find("R&amp;D%20%3Cx%3E/a%22b.html\">"), std::string::npos) << page;
    EXPECT_EQ(page.find("unseen"), std::string::npos) << "a folder never expanded lists no notes";
    // The page carries a content policy that forbids scripts.
    EXPECT_NE(page.find("script-src 'none'"), std::string::npos);
    for (const char* picture : {"folder.gif", "snote.gif"})
        EXPECT_EQ(ReadFile(dataHome + "/vellumry/" + picture).substr(0, 6), "GIF89a") << picture;

    fs::create_directories(m_options.AppPath);
    // Once the program folder exists, the index is written there instead.
    EXPECT_EQ(m_tree.UpdateIndex(), m_options.AppPath + "index.html");
}

TEST_F(TreeModel, RecentFoldersShowExistingFoldersNewestFirstAndDropVanishedOnes)
{
    Folder("Work/Drafts");
    Folder("Trips");
    m_tree.LoadTree(false);
    // SetUp deleted the registry key, so there is no list to load.
    EXPECT_FALSE(m_tree.LoadRecentFolders()) << "no list in the registry";

    // Lines are CRLF-separated; Gone does not exist and ../Outside leads out of the store, so both
    // are dropped even though Outside is created.
    SetRecent("Trips\r\nGone\r\nWork/Drafts\r\n../Outside");
    fs::create_directories(m_root / "Outside");
    ASSERT_TRUE(m_tree.LoadRecentFolders());
    ASSERT_EQ(m_tree.RecentFolders().size(), 2u);
    // Caption is the last part of the path, and the list comes out in reverse of the stored lines,
    // so Work/Drafts comes before Trips.
    EXPECT_EQ(m_tree.RecentFolders()[0].Caption, "Drafts");
    EXPECT_EQ(m_tree.RecentFolders()[0].Path, "Work/Drafts");
    EXPECT_EQ(m_tree.RecentFolders()[1].Path, "Trips");

    // A click focuses the folder and saves it as the default.
    EXPECT_TRUE(m_tree.RecentFolderClick("Work/Drafts"));
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "Work/Drafts");
    EXPECT_EQ(Stored().DefFolder, "Work/Drafts");

    fs::remove(m_store + "Trips");
    // A folder that has vanished returns false, is removed from the list and leaves the stored
    // default unchanged.
    EXPECT_FALSE(m_tree.RecentFolderClick("Trips"));
    ASSERT_EQ(m_tree.RecentFolders().size(), 1u);
    EXPECT_EQ(Stored().DefFolder, "Work/Drafts");
}
