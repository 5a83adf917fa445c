/*
 * Registers one screen per report-wizard step. WizardOn builds a wizard over three notes of the
 * sample store, then clicks Next while pumping messages until the wizard reaches the wanted step
 * or ten seconds pass. Step 6 is shown by advancing to 7 and then pressing Back.
 */
#include "apps/screenshot/Screens.h"
#include "core/NoteStore.h"
#include "platform/ui/Ui.h"
#include "reports/wizard/gtk/RepWizard.h"

#include <chrono>

// The report wizard on each of its steps, over notes of the sample store.
namespace {

std::unique_ptr<Gtk::Window> WizardOn(const Screens::Sample& sample, int step)
{
    auto wizard = std::make_unique<TfrmRepWizard>("Travel/Italy", "Trips of the year");
    NoteStore store(sample.folderToStore);
    wizard->AddFiles({store.NotePath("Travel/Norway", "Fjord ferries"),
                      store.NotePath("About music/Jazz", "Kind of Blue"),
                      store.NotePath("Recipes", "Sourdough bread")});
    wizard->SelectFile(1);
    wizard->show();
    // Generating happens between steps 6 and 7; step 6 is shown as it looks after a report was made.
    const int target = step == 6 ? 7 : step;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Next is clicked only while it is enabled and never on step 6, where the loop just waits for
    // the wizard to move to 7 by itself. For example, target 3 takes three clicks from step 0.
    while (wizard->Step() < target && std::chrono::steady_clock::now() < giveUp) {
        if (wizard->NextButton().get_sensitive() && wizard->Step() != 6)
            wizard->NextButton().clicked();
        Ui::ProcessMessages(10);
    }
    if (step == 6)
        wizard->BackButton().clicked();
    return wizard;
}

struct WizardScreens {
    WizardScreens()
    {
        const char* names[] = {"files",    "general",  "format",     "contents",
                               "template", "overview", "generating", "finish"};
        // step is the zero-based index that WizardOn compares with Step(), while the screen names
        // count from 1, so "wizard-7" opens step 6.
        for (int step = 0; step < 8; ++step)
            Screens::Register({"wizard-" + std::to_string(step + 1),
                               std::string("report wizard (TfrmRepWizard), step ") + names[step],
                               [step](const Screens::Sample& sample) { return WizardOn(sample, step); }});
    }
};
const WizardScreens wizardScreens;

} // namespace
