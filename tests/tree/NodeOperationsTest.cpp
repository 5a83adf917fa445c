/*
 * Checks the tree's node operations on a TNotesTree over a real store. It covers folder
 * suggestions and the add-folder dialog, renaming, moving with companion picture folders and
 * rewritten references, deleting with its questions and focus rules, refused operations, and
 * drops. The tests build files with Folder and Note and call LoadTree so the tree reads them, then
 * act through m_tree and check both the tree and the files. Dialogs and callbacks are replaced
 * through m_tree.Cmds(), message boxes are answered by MessageBoxScript, and settings are read
 * back through Stored().
 */
#include "TreeFixture.h"

#include "platform/MessageBox.h"

using namespace NotesTree;
using namespace TreeTest;
using TestEnvironment::ReadFile;
using TestEnvironment::WriteFile;

namespace {
class NodeOperations : public TreeFixture {};

using Strings = std::vector<std::string>;
} // namespace

TEST_F(NodeOperations, AddFolderSuggestsAShortTitleAndMakesTheChosenFolderTheDefault)
{
    struct Case {
        std::string title;
        std::string suggestion;
    } cases[] = {
        // 40 characters; the last blank within the first 30 is the 22nd.
        {"Notes about the grand Canyonlandsnationa", "Notes about the grand"},
        {"Exactly thirty characters long", "Exactly thirty characters long"},
        {"Nospacesinthisverylongtitleatall1234567890", "Nospacesinthisverylongtitleata"},
        {"<b>A/B</b>   test", "A B test"},
        {"Über Bäume und Wälder: ein sehr langer Titel", "Über Bäume und Wälder ein"},
    };
    // The suggestion cuts at the last blank within the first 30 characters, or at 30 when there is
    // none, after tags are dropped, "/" becomes a blank, ":" is dropped and runs of blanks
    // collapse. In the German title the last blank within the first 30 follows "ein", and dropping
    // ":" gives "Über Bäume und Wälder ein".
    for (const auto& c : cases)
        EXPECT_EQ(TNotesTree::FolderSuggestion(c.title), c.suggestion) << c.title;

    Folder("Work");
    m_options.DefFolder = "Work";
    m_tree.LoadTree(false);
    std::vector<FolderDialogRequest> asked;
    // The title comes from here, and the dialog replacement creates the chosen folder itself and
    // returns its store-relative path.
    m_tree.Cmds().GetDocTitle = [] { return std::string("Notes about the grand Canyonlandsnationa"); };
    m_tree.Cmds().RunFolderDialog = [&](const FolderDialogRequest& request, std::string& chosen) {
        asked.push_back(request);
        fs::create_directories(request.FolderToStore + request.DefFolder + "/" + request.Title);
        chosen = request.DefFolder + "/" + request.Title;
        return true;
    };
    // Called with false, the request carries AddFromCurrent false, along with the shortened title
    // and the current default folder.
    ASSERT_TRUE(m_tree.actAddFolderExecute(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "Notes about the grand");
    EXPECT_EQ(asked[0].DefFolder, "Work");
    EXPECT_EQ(asked[0].FolderToStore, m_store);
    EXPECT_FALSE(asked[0].AddFromCurrent);
    // The chosen folder becomes the stored default and takes the focus.
    EXPECT_EQ(Stored().DefFolder, "Work/Notes about the grand");
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "Work/Notes about the grand");

    // A dialog that names a folder outside the store changes nothing.
    m_tree.Cmds().RunFolderDialog = [&](const FolderDialogRequest&, std::string& chosen) {
        chosen = "../Elsewhere";
        return true;
    };
    EXPECT_FALSE(m_tree.actAddFolderExecute(true));
    EXPECT_EQ(Stored().DefFolder, "Work/Notes about the grand");
}

TEST_F(NodeOperations, RenamesFoldersToFreeValidNamesAndDropsANotesLabelEdit)
{
    Folder("Work");
    Folder("Work2");
    Folder("Plain");
    Note("Plain/n.html");
    m_tree.LoadTree(false);
    struct Case {
        std::string from, text, result; // result "" for a refusal
    } cases[] = {
        {"Work", "Work2", "Work2-1"}, {"Plain", "Plain ", "Plain-1"}, // made valid, it names the folder itself
        {"Work2", "a/b:c", "a b c"},  {"a b c", "a b c", ""},         // unchanged
        {"a b c", "..", ""},          {"a b c", ".hidden", ""},       {"a b c", "Trip.files", ""}, {"a b c", " / ", ""},
    };
    // Cases run in order on the renamed folders. Work to "Work2" meets Work2 and becomes Work2-1;
    // "Plain " loses its trailing blank, meets its own name and becomes Plain-1; Work2 to "a/b:c"
    // becomes "a b c"; the same name, "..", ".hidden", "Trip.files" and " / " are refused, and the
    // folder keeps its name.
    for (const auto& c : cases) {
        const NodeId node = m_tree.FindNode(c.from);
        ASSERT_NE(node, NoNode) << c.from;
        m_tree.SetFocused(node);
        const OpResult r = m_tree.treeNotesNewText(c.text);
        EXPECT_EQ(r.ok, !c.result.empty()) << c.from << " -> " << c.text << ": " << r.reason;
        EXPECT_EQ(m_tree.Record(node)->Name, c.result.empty() ? c.from : c.result);
        // The tree record and the folder on disk agree after every case, whether refused or not.
        EXPECT_TRUE(fs::is_directory(m_store + m_tree.Record(node)->Name));
    }
    EXPECT_TRUE(Exists("Plain-1/n.html"));
    EXPECT_FALSE(Exists("Work"));
    EXPECT_FALSE(Exists("Plain"));

    const NodeId note = m_tree.FindNode("Plain-1/n");
    m_tree.SetFocused(note);
    // A label edit on a note returns false and renames nothing.
    EXPECT_FALSE(m_tree.treeNotesNewText("renamed"));
    EXPECT_EQ(m_tree.Record(note)->Name, "n");
    EXPECT_TRUE(Exists("Plain-1/n.html"));
}

TEST_F(NodeOperations, RenamingOrMovingAFolderCarriesTheSettingsAndRecentFoldersThatPointIntoIt)
{
    Folder("Work/Drafts/Old");
    Folder("Workshop");
    Folder("Archive");
    m_options.DefFolder = "Work/Drafts";
    m_options.PrevFolder = "Work/Drafts/Old";
    m_options.Save();
    // The recent list is stored as CRLF-separated paths; "Workshop" shares the prefix "Work" but
    // not a path step.
    SetRecent("Workshop\r\nWork\r\nWork/Drafts/Old\r\nArchive");
    m_tree.LoadTree(false);
    m_tree.LoadRecentFolders();

    // Renaming Work rewrites each setting and recent entry equal to Work or below it, and leaves
    // Workshop alone.
    ASSERT_TRUE(m_tree.RenameFolder(m_tree.FindNode("Work"), "Job"));
    EXPECT_EQ(Stored().DefFolder, "Job/Drafts");
    EXPECT_EQ(Stored().PrevFolder, "Job/Drafts/Old");
    EXPECT_EQ(ReportUtils::GetRecentFolders(), (Strings{"Workshop", "Job", "Job/Drafts/Old", "Archive"}));
    // The recent list the tree holds in memory is updated as well.
    EXPECT_EQ(m_tree.RecentFolders()[1].Path, "Job/Drafts/Old");

    // Moving Job/Drafts into Archive changes only entries at or below Job/Drafts; "Job" stays.
    ASSERT_TRUE(m_tree.MoveNode(m_tree.FindNode("Job/Drafts"), m_tree.FindNode("Archive")));
    EXPECT_EQ(Stored().DefFolder, "Archive/Drafts");
    EXPECT_EQ(Stored().PrevFolder, "Archive/Drafts/Old");
    EXPECT_EQ(ReportUtils::GetRecentFolders(), (Strings{"Workshop", "Job", "Archive/Drafts/Old", "Archive"}));
    EXPECT_TRUE(Exists("Archive/Drafts/Old"));
}

TEST_F(NodeOperations, DeletesNotesAndFoldersAfterTheExactQuestionsAndFocusesTheNeighbour)
{
    Note("F/a.html");
    Note("F/b.html");
    Folder("F/b.files");
    WriteFile(m_store + "F/b.files/pic.png", "png");
    Note("F/c.html");
    Note("Solo/only.html");
    Folder("Gone/Sub");
    m_tree.LoadTree(false);

    {
        MessageBoxScript boxes;
        // Answers are used in order: IDNO and IDCANCEL each refuse and leave the file, and IDYES
        // deletes it.
        boxes.Answer({IDNO, IDCANCEL, IDYES});
        const NodeId b = m_tree.FindNode("F/b");
        EXPECT_FALSE(m_tree.Delete(b, false));
        EXPECT_FALSE(m_tree.Delete(b, false));
        EXPECT_TRUE(Exists("F/b.html"));
        ASSERT_TRUE(m_tree.Delete(b, false));
        ASSERT_EQ(boxes.Boxes().size(), 3u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Are you sure to delete note \n\"b\"?");
        EXPECT_EQ(boxes.Boxes()[0].caption, "Delete");
        EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_FALSE(Exists("F/b.html"));
        // The companion b.files folder is deleted with the note.
        EXPECT_FALSE(Exists("F/b.files"));
        EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "F/a") << "the previous sibling takes the focus";
    }
    {
        // With ConfirmDelNote off, no question is asked.
        m_options.ConfirmDelNote = false;
        MessageBoxScript boxes;
        ASSERT_TRUE(m_tree.Delete(m_tree.FindNode("F/a"), false));
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "F/c") << "the first child hands the focus to the next";
        m_tree.SetFocused(m_tree.FindNode("Solo/only"));
        ASSERT_TRUE(m_tree.actDeleteExecute());
        EXPECT_EQ(m_tree.Focused(), NoNode) << "an only child leaves nothing to focus";
    }
    {
        MessageBoxScript boxes;
        boxes.Answer(IDNO);
        const NodeId gone = m_tree.FindNode("Gone");
        EXPECT_FALSE(m_tree.Delete(gone, false));
        EXPECT_TRUE(Exists("Gone/Sub"));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Are you sure to delete folder\n\"Gone\"\nand all it's content?");
        EXPECT_TRUE(m_tree.Delete(gone, true)) << "answered beforehand";
        EXPECT_FALSE(Exists("Gone"));
        // The deleted folder's id is no longer valid in the tree.
        EXPECT_FALSE(m_tree.IsValid(gone));
    }
    // A note whose file vanished leaves the tree; nothing else is touched.
    const NodeId c = m_tree.FindNode("F/c");
    fs::remove(m_store + "F/c.html");
    EXPECT_TRUE(m_tree.Delete(c, true));
    // After a and b, c was the last child of F, so F is now empty.
    EXPECT_EQ(Names(m_tree.FindNode("F")), Strings{});
}

TEST_F(NodeOperations, MovesNotesWithTheirPicturesAndRewritesTheReferencesWhenTheNameChanges)
{
    // Two spellings must be rewritten (double quotes with "/", single quotes with "\"), and two
    // must not: "OtherTips.files", where the name is part of a longer one, and "Tips.files/" in
    // text outside an attribute.
    const std::string page = "<p><img src=\"Tips.files/a.png\"><img src='Tips.files\\b.png'>"
                             "<a href=\"OtherTips.files/c.png\">x</a> Tips.files/ in text</p>";
    Note("A/Tips.html", page);
    WriteFile(m_store + "A/Tips.files/a.png", "A");
    WriteFile(m_store + "A/Tips.files/b.png", "B");
    Note("B/Tips.html");
    Note("B/Other.html");
    Folder("B/Tips-1.files"); // taken: the note becomes Tips-2
    m_tree.LoadTree(false);

    const NodeId tips = m_tree.FindNode("A/Tips");
    // The target is a note, so the move goes into its folder B. Tips is taken there, and Tips-1 is
    // taken by the .files folder, so the note becomes Tips-2.
    const OpResult moved = m_tree.MoveNode(tips, m_tree.FindNode("B/Other"));
    ASSERT_TRUE(moved) << moved.reason;
    EXPECT_EQ(m_tree.GetNodePath(tips), "B/Tips-2");
    EXPECT_FALSE(Exists("A/Tips.html"));
    EXPECT_FALSE(Exists("A/Tips.files"));
    EXPECT_EQ(ReadFile(m_store + "B/Tips-2.files/a.png"), "A");
    EXPECT_EQ(ReadFile(m_store + "B/Tips-2.files/b.png"), "B");
    const std::string html = ReadFile(m_store + "B/Tips-2.html");
    EXPECT_NE(html.find("<img src=\"Tips-2.files/a.png\"><img src='Tips-2.files\\b.png'>"
                        "<a href=\"OtherTips.files/c.png\">x</a> Tips.files/ in text"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<!--NOTEXMLINFOBEGIN"), std::string::npos);
    EXPECT_EQ(ReadFile(m_store + "B/Tips.html"), NoteBytes("http://u/", "", "<p>x</p>")) << "never replaced";
    // Children stay sorted by name after the move.
    EXPECT_EQ(Names(m_tree.FindNode("B")), (Strings{"Other", "Tips", "Tips-2"}));

    // Under its own name the note moves as it is.
    ASSERT_TRUE(m_tree.MoveNode(tips, m_tree.FindNode("A")));
    EXPECT_EQ(m_tree.GetNodePath(tips), "A/Tips-2");
    EXPECT_EQ(ReadFile(m_store + "A/Tips-2.files/a.png"), "A");
}

TEST(CompanionReferences, EveryFormOfANameWithHashIsRewritten)
{
    // Plain (older notes), fully encoded, and encoded as a capture writes it ("#" only).
    std::string html = "<img src=\"C# tips.files/a.png\"><img src=\"C%23%20tips.files/b.png\">"
                       "<img src=\"C%23 tips.files/c.png\">";
    // Returns the number of references rewritten, 3 here; each keeps its own spelling and only the
    // name part changes.
    EXPECT_EQ(RewriteCompanionReferences(html, "C# tips", "C# tips-1"), 3u);
    EXPECT_EQ(html, "<img src=\"C# tips-1.files/a.png\"><img src=\"C%23%20tips-1.files/b.png\">"
                    "<img src=\"C%23 tips-1.files/c.png\">");
}

TEST_F(NodeOperations, RefusesMovesThatChangeNothingOrCannotBeDone)
{
    Folder("A/Child/Grand");
    Note("A/n.html");
    Folder("B");
    Folder("Top");
    Folder("B/Top");
    m_tree.LoadTree(false);
    const NodeId a = m_tree.FindNode("A");
    const NodeId n = m_tree.FindNode("A/n");
    const NodeId grand = m_tree.FindNode("A/Child/Grand");
    struct Case {
        NodeId node, target;
        const char* what;
    } refused[] = {
        {n, RootNode, "a note to the top level"},
        {n, a, "a note onto its own folder"},
        {n, n, "a note onto itself"},
        {a, RootNode, "a top-level folder onto the top level"},
        {grand, m_tree.FindNode("A/Child"), "a folder onto its own parent"},
        {a, a, "a folder onto itself"},
        {a, grand, "a folder into its own descendant"},
        {a, n, "a folder onto a note inside it"},
    };
    // Every case is refused with a non-empty reason, and afterwards the files and A's children are
    // unchanged.
    for (const auto& c : refused) {
        const OpResult r = m_tree.MoveNode(c.node, c.target);
        EXPECT_FALSE(r) << c.what;
        EXPECT_FALSE(r.reason.empty()) << c.what;
    }
    EXPECT_TRUE(Exists("A/Child/Grand"));
    EXPECT_TRUE(Exists("A/n.html"));
    EXPECT_EQ(Names(a), (Strings{"Child", "n"}));

    // A note whose file vanished is refused; a folder onto the top level is made unique.
    fs::remove(m_store + "A/n.html");
    EXPECT_FALSE(m_tree.MoveNode(n, m_tree.FindNode("B")));
    const NodeId inner = m_tree.FindNode("B/Top");
    // Top already exists at the top level, so B/Top arrives as Top-1.
    ASSERT_TRUE(m_tree.MoveNode(inner, RootNode));
    EXPECT_EQ(m_tree.GetNodePath(inner), "Top-1");
    EXPECT_TRUE(fs::is_directory(m_store + "Top-1"));
    EXPECT_EQ(Names(RootNode), (Strings{"A", "B", "Top", "Top-1"}));
    // A folder joins the folders, before the notes.
    ASSERT_TRUE(m_tree.MoveNode(m_tree.FindNode("Top"), n));
    EXPECT_EQ(Names(a), (Strings{"Child", "Top", "n"}));
}

TEST_F(NodeOperations, NothingANameHoldsReachesOutsideTheStore)
{
    fs::create_directories(m_root / "Outside");
    fs::create_symlink(m_root / "Outside", m_store + "Link");
    Folder("In");
    m_tree.LoadTree(false);
    // Each path leaves the store through "..", a leading "/", or the symlink Link, and none of
    // them is found.
    for (const char* path : {"../Outside", "In/../../Outside", "/../Outside", "Link/x"})
        EXPECT_EQ(m_tree.FindNode(path), NoNode) << path;

    struct Case {
        const char* path;
        bool ok;
    } folders[] = {
        {"New/Deeper", true},  {"In", false},  {"..", false}, {"In/../x", false}, {".secret", false},
        {"Trip.files", false}, {"a:b", false}, {"", false},   {"Link/x", false},  {"In/ok", true},
    };
    // In order: the nested New/Deeper is made; an existing folder, "..", a ".." step, a hidden
    // name, a ".files" name, ":", an empty path and a path through Link are refused; In/ok is
    // made.
    for (const auto& c : folders) {
        const OpResult r = m_tree.MakeFolder(c.path);
        EXPECT_EQ(r.ok, c.ok) << c.path << ": " << r.reason;
    }
    EXPECT_TRUE(fs::is_directory(m_store + "New/Deeper"));
    // Nothing was created through the symlink.
    EXPECT_TRUE(fs::is_empty(m_root / "Outside"));
    EXPECT_FALSE(fs::exists(m_root / "x"));
}

TEST_F(NodeOperations, DropsMakeANoteInTheFolderUnderThePointOrTheDefaultFolder)
{
    Note("B/n.html");
    m_tree.LoadTree(false);
    std::vector<std::tuple<int, std::string, std::string>> added;
    // AddNote is replaced so that it records its mode, html and folder instead of making a note.
    m_tree.Cmds().AddNote = [&](int mode, const std::string& html, const std::string&, const std::string&,
                                const std::string& folder) { added.emplace_back(mode, html, folder); };
    m_tree.DoDrop(m_tree.FindNode("B/n"), "<p>dropped</p>", "T", "http://x/");
    m_tree.DoDrop(NoNode, "<p>bar</p>", "T", "http://x/");
    ASSERT_EQ(added.size(), 2u);
    // A drop on the note B/n names its folder B; a drop on no node passes an empty folder string.
    EXPECT_EQ(added[0], std::make_tuple(80, std::string("<p>dropped</p>"), std::string("B")));
    EXPECT_EQ(added[1], std::make_tuple(80, std::string("<p>bar</p>"), std::string()));
}
