#pragma once

#include "automation/ZelnotesValues.h"

namespace Gtk {
class Window;
}
namespace NotesTree {
class WebBrowser;
}

// The report wizard behind TZelnotesReporter.Show: runs it on values.Folder and values.Title;
// Success tells whether it closed with "Finish". Then, as the last step asked, the report opens (in
// browser when one is given, else with the desktop's handler) and is copied to the desktop. Raises
// when no window can open (no display).
void ShowReportWizard(ZelnotesReporterValues& values, NotesTree::WebBrowser* browser = nullptr,
                      Gtk::Window* owner = nullptr);
