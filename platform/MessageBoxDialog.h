#pragma once

#include "platform/MessageBox.h"

#include <string>

// Where the GTK dialog joins MessageBox. The platform layer carries no GTK, so that programs without
// windows (the command line) start without loading it; the GTK start-up (Ui::InitGtk) registers the
// dialog here. Until then, every box is answered as without a display.
namespace MessageBoxDialog {

// Shows the box and returns the ID* value of the button pressed; 0 when it could not be shown.
using Show = int (*)(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags);

void Register(Show show);

// A button's label, with its mnemonic mark for the dialog ("_Yes") or plain for text ("Yes").
std::string ButtonLabel(int id, bool mnemonic);

} // namespace MessageBoxDialog
