// The GTK clipboard as a program fills it, read by the drop target.
#include "GuiTestKit.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "core/ReportUtils.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

std::string U8(const std::u16string& wide)
{
    return ReportUtils::WideStringToURF8(wide);
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The X server of this process alone: no other test takes the clipboard in between.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
    }

    struct Offer {
        std::vector<std::pair<std::string, std::string>> targets;
    };

    // Puts the targets on the CLIPBOARD selection as a program would, owned by this process.
    static void Put(Offer* offer)
    {
        std::vector<GtkTargetEntry> entries;
        for (std::size_t i = 0; i < offer->targets.size(); ++i)
            entries.push_back({const_cast<gchar*>(offer->targets[i].first.c_str()), 0, static_cast<guint>(i)});
        gtk_clipboard_set_with_data(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), entries.data(), static_cast<guint>(entries.size()),
            [](GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
                const auto& [name, bytes] = static_cast<Offer*>(data)->targets[info];
                gtk_selection_data_set(selection, gdk_atom_intern(name.c_str(), FALSE), 8,
                                       reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
            },
            nullptr, offer);
    }
};

TEST_F(ClipboardTest, HtmlOnTheClipboardIsTakenBeforeText)
{
    Offer offer{{{"text/plain;charset=utf-8", "text"}, {"text/html", "<p>from the <b>clipboard</b></p>"}}};
    Put(&offer);
    TQuinotesDropTarget target;
    EXPECT_TRUE(target.ClipbardCheckValidFormats());
    ASSERT_TRUE(target.ClipboardGetData());
    EXPECT_EQ(U8(target.HTML()), "<p>from the <b>clipboard</b></p>");
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

TEST_F(ClipboardTest, ClipboardWithoutAcceptedFormatsIsRefused)
{
    Offer offer{{{"image/png", "\x89PNG"}}};
    Put(&offer);
    TQuinotesDropTarget target;
    EXPECT_FALSE(target.ClipbardCheckValidFormats());
    EXPECT_FALSE(target.ClipboardGetData());
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

} // namespace
