#pragma once

#include <string>
#include <variant>
#include <vector>

#include "data/tune/tune_request.h"

namespace data::tune {

// The arguments after `qvdata tune`: the request, or why it is none.
std::variant<TuneRequest, std::string> parse_tune_arguments(const std::vector<std::string>& arguments);

// The part of --help that tells of tune.
const char* tune_help_text();

}  // namespace data::tune
