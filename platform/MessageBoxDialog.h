#pragma once

#include "MessageBox.h"

#include <string>

// Where the GTK dialog joins MessageBox. The platform layer carries no GTK, so that programs without
// windows (the command line) start without loading it; a program that can show windows links the
// dialog (vellumry_messagebox_gtk, which vellumry_ui brings along), and the dialog registers itself
// here before main runs. Without it, every box is answered as without a display.
namespace MessageBoxDialog {

// Shows the box and returns the ID* value of the button pressed; 0 when no display can be opened.
using Show = int (*)(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags);

void Register(Show show);

// A button's label, with its mnemonic mark for the dialog ("_Yes") or plain for text ("Yes").
std::string ButtonLabel(int id, bool mnemonic);

} // namespace MessageBoxDialog
