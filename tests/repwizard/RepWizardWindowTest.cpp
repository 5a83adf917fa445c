/*
 * Drives the GTK report wizard end to end with real widgets. A fixture writes a small note store
 * and points the options at it and at the shipped templates. Each test then queues
 * GuiTestKit::Script steps and calls ShowReportWizard, which blocks in a modal loop while the
 * steps run. Each step waits for its condition, such as the wizard being open or reaching a step,
 * before it acts on widgets. MessageBoxScript records message boxes and answers them in turn, and
 * results are read afterwards from values, the registry and the desktop folder.
 */
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ui/ModalLoop.h"
#include "reports/wizard/RepWizardSettings.h"
#include "reports/wizard/gtk/RepWizard.h"
#include "reports/wizard/gtk/ReportWizardDialog.h"
#include "tests/reports/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <glibmm/main.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The wizard with real widgets over a small store, with the shipped templates.
class RepWizardWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets need a display, so without one the fixture fails at once.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        m_store = TestEnvironment::TestDir() / "store";
        m_lisbon = ReportTestSupport::WriteNote(m_store / "Travel", "Lisbon", "<P>tiles and trams</P>", "Lisbon guide");
        m_porto = ReportTestSupport::WriteNote(m_store / "Travel", "Porto", "<P>bridges</P>", "Porto guide");
        // FolderToStore is saved through the options so the wizard lists notes of the test store;
        // AppPath is written straight to the registry so the shipped templates are found.
        TOptions& options = Options();
        options.Load();
        options.FolderToStore = m_store.string() + "/";
        options.Save();
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, true);
        reg.WriteString("AppPath", (TestEnvironment::SourceDir() / "data").string() + "/");
        // The report would open in a real browser: the tests leave that off.
        reg.OpenKey(TRepWizardSettings::RegistryKey, true);
        reg.WriteBool("RepOpenReport", false);
    }

    // The innermost modal loop's window taken as the wizard, null while none is open; the script
    // conditions poll it.
    static TfrmRepWizard* Wizard() { return dynamic_cast<TfrmRepWizard*>(Ui::ModalLoop::Innermost()); }
    // Reads a string value the wizard stored under its settings key.
    static std::string Reports(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TRepWizardSettings::RegistryKey, false);
        return reg.ReadString(name);
    }

    fs::path m_store;
    std::string m_lisbon, m_porto;
};

TEST_F(RepWizardWindowTest, AWalkThroughMakesTheReportAndCopiesItToTheDesktop)
{
    MessageBoxScript boxes;
    // The desktop folder is removed first, so the copy gets the plain name tmprep.html and its
    // presence shows the wizard made it.
    fs::remove_all(ReportUtils::GetDesktopFolder());
    ZelnotesReporterValues values;
    values.Folder = u"Travel";
    values.Title = u"Portugal";
    std::string overview;
    GuiTestKit::Script script;
    script
        .When([] { return Wizard() != nullptr; },
              [&] {
                  TfrmRepWizard& w = *Wizard();
                  EXPECT_EQ(w.get_title(), "Report Wizard");
                  // The folder given in values fills the list, and Back is disabled on the first
                  // step.
                  EXPECT_EQ(w.Files().Names(), (Strings{"Lisbon", "Porto"}));
                  EXPECT_FALSE(w.BackButton().get_sensitive());
                  w.SelectFile(1);
                  // Moving Porto up selects it at index 0, so the report lists Porto before
                  // Lisbon.
                  w.btnMoveUpClick();
                  EXPECT_EQ(w.SelectedFile(), 0);
                  w.NextButton().clicked();
                  EXPECT_EQ(w.TitleBox().Text(), "Portugal");
                  w.TitleBox().SetText("  ");
                  w.NextButton().clicked(); // refused: no title
                  // The blank title raises the message box checked below and keeps the wizard on
                  // step 1.
                  EXPECT_EQ(w.Step(), 1);
                  w.TitleBox().SetText("Portugal in spring");
                  w.NextButton().clicked();
                  w.LimitNoteCheck().set_active(false);
                  // Unchecking the note limit disables its box, and the overview then has no
                  // note-limit line.
                  EXPECT_FALSE(w.NoteLimitBox().get_sensitive());
                  w.NextButton().clicked();
                  w.NextButton().clicked();
                  // Two more clicks reach step 4, the template page.
                  EXPECT_EQ(w.Step(), 4);
                  w.TemplateBox().set_active_text("Journal");
                  EXPECT_NE(w.DescriptionView().get_buffer()->get_text(), "<<no description available>>");
                  w.NextButton().clicked();
                  // The overview text is kept here so it can be checked after the wizard closes.
                  overview = w.OverviewView().get_buffer()->get_text();
                  w.NextButton().clicked(); // generates
              })
        .When([] { return Wizard()->Step() == 7; },
              [&] {
                  TfrmRepWizard& w = *Wizard();
                  EXPECT_TRUE(w.ReRenderButton().get_visible());
                  // Step 7 is the result page: Re-render shows and Next becomes Finish.
                  EXPECT_EQ(w.NextButton().get_label(), "_Finish");
                  EXPECT_FALSE(w.CopyToDesktopChecked()); // as stored
                  // The copy checkbox is found by its label; ticking it is stored as
                  // RepCreateShortCut, which reads true at the end.
                  Gtk::CheckButton* copy = GuiTestKit::Find<Gtk::CheckButton>(
                      w, [](Gtk::CheckButton& b) { return b.get_label() == "Copy report to the Desktop"; });
                  ASSERT_NE(copy, nullptr);
                  copy->set_active(true);
                  w.NextButton().clicked();
              });
    script.Start();
    // Blocks until the wizard closes while the script runs in its loop.
    ShowReportWizard(values);
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(values.Success);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Please, enter report title!");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Title not entered");
    EXPECT_NE(overview.find("Design template:\n - \"Journal\""), std::string::npos) << overview;
    EXPECT_EQ(overview.find("Each note is limited"), std::string::npos);

    const std::string copy = ReportUtils::GetDesktopFolder() + "/tmprep.html";
    ASSERT_TRUE(fs::exists(copy));
    const std::string report = TestEnvironment::ReadFile(copy);
    EXPECT_NE(report.find("Portugal in spring"), std::string::npos);
    EXPECT_LT(report.find("Porto guide"), report.find("Lisbon guide")); // the order of the list
    // The new title becomes the only MRU entry, stored with a trailing CRLF, and the chosen
    // template becomes the default.
    EXPECT_EQ(Reports("MRUTitles"), "Portugal in spring\r\n");
    EXPECT_EQ(Reports("RepDefTemplate"), "Journal");
    TRegistry reg;
    reg.OpenKey(TRepWizardSettings::RegistryKey, false);
    EXPECT_FALSE(reg.ReadBool("RepLimitNote"));
    EXPECT_TRUE(reg.ReadBool("RepCreateShortCut"));
}

TEST_F(RepWizardWindowTest, CancelEndsWithoutSuccessAndStoresTheTitleTypedAfterClearing)
{
    {
        TRegistry reg;
        reg.OpenKey(TRepWizardSettings::RegistryKey, true);
        reg.WriteString("MRUTitles", "Old one\r\nOld two\r\n");
    }
    const fs::path desktop = ReportUtils::GetDesktopFolder();
    fs::remove_all(desktop);
    ZelnotesReporterValues values;
    GuiTestKit::Script script;
    script.When([] { return Wizard() != nullptr; },
                [&] {
                    TfrmRepWizard& w = *Wizard();
                    w.NextButton().clicked();
                    // The stored titles come first, then the entry that clears the list.
                    EXPECT_EQ(w.TitleBox().Items(), (Strings{"Old one", "Old two", "--CLEAR ALL--"}));
                    // Choosing the clear entry empties the list, leaving only its own label.
                    w.TitleBox().set_active(2);
                    EXPECT_EQ(w.TitleBox().Items(), Strings{"-- CLEAR LIST --"});
                    w.TitleBox().SetText("Fresh");
                    w.CancelButton().clicked();
                });
    script.Start();
    ShowReportWizard(values);
    EXPECT_FALSE(script.TimedOut());
    EXPECT_FALSE(values.Success);
    // Cancel still saves the title typed after clearing, in place of the old titles, and nothing
    // reaches the desktop.
    EXPECT_EQ(Reports("MRUTitles"), "Fresh\r\n");
    EXPECT_FALSE(fs::exists(desktop));
}

TEST_F(RepWizardWindowTest, ARunningGenerationIsCancelledByReRenderAndByCancel)
{
    // Enough notes that a run is still going when the next step of the script comes.
    const std::string body(20000, 'w');
    // 300 notes of 20000 characters each keep a run going long enough for the script to act during
    // it.
    for (int i = 0; i < 300; ++i)
        ReportTestSupport::WriteNote(m_store / "Many", "Note " + std::to_string(i), "<P>" + body + "</P>");
    fs::remove_all(ReportUtils::GetDesktopFolder());
    {
        TRegistry reg;
        reg.OpenKey(TRepWizardSettings::RegistryKey, true);
        // With RepCreateShortCut on, a finished run would copy to the desktop, so an absent
        // desktop folder shows the cancel stopped it.
        reg.WriteBool("RepCreateShortCut", true);
    }
    ZelnotesReporterValues values;
    values.Folder = u"Many";
    // A run counts as underway once the wizard is busy and the notes bar has moved.
    auto running = [] { return Wizard()->Busy() && Wizard()->NotesBar().get_fraction() > 0; };
    // Six Next clicks go from the file list past the overview; the sixth starts the generation.
    auto toOverview = [] {
        for (int step = 0; step < 6; ++step)
            Wizard()->NextButton().clicked();
    };

    // "Cancel" during the first run closes the wizard: no success, nothing copied.
    GuiTestKit::Script cancelled(std::chrono::seconds(60));
    cancelled.When([] { return Wizard() != nullptr; }, toOverview).When(running, [] {
        Wizard()->CancelButton().clicked();
    });
    cancelled.Start();
    ShowReportWizard(values);
    // Done shows both steps ran within the 60 seconds.
    EXPECT_TRUE(cancelled.Done());
    EXPECT_FALSE(values.Success);
    EXPECT_FALSE(fs::exists(ReportUtils::GetDesktopFolder()));

    // "Re-render" pressed during a run cancels it and goes back to the overview.
    GuiTestKit::Script script(std::chrono::seconds(60));
    script.When([] { return Wizard() != nullptr; }, toOverview)
        .When([] { return Wizard()->Step() == 7; },
              [] {
                  Wizard()->BackButton().clicked();
                  // The click runs the generation before it returns: it goes from a loop pass of its
                  // own, so the script's next step comes during the run.
                  Glib::signal_idle().connect_once([] { Wizard()->ReRenderButton().clicked(); });
              })
        .When(running,
              [] {
                  TfrmRepWizard& w = *Wizard();
                  EXPECT_FALSE(w.NextButton().get_sensitive());
                  // During a run Re-render acts as Cancel: the wizard goes back to step 5, the
                  // overview, with both bars at zero.
                  w.ReRenderButton().clicked(); // as "Cancel"
                  EXPECT_EQ(w.Step(), 5);
                  EXPECT_EQ(w.GeneralBar().get_fraction(), 0);
                  EXPECT_EQ(w.NotesBar().get_fraction(), 0);
              })
        .When([] { return !Wizard()->Busy(); },
              [] {
                  // Once the cancelled run has ended, the wizard stays on the overview and Next is
                  // enabled again.
                  EXPECT_EQ(Wizard()->Step(), 5);
                  EXPECT_TRUE(Wizard()->NextButton().get_sensitive());
                  Wizard()->CancelButton().clicked();
              });
    script.Start();
    ShowReportWizard(values);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(values.Success);
}

TEST_F(RepWizardWindowTest, DroppedHtmlFilesAreAddedAfterTheQuestion)
{
    const std::string other = ReportTestSupport::WriteNote(m_store / "Other", "Faro", "<P>sun</P>");
    TestEnvironment::WriteFile(m_store / "Other" / "list.txt", "x");
    // The wizard is built without ShowReportWizard, so WMDropFiles and the list are called and
    // checked directly.
    TfrmRepWizard wizard("Travel", "Trips");
    MessageBoxScript boxes;
    // The first question is answered Cancel and the second OK.
    boxes.Answer({IDCANCEL, IDOK});
    const Strings dropped{other, (m_store / "Other" / "list.txt").string(), m_lisbon, (m_store / "Other").string()};
    // The first drop is refused. Only Faro is offered, since list.txt, the already listed Lisbon
    // and the folder are filtered out.
    wizard.WMDropFiles(dropped);
    EXPECT_EQ(wizard.Files().Names(), (Strings{"Lisbon", "Porto"}));
    wizard.WMDropFiles(dropped);
    EXPECT_EQ(wizard.Files().Names(), (Strings{"Lisbon", "Porto", "Faro"}));
    // With no HTML file to add no question is asked, so there are two boxes in all.
    wizard.WMDropFiles({(m_store / "Other" / "list.txt").string()}); // asks nothing
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "Add 1 HTML file(s) to list?");
    EXPECT_EQ(boxes.Boxes()[1].caption, "Confirm add");

    // Remove asks with the full path; only Yes removes.
    boxes.Answer({IDNO, IDYES});
    // The first Remove is answered No and keeps Lisbon; the second, answered Yes, removes it.
    wizard.SelectFile(0);
    wizard.btnRemoveClick();
    wizard.btnRemoveClick();
    EXPECT_EQ(wizard.Files().Names(), (Strings{"Porto", "Faro"}));
    // Box 2 is the first remove question, and it names the full path.
    EXPECT_EQ(boxes.Boxes()[2].text, "Are you sure to remove\n\"" + m_lisbon + "\"\nfrom list?");
    EXPECT_EQ(boxes.Boxes()[2].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
}

} // namespace
