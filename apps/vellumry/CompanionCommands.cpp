#include "apps/vellumry/CmdAdd.h"
#include "apps/vellumry/Command.h"

// Commands of the companion program (VELLUMRY_COMPANION, beside this one): listed here, run there.
namespace {
const CommandRegistration add({AddCommand::Name, AddCommand::Usage, AddCommand::Summary,
                               Command::RunCompanion(VELLUMRY_COMPANION, AddCommand::Name)});
} // namespace
