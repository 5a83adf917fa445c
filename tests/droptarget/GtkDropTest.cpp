#include "QuinotesDropTarget.h"
#include "ReportUtils.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <thread>

namespace {

// A real drag between two widgets of one window, moved by the X test extension through xdotool.
class GtkDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No accessibility bus runs under Xvfb; without the bridge GTK does not try to reach one.
        g_setenv("NO_AT_BRIDGE", "1", FALSE);
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
        gchar* xdotool = g_find_program_in_path("xdotool");
        if (!xdotool)
            GTEST_SKIP() << "xdotool missing";
        g_free(xdotool);
        Gtk::Main::init_gtkmm_internals();
    }

    template <class Done>
    static bool RunUntil(Done done, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    static void Drag(int fromX, int fromY, int toX, int toY)
    {
        const auto text = [](int v) { return std::to_string(v); };
        std::vector<std::string> args = {"xdotool", "mousemove", text(fromX), text(fromY), "mousedown", "1",
                                         "mousemove", text(fromX + 20), text(fromY), "sleep", "0.2",
                                         "mousemove", text((fromX + toX) / 2), text(toY), "sleep", "0.2",
                                         "mousemove", text(toX), text(toY), "sleep", "0.3",
                                         "mousemove", text(toX + 3), text(toY + 3), "sleep", "0.3", "mouseup", "1"};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error))
            << (error ? error->message : "");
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
    source.signal_drag_data_get().connect(
        [&](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
            const std::string bytes = data.get_target() == "text/html" ? html : std::string("plain");
            data.set(data.get_target(), 8, reinterpret_cast<const guint8*>(bytes.data()), static_cast<int>(bytes.size()));
        });

    TQuinotesDropTarget target;
    target.Register(sink);
    int drops = 0;
    bool offeredAccepted = false;
    target.OnDrop = [&] { ++drops; };
    target.OnDragOver = [&](bool accepted) { offeredAccepted = offeredAccepted || accepted; };

    window.show_all();
    ASSERT_TRUE(RunUntil([&] { return sink.get_window() && sink.get_window()->is_viewable(); }, std::chrono::seconds(10)));
    RunUntil([] { return false; }, std::chrono::seconds(1));
    int originX = 0;
    int originY = 0;
    window.get_window()->get_origin(originX, originY);
    Drag(originX + 100, originY + 75, originX + 300, originY + 75);

    ASSERT_TRUE(RunUntil([&] { return drops > 0; }, std::chrono::seconds(20)));
    EXPECT_TRUE(offeredAccepted);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(ReportUtils::WideStringToURF8(target.HTML()), html);
    EXPECT_TRUE(target.IsHTML());
    target.Unregister();
    // GTK ends the drag on both sides from the main loop; let it finish before the widgets go.
    RunUntil([] { return false; }, std::chrono::seconds(2));
}

} // namespace
