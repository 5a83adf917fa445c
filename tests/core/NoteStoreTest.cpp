#include "core/NoteStore.h"
#include "CoreTestSupport.h"
#include "platform/Utf.h"

namespace fs = std::filesystem;

namespace {
class NoteStoreLayout : public CoreTest::StoreFixture {};
} // namespace

TEST_F(NoteStoreLayout, NamesFromOutsideInputStayInsideTheirFolder)
{
    const fs::path folder = Dir() / "Store" / "Trip.files";
    fs::create_directories(folder / "sub");
    fs::create_directories(Dir() / "Elsewhere");
    fs::create_directory_symlink(Dir() / "Elsewhere", folder / "out");
    fs::create_directory_symlink(folder / "sub", folder / "in");
    TestEnvironment::WriteFile(folder / "a.jpg", "x");

    struct Case {
        std::string name;
        bool below;     // lies below the folder
        bool belowOrAt; // or is the folder itself
    };
    const Case cases[] = {
        {"a.jpg", true, true},
        {"new.png", true, true},   // need not exist yet
        {"sub/b.png", true, true}, // a "/" in a name goes down, never out
        {"x/y/z.png", true, true},
        {"a\\..\\..\\b.png", true, true}, // a backslash is an ordinary character here
        {"in/c.png", true, true},         // a link that stays inside
        {"", false, true},
        {".", false, true},
        {"sub/..", false, true},
        {"..", false, false},
        {"../Trip.html", false, false},
        {"../Trip.files2/a.jpg", false, false}, // a sibling sharing the folder's name as a prefix
        {"sub/../../x.png", false, false},
        {"/etc/passwd", false, false}, // an absolute name replaces the folder
        {"out/d.png", false, false},   // a link out of the folder
        {"out", false, false},
        {std::string(300, 'a'), false, false}, // too long to exist: cannot be resolved
        {"sub/" + std::string(300, 'b') + "/c", false, false},
    };
    for (const Case& c : cases) {
        const fs::path path = folder / c.name;
        EXPECT_EQ(NoteStore::StaysInside(path, folder), c.below) << '"' << c.name << '"';
        EXPECT_EQ(NoteStore::NameStaysInside(folder, c.name), c.below) << '"' << c.name << '"';
        EXPECT_EQ(NoteStore::StaysInside(path, folder, NoteStore::Containment::BelowOrAt), c.belowOrAt)
            << '"' << c.name << '"';
    }
    // The folder may be spelt with a trailing "/" or through a link of its own.
    fs::create_directory_symlink(folder, Dir() / "link-to-companion");
    EXPECT_TRUE(NoteStore::StaysInside(folder / "a.jpg", (Dir() / "link-to-companion").string() + "/"));
    EXPECT_FALSE(NoteStore::StaysInside(folder / "a.jpg", ""));
    EXPECT_FALSE(NoteStore::NameStaysInside("", "a.jpg"));
}

TEST_F(NoteStoreLayout, StoreFolderNotePathAndCompanionFolder)
{
    const NoteStore store(P("Store"));
    EXPECT_EQ(store.Root(), P("Store") + "/");
    EXPECT_EQ(NoteStore(P("Store") + "/").Root(), P("Store") + "/");
    EXPECT_EQ(store.NotePath("Work/Drafts", "Tips"), P("Store") + "/Work/Drafts/Tips.html");
    EXPECT_EQ(NoteStore::CompanionFolder(store.NotePath("Work", "Trip")), fs::path(P("Store") + "/Work/Trip.files"));
    EXPECT_EQ(NoteStore::WithTrailingSlash(""), "");

    fs::create_directories(Dir() / "Store" / "Work");
    fs::create_directories(Dir() / "Outside");
    fs::create_directory_symlink(Dir() / "Outside", Dir() / "Store" / "Escape");
    for (const char* inside : {"Work", "Work/Drafts", "New folder"})
        EXPECT_TRUE(store.ContainsFolder(inside)) << inside;
    for (const char* outside : {"", "/tmp", "..", "Work/../..", "./Work", "Escape", "Escape/x"})
        EXPECT_FALSE(store.ContainsFolder(outside)) << outside;

    for (const char* companion : {"Trip.files", "a.FILES", "Ünï.Files"})
        EXPECT_TRUE(NoteStore::IsCompanionFolderName(companion)) << companion;
    for (const char* folder : {".files", "files", "Trip.file", "Trip.files2"})
        EXPECT_FALSE(NoteStore::IsCompanionFolderName(folder)) << folder;
}

TEST_F(NoteStoreLayout, NoteNamesFromTitlesAreVisibleAndFitTheFileSystem)
{
    struct Case {
        const char* title;
        const char* name;
    };
    for (const Case& c : {Case{".NET 8 release notes", "_NET 8 release notes"}, Case{"..", "__"},
                          Case{" ...a.b", "___a.b"}, Case{"a/.hidden", "a .hidden"}, Case{"Tips.", "Tips."}})
        EXPECT_EQ(NoteStore::NoteName(c.title), c.name) << c.title;

    // 90 CJK characters are 270 bytes: cut at a character border, and the note can be written with
    // the longest free-name suffix.
    std::string cjk;
    for (int i = 0; i < 90; ++i)
        cjk += "漢";
    const std::string name = NoteStore::NoteName(cjk);
    EXPECT_LE(name.size(), NoteStore::MaxNoteNameBytes);
    EXPECT_EQ(name.size() % 3, 0u);
    EXPECT_TRUE(Utf::IsValidUtf8(name));
    EXPECT_EQ(cjk.rfind(name, 0), 0u);
    const fs::path file = NoteStore::NoteFile(P(""), name + "-1000000");
    TestEnvironment::WriteFile(file, "x");
    EXPECT_TRUE(fs::exists(file));

    const std::string ascii(300, 'a');
    EXPECT_EQ(NoteStore::NoteName(ascii), ascii.substr(0, NoteStore::MaxNoteNameBytes));
    EXPECT_EQ(NoteStore::NoteName(std::string(241, 'a') + " b"), std::string(241, 'a'));
}
