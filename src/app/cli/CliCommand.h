#pragma once

#include <span>
#include <string_view>

namespace quillary::cli {

// One subcommand of quillary-cli. `run` gets the arguments after the subcommand's
// name and returns the process exit status.
struct CliCommand {
    std::string_view name;
    std::string_view usage;    // argument synopsis shown by --help
    std::string_view summary;  // one line for --help
    int (*run)(std::span<char* const> args);
};

std::span<const CliCommand> cliCommands();

}  // namespace quillary::cli
