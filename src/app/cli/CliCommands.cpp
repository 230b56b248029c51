#include "app/cli/CliCommand.h"

#include <array>

namespace quillary::cli {

// Subcommands register here, one entry each, their code in a file of its own.
std::span<const CliCommand> cliCommands() {
    static const std::array<CliCommand, 0> commands{};
    return commands;
}

}  // namespace quillary::cli
