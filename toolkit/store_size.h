#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "toolkit/findings.h"

namespace toolkit {

// The memory a run's stores are held against: what the machine can give a
// run now, as the programs measure it, or a figure the user gives.
struct UsableMemory {
  std::optional<std::size_t> bytes;  // no value when the machine does not tell
  bool given = false;
};

// "5.22 GiB": three digits and a binary unit.
std::string size_text(std::size_t bytes);

// What the stores of a run take, `need` bytes by the program's own size
// rules (no value when the count overflows), against the usable memory:
// more than it is an error, since the program then stops with "insufficient
// virtual memory" before it reads a `row`; more than half of it a warning.
// Nothing when they fit.
struct StoreVerdict {
  Severity severity = Severity::error;
  std::string text;
};
std::optional<StoreVerdict> store_verdict(const std::string& program, const std::string& row,
                                          std::optional<std::size_t> need, const UsableMemory& memory);

}  // namespace toolkit
