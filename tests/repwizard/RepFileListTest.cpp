/*
 * Checks TRepFileList, the ordered list of report source files: case-insensitive de-duplication on
 * adding, index moves and removal, filtering of dropped paths down to new HTML files, and
 * re-sorting by numbered styles. Names() serves as the visible state, giving each entry's file
 * name without directory or extension.
 */
#include "reports/wizard/RepFileList.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

TEST(RepFileListTest, PathsAreKeptOnceWithoutRegardToCase)
{
    TRepFileList list;
    EXPECT_TRUE(list.Add("/notes/Trip.html"));
    EXPECT_FALSE(list.Add("/NOTES/trip.HTML"));
    // Of the four paths, Trip.html and B.HTM match entries already present apart from case, so
    // only b.htm and c.html are added and the count is 2. Names keep the spelling added first,
    // hence Trip.
    EXPECT_EQ(list.AddAll({"/notes/b.htm", "/notes/Trip.html", "/notes/B.HTM", "/notes/c.html"}), 2);
    EXPECT_EQ(list.Names(), (Strings{"Trip", "b", "c"}));
}

TEST(RepFileListTest, MovesKeepTheSelectionOnTheEntry)
{
    TRepFileList list;
    list.AddAll({"/a.html", "/b.html", "/c.html"});
    // MoveUp and MoveDown return the index the entry ends at, which becomes the selection; at
    // either end that is the unchanged index.
    EXPECT_EQ(list.MoveUp(1), 0u);
    EXPECT_EQ(list.MoveUp(0), 0u); // the first cannot go further
    EXPECT_EQ(list.Names(), (Strings{"b", "a", "c"}));
    EXPECT_EQ(list.MoveDown(2), 2u); // nor the last
    EXPECT_EQ(list.MoveDown(0), 1u);
    EXPECT_EQ(list.Names(), (Strings{"a", "b", "c"}));

    // Dragged on another entry, an entry takes its place; on itself or outside nothing changes.
    EXPECT_TRUE(list.MoveTo(0, 2));
    // MoveTo(0, 2) takes a out of the front and puts it at index 2, so b and c each move down by
    // one.
    EXPECT_EQ(list.Names(), (Strings{"b", "c", "a"}));
    EXPECT_TRUE(list.MoveTo(2, 0));
    EXPECT_FALSE(list.MoveTo(1, 1));
    EXPECT_FALSE(list.MoveTo(1, 3));
    EXPECT_EQ(list.Names(), (Strings{"a", "b", "c"}));
    EXPECT_TRUE(list.Remove(1));
    EXPECT_FALSE(list.Remove(5));
    EXPECT_EQ(list.Names(), (Strings{"a", "c"}));
}

TEST(RepFileListTest, OnlyHtmlFilesOfADropAreOffered)
{
    const fs::path dir = TestEnvironment::TestDir();
    fs::create_directories(dir / "Folder.html");
    // Folder.html is a directory despite its extension, and gone.html is never written, so neither
    // may be offered.
    for (const char* name : {"a.html", "B.HTM", "notes.txt", "listed.html"})
        TestEnvironment::WriteFile(dir / name, "<p>x</p>");
    TRepFileList list;
    list.Add((dir / "listed.html").string());
    const Strings dropped{(dir / "Folder.html").string(), (dir / "a.html").string(),      (dir / "notes.txt").string(),
                          (dir / "B.HTM").string(),       (dir / "listed.html").string(), (dir / "a.html").string(),
                          (dir / "gone.html").string()};
    // The result keeps the drop order and leaves out the directory, the .txt file, listed.html
    // already in the list, the second a.html and the missing file; B.HTM passes because the
    // extension is compared regardless of case.
    EXPECT_EQ(list.HtmlFilesToAdd(dropped), (Strings{(dir / "a.html").string(), (dir / "B.HTM").string()}));
    EXPECT_TRUE(list.HtmlFilesToAdd({(dir / "Folder.html").string(), (dir / "notes.txt").string()}).empty());
}

TEST(RepFileListTest, ResortStyles)
{
    // Three files whose name, size, day and time orders all differ.
    const fs::path dir = TestEnvironment::TestDir();
    struct File {
        const char* name;
        int size;
        std::time_t time;
    };
    // base rounds the timestamp down to a whole day and adds twelve hours, so c at base and b a
    // minute later share a day, while a falls two days later.
    const std::time_t day = 24 * 3600, base = 1700000000 - 1700000000 % day + 12 * 3600;
    const File files[] = {{"b", 30, base + 60}, {"a", 10, base + 2 * day}, {"c", 20, base}};
    TRepFileList list;
    for (const File& f : files) {
        const std::string path = (dir / (std::string(f.name) + ".html")).string();
        TestEnvironment::WriteFile(path, std::string(f.size, 'x'));
        const timespec times[2] = {{f.time, 0}, {f.time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        list.Add(path);
    }
    struct Case {
        int style;
        Strings order;
    };
    // b and c lie on the same day: by day they keep their order.
    const Case cases[] = {{0, {"b", "a", "c"}}, {1, {"a", "b", "c"}}, {2, {"a", "c", "b"}},
                          {3, {"b", "c", "a"}}, {4, {"c", "b", "a"}}, {5, {"c", "b", "a"}},
                          {6, {"b", "c", "a"}}, {7, {"a", "b", "c"}}, {8, {"a", "b", "c"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Each style sorts a fresh copy, so every case starts from the insertion order b, a, c and
        // not from the previous result; style 2, for instance, gives a, c, b, the sizes 10, 20, 30
        // ascending.
        TRepFileList copy = list;
        copy.Resort(c.style);
        EXPECT_EQ(copy.Names(), c.order);
    }
}

} // namespace
