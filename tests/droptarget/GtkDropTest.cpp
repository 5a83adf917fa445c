/*
 * Checks end to end that HTML dragged from one GTK widget to another reaches a TQuinotesDropTarget
 * registered on the receiving widget. SetUp stops the test when there is no display or no xdotool.
 * Xdotool runs one batch of pointer commands as a child process while GuiTestKit::WaitUntil keeps
 * the main loop turning. The test puts a source and a sink side by side, then presses, moves and
 * releases in three batches. Each batch waits on a flag set by a GTK signal before the next one
 * starts, and the test ends by checking for exactly one drop carrying the exact HTML.
 */
#include "GuiTestKit.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "core/ReportUtils.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

namespace {

// A real drag between two widgets of one window, moved by the X test extension through xdotool on
// the process's own X server; each step waits for what GTK makes of the previous one.
class GtkDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the test never runs without
        // a display or without xdotool.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        gchar* xdotool = g_find_program_in_path("xdotool");
        ASSERT_NE(xdotool, nullptr) << "needs xdotool (scripts/install-deps.sh)";
        // g_find_program_in_path returns a newly allocated path, which is only needed to learn
        // that the program exists.
        g_free(xdotool);
    }

    // Runs xdotool with the arguments while the main loop goes on; true when it ended well.
    static bool Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        GPid pid = 0;
        GError* error = nullptr;
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the watch below to collect; without it
        // GLib reaps the child itself and no exit status reaches the callback.
        if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                           nullptr, nullptr, &pid, &error)) {
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
            return false;
        }
        // -1 means the child has not finished yet. The watch callback runs inside the main loop
        // that WaitUntil iterates and stores the wait status, which g_spawn_check_wait_status
        // accepts only for a normal exit with code zero.
        int status = -1;
        g_child_watch_add(
            pid,
            [](GPid child, gint result, gpointer data) {
                *static_cast<int*>(data) = result;
                g_spawn_close_pid(child);
            },
            &status);
        return GuiTestKit::WaitUntil([&] { return status != -1; }) && g_spawn_check_wait_status(status, nullptr);
    }
};

TEST_F(GtkDropTest, DraggedHtmlArrivesThroughTheRegisteredWidget)
{
    const std::string html = "<p>dragged <b>rich</b> text</p>";
    Gtk::Window window;
    window.set_decorated(false);
    window.move(0, 0);
    Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
    Gtk::EventBox source;
    Gtk::EventBox sink;
    Gtk::Label sourceLabel("drag me");
    Gtk::Label sinkLabel("drop here");
    source.add(sourceLabel);
    sink.add(sinkLabel);
    source.set_size_request(200, 150);
    sink.set_size_request(200, 150);
    box.pack_start(source);
    box.pack_start(sink);
    window.add(box);

    source.drag_source_set({Gtk::TargetEntry("text/html"), Gtk::TargetEntry("text/plain;charset=utf-8")},
                           Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
    source.signal_drag_data_get().connect([&](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint,
                                              guint) {
        // The handler sends the real HTML only when text/html is asked for, so the exact-HTML
        // check at the end also proves the target chose that type over plain text.
        const std::string bytes = data.get_target() == "text/html" ? html : std::string("plain");
        data.set(data.get_target(), 8, reinterpret_cast<const guint8*>(bytes.data()), static_cast<int>(bytes.size()));
    });
    bool dragging = false;
    bool dragEnded = false;
    source.signal_drag_begin().connect([&](const Glib::RefPtr<Gdk::DragContext>&) { dragging = true; });
    source.signal_drag_end().connect([&](const Glib::RefPtr<Gdk::DragContext>&) { dragEnded = true; });

    TQuinotesDropTarget target;
    target.Register(sink);
    int drops = 0;
    bool offeredAccepted = false;
    target.OnDrop = [&] { ++drops; };
    target.OnDragOver = [&](bool accepted) { offeredAccepted = offeredAccepted || accepted; };

    bool mapped = false;
    // The comma expression sets the flag and returns false, so the map event still goes on to
    // GTK's own handlers.
    window.signal_map_event().connect([&](GdkEventAny*) { return mapped = true, false; });
    window.show_all();
    // The test waits for the map and a viewable sink window, then syncs the display, so xdotool
    // does not press before the X server has placed the window.
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return mapped && sink.get_window() && sink.get_window()->is_viewable(); }));
    gdk_display_sync(gdk_display_get_default());
    int originX = 0;
    int originY = 0;
    window.get_window()->get_origin(originX, originY);
    const auto at = [](int v) { return std::to_string(v); };
    // Both boxes are 200 by 150 in one row from the window origin, so origin+100 is the middle of
    // the source, origin+300 the middle of the sink, and origin+75 is mid-height. For example, an
    // origin of (0,0) gives a press at (100,75) and a release at (303,78).
    const int fromX = originX + 100, toX = originX + 300, y = originY + 75;

    // The 20-pixel move with button 1 held goes past GTK's drag threshold, which is what starts
    // the drag and emits drag-begin.
    ASSERT_TRUE(Xdotool({"mousemove", at(fromX), at(y), "mousedown", "1", "mousemove", at(fromX + 20), at(y)}));
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return dragging; })) << "the drag did not start";
    ASSERT_TRUE(Xdotool({"mousemove", at((fromX + toX) / 2), at(y), "mousemove", at(toX), at(y)}));
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return offeredAccepted; })) << "the drop target was not offered the drag";
    ASSERT_TRUE(Xdotool({"mousemove", at(toX + 3), at(y + 3), "mouseup", "1"}));

    // The drop and drag-end arrive asynchronously after the release, hence the 20-second limit;
    // the count is then checked to be exactly one.
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return drops > 0 && dragEnded; }, std::chrono::seconds(20)));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(ReportUtils::WideStringToURF8(target.HTML()), html);
    EXPECT_TRUE(target.IsHTML());
    target.Unregister();
}

} // namespace
