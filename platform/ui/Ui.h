#pragma once

// The process-wide side of the GUI: bringing GTK up and letting a long operation keep its windows alive.
namespace Ui {

// The one GTK start-up of the system: brings GTK up when nobody in this process has (a library loaded
// by a host that does not use GTK), and makes message boxes real dialogs. False without a display;
// then no window can open and message boxes answer as without one. Call on the main thread.
bool InitGtk();

// Dispatches what is pending in the main context without waiting for more, then sleeps sleepMs
// milliseconds: the long operations of the system call it between steps so their progress window
// repaints and its "Cancel" is seen. A source that stays ready for ever cannot hold it: it stops
// after a bounded number of dispatches.
void ProcessMessages(int sleepMs = 0);

} // namespace Ui
