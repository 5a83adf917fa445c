/*
 * Runs the report wizard modally on the automation values and, only when it closes with Finish,
 * opens the report and copies it to the desktop as its last step asked.
 */
#include "reports/wizard/gtk/ReportWizardDialog.h"

#include "platform/Utf.h"
#include "platform/ui/Ui.h"
#include "reports/wizard/RepWizardModel.h"
#include "reports/wizard/gtk/RepWizard.h"

#include <stdexcept>

void ShowReportWizard(ZelnotesReporterValues& values, NotesTree::WebBrowser* browser, Gtk::Window* owner)
{
    // Set before anything can throw, so a failed start leaves Success false.
    values.Success = false;
    if (!Ui::InitGtk())
        throw std::runtime_error("the report wizard needs a display");
    std::string report;
    bool open = false, copy = false;
    {
        // The wizard's results are read inside this block, so the wizard is destroyed and saves
        // its choices before the report is opened or copied.
        TfrmRepWizard wizard(Utf::ToUtf8(values.Folder), Utf::ToUtf8(values.Title));
        values.Success = wizard.ShowModal(owner);
        report = wizard.ReportPath();
        open = wizard.OpenReportChecked();
        copy = wizard.CopyToDesktopChecked();
    }
    if (!values.Success)
        return;
    if (open)
        RepWizard::OpenReport(report, browser);
    if (copy)
        RepWizard::CopyReportToDesktop(report);
}
