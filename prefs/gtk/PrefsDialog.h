#pragma once

#include "automation/ZelnotesValues.h"

namespace Gtk {
class Window;
}

// The preferences dialog behind TZelnotesPrefs.Show, opened on page; Success tells whether it closed
// with OK (the settings then saved). Raises when no window can open (no display).
void ShowPreferences(ZelnotesPrefsValues& values, int page, Gtk::Window* owner = nullptr);
