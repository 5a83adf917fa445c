#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

// The one message box of the whole system, with the flag and result values callers know from
// MessageBox(owner, text, caption, flags). It runs a modal Gtk::MessageDialog (transient for owner
// when one is given) and returns the ID* value of the button pressed. Closing the box counts as
// Cancel when it has one and as OK for a lone OK; boxes without either cannot be closed that way.
// Without a display, or before the program has brought GTK up (Ui::InitGtk, MessageBoxDialog.h), it writes
// the box to stderr and returns its default button.

// Buttons.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;

// Icons.
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0xF0;

// Default button (the first when the number is beyond the box's buttons).
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Modality: every box here is modal for its owner; the values are accepted so calls read as written.
inline constexpr unsigned MB_APPLMODAL = 0x0000;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

// Results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int MessageBox(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags);

// The ID* values of the buttons a box with these flags shows, in their order.
std::vector<int> MessageBoxButtons(unsigned flags);
// The ID* value of the box's default button.
int MessageBoxDefaultButton(unsigned flags);

// Test seam: while a MessageBoxScript exists, no window opens. Each box takes the next queued answer
// (the default button when the queue is empty) and is recorded.
class MessageBoxScript {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned flags = 0;
        GtkWindow* owner = nullptr;
        int result = 0;
        bool answered = false; // false when the queue was empty and the default button answered
    };

    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Queues answers in the order the boxes will appear.
    void Answer(int reply);
    void Answer(std::initializer_list<int> replies);

    // Every box shown so far, oldest first.
    std::vector<Shown> Boxes() const;
    // Answers not taken yet.
    std::size_t Pending() const;
};
