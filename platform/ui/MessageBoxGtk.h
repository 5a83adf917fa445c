#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace Ui {

// The real dialog behind MessageBox, run through ModalLoop; InitGtk registers it.
int ShowMessageBoxDialog(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags);

} // namespace Ui
