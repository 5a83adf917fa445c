#include "capture/note/NoteSession.h"

#include <gtest/gtest.h>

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
