#pragma once

#include <functional>
#include <string>
#include <vector>

class TOptions;

// Each command of the command line lives in its own file and registers itself with a static
// CommandRegistration, so commands are added without touching a shared list.
namespace Command {

// Exit codes of every command.
constexpr int Ok = 0;
constexpr int NotFound = 1;
constexpr int Failure = 2;

using Handler = std::function<int(const std::vector<std::string>& args)>;

struct Entry {
    std::string name;
    std::string usage;   // one line: "tree [--notes]"
    std::string summary; // one line for --help
    Handler handler;
    // Runs in a companion program, which reads the settings itself: nothing is read here first.
    bool handedOver = false;
    // Sets off, before the settings are read, work of the command that needs none of them (add starts
    // fetching its page). Called just before the handler, with the same arguments.
    std::function<void(const std::vector<std::string>& args)> prepare = nullptr;
};

void Register(Entry entry);
const std::vector<Entry>& All();

// Prints "vellumry: <message>" on stderr and returns Failure.
int Fail(const std::string& message);

// Why the settings could not be loaded, naming each value that could not be read and how to set it
// anew ("the settings cannot be read: SaveImages: stored as REG_SZ ...").
std::string UnreadSettings(const TOptions& options);

// The handler of a command that lives in a companion program beside this one: it replaces this
// process with that program, given the command and its arguments unchanged, so the companion's
// exit status is the command's. Returns Failure only when the program cannot be started.
Handler RunCompanion(std::string program, std::string command);

} // namespace Command

struct CommandRegistration {
    explicit CommandRegistration(Command::Entry entry) { Command::Register(std::move(entry)); }
};
