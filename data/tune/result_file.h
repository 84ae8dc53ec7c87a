#pragma once

#include <optional>
#include <string>

#include "data/tune/trial_run.h"
#include "network/network_shape.h"

namespace data::tune {

// A trial's result at one budget as its own small file in the search's
// directory: tab-separated lines, every double in the shortest text that
// reads back as the same double and every best weight as the 8 hex digits
// of its bits, so that a search resumed from the files decides exactly as
// one that never stopped.
std::string result_file_name(std::size_t trial, std::int32_t budget);
std::string result_text(const TrialResult& result);
// The result of the text, its weights of `shape`, or nothing when the text
// is not one (a file cut short).
std::optional<TrialResult> read_result(const std::string& text, network::NetworkShape shape);

// The words of NAME.tune and the result files for how a trial ended.
const char* end_word(TrialEnd end);

}  // namespace data::tune
