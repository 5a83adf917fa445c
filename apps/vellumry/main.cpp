/*
 * Holds the command registry and the program's entry point. Register appends to a function-local
 * static vector, so registrations from other files' static initializers work whatever their order.
 * main handles --version and help, finds the command by name, and checks for --help. For commands
 * not handed over, it also sets the locale, runs prepare and initializes DebugM before calling the
 * handler. An escaping std::exception becomes a Failure. RunCompanion builds a handler that
 * replaces this process with a program in the same folder.
 */
#include "apps/vellumry/Command.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace Command {
namespace {
// Constructed on first use, so a registration in another file that runs before this file's statics
// still finds a valid vector.
std::vector<Entry>& Table()
{
    static std::vector<Entry> table;
    return table;
}
} // namespace

void Register(Entry entry)
{
    Table().push_back(std::move(entry));
}

const std::vector<Entry>& All()
{
    return Table();
}

int Fail(const std::string& message)
{
    std::cerr << "vellumry: " << message << "\n";
    return Failure;
}

std::string UnreadSettings(const TOptions& options)
{
    std::string text = "the settings cannot be read";
    const char* separator = ": ";
    for (const std::string& value : options.UnreadValues()) {
        text += separator + value;
        separator = "; ";
    }
    return text + " (vellumry settings --set NAME=VALUE writes a value anew)";
}

Handler RunCompanion(std::string program, std::string command)
{
    return [program = std::move(program), command = std::move(command)](const std::vector<std::string>& args) {
        std::error_code error;
        // On Linux, the link /proc/self/exe names the running program; the companion is looked up
        // beside it.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return Fail(command + ": cannot find the program's folder: " + error.message());
        // For example, args {"--max", "3", "cat"} for search run "<dir>/<program> search --max 3
        // cat".
        std::vector<std::string> arguments{(self.parent_path() / program).string(), command};
        arguments.insert(arguments.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Flushed because execv replaces the process and would drop anything still buffered.
        std::cout.flush();
        ::execv(argv.front(), argv.data());
        // Reached only when execv fails; on success it never returns.
        return Fail(command + ": cannot run " + arguments.front() + ": " + std::strerror(errno));
    };
}
} // namespace Command

namespace {
void PrintHelp(std::ostream& out)
{
    // Sorts a copy for the help text, so the registry keeps its registration order.
    auto entries = Command::All();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    out << "Usage: vellumry COMMAND [OPTIONS]\n\nCommands:\n";
    for (const auto& e : entries)
        out << "  " << e.usage << "\n      " << e.summary << "\n";
    out << "\nvellumry COMMAND --help describes one command; vellumry --version prints the version.\n"
        << "Exit status: 0 success, 1 nothing found, 2 bad usage or failure.\n";
}

void PrintCommandHelp(std::ostream& out, const Command::Entry& entry)
{
    out << "Usage: vellumry " << entry.usage << "\n\n" << entry.summary << "\n";
}

const Command::Entry* FindCommand(const std::string& name)
{
    for (const auto& e : Command::All())
        if (e.name == name)
            return &e;
    return nullptr;
}

bool IsHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}
} // namespace

int main(int argc, char** argv)
{
    // With no command, help goes to stderr and the status is Failure.
    if (argc < 2)
        return (PrintHelp(std::cerr), Command::Failure);
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (name == "--version") {
        std::cout << std::filesystem::path(argv[0]).filename().string() << " " << VELLUMRY_VERSION << "\n";
        return Command::Ok;
    }
    if (IsHelp(name) || name == "help") {
        if (args.empty())
            return (PrintHelp(std::cout), Command::Ok);
        if (const Command::Entry* entry = FindCommand(args.front()))
            return (PrintCommandHelp(std::cout, *entry), Command::Ok);
        return Command::Fail("unknown command \"" + args.front() + "\" (see vellumry --help)");
    }
    const Command::Entry* entry = FindCommand(name);
    if (!entry)
        return Command::Fail("unknown command \"" + name + "\" (see vellumry --help)");
    // A command a companion program runs gets its locale there; loading it here too would cost each run.
    if (!entry->handedOver)
        std::setlocale(LC_ALL, ""); // before any thread starts
    // "--help" anywhere before a "--" (or "-h" first) asks for the command's description instead of
    // running it; a later "-h" may be a search word.
    if (!args.empty() && args.front() == "-h")
        return (PrintCommandHelp(std::cout, *entry), Command::Ok);
    // Stops at "--", so a later "--help" can be a search word.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help")
            return (PrintCommandHelp(std::cout, *entry), Command::Ok);
    }
    if (!entry->handedOver) {
        if (entry->prepare)
            entry->prepare(args);
        // Only for commands run here; a handed-over command's handler replaces the process via
        // exec.
        DebugM::Initialize();
    }
    try {
        // The handler's return value is the exit status; an exception is logged under
        // "vellumry.<name>" and its message printed.
        const int rc = entry->handler(args);
        DebugM::Finalize();
        return rc;
    } catch (const std::exception& ex) {
        DebugM::Log("vellumry." + name);
        return Command::Fail(ex.what());
    }
}
