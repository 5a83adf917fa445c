#include "apps/vellumry/CmdAdd.h"
#include "apps/vellumry/Command.h"
#include "apps/vellumry/ToolCommands.h"

// Commands of the companion programs (VELLUMRY_COMPANION and VELLUMRY_TOOLS, beside this one): listed
// here, run there.
namespace {
const CommandRegistration add({AddCommand::Name, AddCommand::Usage, AddCommand::Summary,
                               Command::RunCompanion(VELLUMRY_COMPANION, AddCommand::Name), true});

const bool toolsListed = [] {
    for (const ToolCommands::Description& tool : ToolCommands::All)
        Command::Register(
            {tool.name, tool.usage, tool.summary, Command::RunCompanion(VELLUMRY_TOOLS, tool.name), true});
    return true;
}();
} // namespace
