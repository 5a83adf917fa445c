#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The windows scripts/screenshot can show. Each lives in its own Screen<Name>.cpp with a static
// ScreenRegistration, so adding one touches no shared list.
namespace Gtk {
class Window;
}

namespace Screens {

// What every screen finds when it opens: a store with folders and notes, and settings pointing at it.
struct Sample {
    std::string folderToStore; // ends in "/"
};

struct Entry {
    std::string name;
    std::string summary;
    // Opens the window: a modal one returns when it has closed (and nullptr), another returns at
    // once with the window, which lives until the picture is taken.
    using Open = std::function<std::unique_ptr<Gtk::Window>(const Sample&)>;
    Open open;
};

void Register(Entry entry);
const std::vector<Entry>& All();

// Makes the sample store under the user's documents folder and points the settings at it.
Sample MakeSample();

} // namespace Screens

struct ScreenRegistration {
    ScreenRegistration(std::string name, std::string summary, Screens::Entry::Open open)
    {
        Screens::Register({std::move(name), std::move(summary), std::move(open)});
    }
};
