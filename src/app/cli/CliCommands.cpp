#include "app/cli/CliCommand.h"

#include <array>

namespace quillary::cli {

int runEval(std::span<char* const> args);

// Subcommands register here, one entry each, their code in a file of its own.
std::span<const CliCommand> cliCommands() {
    static const std::array<CliCommand, 1> commands{{
        {"eval", "[EXPR ...]", "evaluate expressions in one symbol table (one per line from stdin without EXPR)", runEval},
    }};
    return commands;
}

}  // namespace quillary::cli
