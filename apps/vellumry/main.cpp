#include "Command.h"
#include "DebugM.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace Command {
namespace {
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

Handler RunCompanion(std::string program, std::string command)
{
    return [program = std::move(program), command = std::move(command)](const std::vector<std::string>& args) {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return Fail(command + ": cannot find the program's folder: " + error.message());
        std::vector<std::string> arguments{(self.parent_path() / program).string(), command};
        arguments.insert(arguments.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::cout.flush();
        ::execv(argv.front(), argv.data());
        return Fail(command + ": cannot run " + arguments.front() + ": " + std::strerror(errno));
    };
}
} // namespace Command

namespace {
void PrintHelp(std::ostream& out)
{
    auto entries = Command::All();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    out << "Usage: vellumry COMMAND [OPTIONS]\n\nCommands:\n";
    for (const auto& e : entries)
        out << "  " << e.usage << "\n      " << e.summary << "\n";
    out << "\nExit status: 0 success, 1 nothing found, 2 bad usage or failure.\n";
}
} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    DebugM::Initialize();
    if (argc < 2)
        return (PrintHelp(std::cerr), Command::Failure);
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help")
        return (PrintHelp(std::cout), Command::Ok);
    for (const auto& e : Command::All()) {
        if (e.name != name)
            continue;
        try {
            const int rc = e.handler(std::vector<std::string>(argv + 2, argv + argc));
            DebugM::Finalize();
            return rc;
        } catch (const std::exception& ex) {
            DebugM::Log("vellumry." + name);
            return Command::Fail(ex.what());
        }
    }
    return Command::Fail("unknown command \"" + name + "\" (see vellumry --help)");
}
