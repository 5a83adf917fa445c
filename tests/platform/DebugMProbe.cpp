// Starts as a program does: reads the debug switch once, then writes one entry of each kind.
// Prints "on" or "off" for the switch it found.
#include "core/DebugM.h"

#include <iostream>
#include <stdexcept>

int main()
{
    DebugM::Initialize();
    std::cout << (DebugM::DebugModeOn() ? "on" : "off") << std::flush;
    try {
        throw std::runtime_error("cannot read");
    } catch (...) {
        DebugM::Log("ReportUtils.LoadNodeFromFile");
    }
    DebugM::LogMessage("hello");
    DebugM::Guarded("TfrmMain", [] { throw std::logic_error("x"); });
    DebugM::Finalize();
    return 0;
}
