#include "apps/vellumry/Command.h"
#include "apps/vellumry/ToolCommands.h"

// Commands of the companion program VELLUMRY_TOOLS, beside this one: listed here, run there.
namespace {
const bool toolsListed = [] {
    for (const ToolCommands::Description& tool : ToolCommands::All)
        Command::Register(
            {tool.name, tool.usage, tool.summary, Command::RunCompanion(VELLUMRY_TOOLS, tool.name), true});
    return true;
}();
} // namespace
