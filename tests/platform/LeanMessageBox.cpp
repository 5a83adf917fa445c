// A program on the platform layer alone, without the GTK dialog: says whether GTK is loaded in it,
// then exits with the answer of one box.
#include "platform/MessageBox.h"

#include <cstring>
#include <iostream>
#include <link.h>

int main()
{
    bool gtk = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            if (std::strstr(info->dlpi_name, "libgtk-3"))
                *static_cast<bool*>(found) = true;
            return 0;
        },
        &gtk);
    std::cout << (gtk ? "GTK loaded" : "no GTK") << std::endl;
    return MessageBox(nullptr, "Are you sure?", "Delete", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
}
