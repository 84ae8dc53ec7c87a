#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/command_line.h"

namespace data {

// One option of one command: the parser finds it here, --help prints it
// and the man page is held to it. An option that takes a value has an
// argument; a flag has none.
struct Option {
  std::string_view name;      // "--class"
  std::string_view argument;  // as --help shows the value: "COLUMN"; empty for a flag
  Action command;
  // The lines --help shows; empty for an option shown beside the one before
  // it ("--scale, --no-scale").
  std::string_view help;
  // Takes the value (empty for a flag) into the request: the usage error,
  // or nothing.
  std::string (*set)(CommandLine& command, std::string_view name, const std::string& value);
};

// Every option, in the order --help shows them.
std::span<const Option> options();

// The option of a command by its name, or null.
const Option* find_option(Action command, std::string_view name);

// The option lines of --help for one command.
std::string options_help(Action command);

}  // namespace data
