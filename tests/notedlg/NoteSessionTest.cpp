#include "capture/note/NoteSession.h"
#include "TestEnvironment.h"
#include "platform/htmldoc/HtmlTagRewriter.h"
#include "platform/htmldoc/OfflineDocument.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

TEST(NoteSession, ViewSwitchDecidesWhereTheBodyComesFrom)
{
    using Body = NoteViewSwitch::Body;
    struct Case {
        int current;
        int requested;
        bool composedAppending; // the session itself does not append
        bool compose;
        bool first;
        int target;
        Body take;
    };
    const Case cases[] = {
        {-1, 0, false, true, true, 1, Body::Capture}, // the first composition
        {-1, 2, false, true, true, 2, Body::Capture}, // a view asked for before the first
        {2, 0, false, true, true, 1, Body::Capture},  // composed again from the start
        {1, 1, false, false, false, 1, Body::Keep},   // shown already
        {3, 3, false, false, false, 3, Body::Keep},
        {1, 1, true, true, false, 1, Body::Capture}, // same view, new append decision
        {2, 3, true, true, false, 3, Body::Capture},
        {1, 2, false, true, false, 2, Body::Editor}, // edits made in HTML are kept
        {2, 1, false, true, false, 1, Body::Editor},
        {1, 3, false, true, false, 3, Body::Editor},
        {2, 3, false, true, false, 3, Body::Editor},
        {3, 1, false, true, false, 1, Body::Keep}, // back from the pictures: the body before them
        {3, 2, false, true, false, 2, Body::Keep},
    };
    NoteRequest request;
    NoteSession session(request);
    for (const Case& c : cases) {
        const NoteViewSwitch change = session.SwitchView(c.current, c.requested, c.composedAppending);
        const std::string label = std::to_string(c.current) + " -> " + std::to_string(c.requested) +
                                  (c.composedAppending ? " after appending" : "");
        EXPECT_EQ(change.Compose, c.compose) << label;
        if (!c.compose)
            continue;
        EXPECT_EQ(change.First, c.first) << label;
        EXPECT_EQ(change.Target, c.target) << label;
        EXPECT_EQ(change.Take, c.take) << label;
    }
}

// An existing note saved again from the dialog refers to its own files as before, in whichever form
// it names them, and neither fetches nor copies any of them.
TEST(NoteSession, AnExistingNoteSavedAgainKeepsItsStylesAndFiles)
{
    const fs::path store = TestEnvironment::TestDir() / "store";
    const fs::path companion = store / "Web/Trip.files";
    const std::map<std::string, std::string> files{
        {"look.css", "p { color: red }"}, {"a.gif", "GIF89a"}, {"t.png", "tile"}};
    for (const auto& [name, bytes] : files)
        TestEnvironment::WriteFile(companion / name, bytes);
    // The case and separator of notes made elsewhere.
    TestEnvironment::WriteFile(
        store / "Web/Trip.html",
        "<HTML><HEAD><TITLE>Trip</TITLE><link rel=\"stylesheet\" href=\"Trip.files/look.css\">"
        "</HEAD><BODY><img src=\"trip.files\\a.gif\"><p style=\"background: url(Trip.files/t.png)\">"
        "text</p></BODY></HTML>");
    NoteRequest request;
    request.NewNote = false;
    request.FolderToStore = store.string();
    request.Folder = "Web";
    request.Title = "Trip";
    request.BaseURL = "http://example.invalid/trip.html";
    request.HTML = TestEnvironment::ReadFile(store / "Web/Trip.html");
    NoteSession session(request);
    auto shown = OfflineDocument::FromString(session.ShownPage(session.FirstContent()), session.ResolveBase());
    ASSERT_TRUE(shown);
    NoteSaveProgress quiet;
    const NoteSaveResult result = session.Save(*shown, "Trip", "", false, true, quiet);
    ASSERT_TRUE(result.success) << result.error;

    std::multimap<std::string, std::string> refs;
    HtmlTagRewriter::Rewrite(TestEnvironment::ReadFile(store / "Web/Trip.html"), [&](HtmlTagRewriter::Tag& tag) {
        for (const auto& a : tag.attributes)
            refs.emplace(tag.name + " " + a.name, a.value);
    });
    EXPECT_EQ(refs.find("link href")->second, "Trip.files/look.css");
    EXPECT_EQ(refs.find("img src")->second, "Trip.files/a.gif");
    EXPECT_EQ(refs.find("p style")->second, "background: url(\"Trip.files/t.png\")");
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(companion))
        after[entry.path().filename().string()] = TestEnvironment::ReadFile(entry.path());
    EXPECT_EQ(after, files);
}
