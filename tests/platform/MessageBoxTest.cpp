/*
 * Tests the message box layer: the buttons and default button each flag combination yields, the
 * MessageBoxScript fake that answers in order and records every box, the fallback without a
 * display that prints the box and takes the default, and real GTK dialogs. For real dialogs,
 * DriveDialog schedules a timeout before MessageBox blocks, and the timeout finds the shown dialog
 * among the toplevels and acts on it from inside the dialog's own loop. The last test checks
 * ReportUtils::SwitchToWindow against focus as the X server reports it.
 */
#include "platform/MessageBox.h"
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "core/window/ReportUtilsWindow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <functional>

namespace {

struct Layout {
    unsigned flags;
    std::vector<int> buttons;
    int defaultButton;
};

const Layout kLayouts[] = {
    {MB_OK, {IDOK}, IDOK},
    {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK}, // beyond the buttons: the first
    {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
    {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, IDNO},
    {MB_YESNO | MB_ICONWARNING, {IDYES, IDNO}, IDYES},
    {MB_RETRYCANCEL | MB_ICONERROR | MB_DEFBUTTON2, {IDRETRY, IDCANCEL}, IDCANCEL},
};

GtkWidget* ShownMessageDialog()
{
    // The list is freed, not the windows; when several message dialogs are visible, the last one
    // listed is returned.
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(windows);
    return found;
}

// Calls step(dialog, n) from the main loop each time a message dialog is up (n = 0, 1, ...) until it
// returns true.
void DriveDialog(std::function<bool(GtkWidget*, int)> step)
{
    // The timeout source owns the Driver and deletes it through the destroy notify once the source
    // is removed.
    struct Driver {
        std::function<bool(GtkWidget*, int)> step;
        int calls = 0;
    };
    // Every 30 ms; ticks with no dialog up do not count, so n counts only the times a dialog was
    // seen.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 30,
        [](gpointer data) -> gboolean {
            auto* driver = static_cast<Driver*>(data);
            GtkWidget* dialog = ShownMessageDialog();
            if (!dialog)
                return G_SOURCE_CONTINUE;
            return driver->step(dialog, driver->calls++) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        new Driver{std::move(step)}, [](gpointer data) { delete static_cast<Driver*>(data); });
}

void Click(GtkWidget* dialog, int response)
{
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // An ASSERT here returns only from Click, not from the test.
    ASSERT_NE(button, nullptr) << response;
    gtk_button_clicked(GTK_BUTTON(button));
}

// Whatever the X server makes of the requests sent so far has arrived and been handled: a focus
// change that was asked for is seen, one that was not is not.
void SyncWithTheServer()
{
    // A round trip to the server, then pending events are handled, so a focus change it made is
    // visible.
    gdk_display_sync(gdk_display_get_default());
    GuiTestKit::Flush();
}

// Real dialogs, on the process's own X server: no other test's window takes the focus.
class RealMessageBox : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }
};

} // namespace

TEST(MessageBox, ButtonsAndDefaultButtonOfEachKind)
{
    for (const Layout& layout : kLayouts) {
        EXPECT_EQ(MessageBoxButtons(layout.flags), layout.buttons) << std::hex << layout.flags;
        EXPECT_EQ(MessageBoxDefaultButton(layout.flags), layout.defaultButton) << std::hex << layout.flags;
    }
}

TEST(MessageBox, ScriptAnswersInOrderAndRecordsEveryBox)
{
    MessageBoxScript script;
    script.Answer({IDYES, IDCANCEL});
    EXPECT_EQ(MessageBox(nullptr, "Delete?", "Delete", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(script.Pending(), 1u);
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Save", MB_OKCANCEL), IDCANCEL);
    // Unscripted: the default button answers, and the record says so.
    EXPECT_EQ(MessageBox(nullptr, "Again?", "Again", MB_YESNO | MB_DEFBUTTON2), IDNO);

    const auto boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Delete?");
    EXPECT_EQ(boxes[0].caption, "Delete");
    EXPECT_EQ(boxes[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(boxes[0].result, IDYES);
    EXPECT_TRUE(boxes[0].answered);
    EXPECT_EQ(boxes[1].caption, "Save");
    EXPECT_EQ(boxes[2].result, IDNO);
    EXPECT_FALSE(boxes[2].answered);
    // A second script while the first is alive throws.
    EXPECT_THROW(MessageBoxScript second, std::logic_error);
}

TEST(MessageBox, WithoutADisplayPrintsTheBoxAndTakesTheDefaultButton)
{
    // A fresh process: GTK must not have met a display before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A death test runs in a fresh process, so unsetting the display variables is seen by GTK from
    // the start; the bracketed [No] marks the default, which is also the exit code.
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            std::exit(MessageBox(nullptr, "Are you sure to delete folder\n\"Work\"?", "Delete",
                                 MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
        },
        ::testing::ExitedWithCode(IDNO), "\"Delete\": Are you sure to delete folder.*Yes \\[No\\] Cancel; answered No");
}

TEST_F(RealMessageBox, ProgramWithoutTheDialogAnswersAsWithoutADisplay)
{
    // MESSAGEBOX_LEAN is the lean program's path; 2>&1 puts the printed box into the captured
    // output.
    const auto run = TestEnvironment::RunCommand("'" MESSAGEBOX_LEAN "' 2>&1");
    EXPECT_EQ(run.status, IDNO);
    EXPECT_EQ(run.output,
              "no GTK\nMessage box (no display) \"Delete\": Are you sure?\n  buttons: Yes [No] Cancel; answered No\n");
}

TEST_F(RealMessageBox, ShowsItsButtonsAndAnswersWithTheDefault)
{
    Gtk::Main::init_gtkmm_internals();
    Gtk::Window owner;
    owner.show();

    // The dialog is checked once and then answered with Enter, so the step returns true on its
    // first call.
    DriveDialog([&](GtkWidget* dialog, int) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Delete");
        gchar* text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
        EXPECT_STREQ(text, "Delete \"Work\"?");
        g_free(text);
        EXPECT_EQ(type, GTK_MESSAGE_QUESTION);
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), owner.gobj());
        for (int id : {IDYES, IDNO, IDCANCEL})
            EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), id), nullptr) << id;
        for (int id : {IDOK, IDABORT, IDRETRY, IDIGNORE})
            EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), id), nullptr) << id;
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), IDNO))),
                     "_No");
        // Enter presses the default button.
        EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(dialog)));
        return true;
    });
    EXPECT_EQ(MessageBox(owner.gobj(), "Delete \"Work\"?", "Delete", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDNO);
}

TEST_F(RealMessageBox, ButtonsAndClosingAnswer)
{
    // 0 is not a button id here, so it can mark a close instead of a click.
    constexpr int Close = 0; // the window's close button instead of a dialog button
    const struct {
        unsigned flags;
        std::vector<int> actions; // in order, one each time the box is (still) up
        int expected;
    } cases[] = {
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, {IDRETRY}, IDRETRY},
        // Yes/No cannot be closed without an answer: the box stays until a button is pressed.
        {MB_YESNO | MB_ICONQUESTION, {Close, IDYES}, IDYES},
        {MB_OKCANCEL, {Close}, IDCANCEL},
        {MB_OK | MB_ICONINFORMATION, {Close}, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags);
        DriveDialog([&](GtkWidget* dialog, int call) {
            // More ticks than actions: the test fails and clicks the expected button so MessageBox
            // returns and the loop goes on.
            if (static_cast<std::size_t>(call) >= c.actions.size()) {
                ADD_FAILURE() << "the box is still up after every action";
                Click(dialog, c.expected);
                return true;
            }
            const int action = c.actions[static_cast<std::size_t>(call)];
            if (action == Close)
                gtk_window_close(GTK_WINDOW(dialog));
            else
                Click(dialog, action);
            // Stops once the last action is taken; earlier steps return false so the source keeps
            // running.
            return static_cast<std::size_t>(call) + 1 == c.actions.size();
        });
        EXPECT_EQ(MessageBox(nullptr, "Question", "Caption", c.flags), c.expected);
    }
}

TEST_F(RealMessageBox, SwitchToWindowBringsAnEnabledShownWindowToTheFront)
{
    Gtk::Main::init_gtkmm_internals();
    Gtk::Window first, second, hidden;
    first.set_title("first");
    second.set_title("second");
    first.show();
    second.show();
    second.present();
    // Focus is asynchronous, so each change is awaited rather than read at once.
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return second.is_active(); }));

    ReportUtils::SwitchToWindow(first, true);
    EXPECT_TRUE(GuiTestKit::WaitUntil([&] { return first.is_active(); }));

    second.present();
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return second.is_active(); }));
    // An insensitive window, called with false, must not take the focus.
    first.set_sensitive(false);
    ReportUtils::SwitchToWindow(first, false);
    // Synced so that a focus change, had one been requested, would be seen.
    SyncWithTheServer();
    EXPECT_TRUE(second.is_active());
    EXPECT_FALSE(first.is_active());

    // A window never shown must stay hidden.
    ReportUtils::SwitchToWindow(hidden, true);
    SyncWithTheServer();
    EXPECT_FALSE(hidden.get_visible());
}
