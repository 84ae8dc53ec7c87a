#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "record_io/detail/run_time_error.h"
#include "record_io/detail/value_scanner.h"

namespace record_io::detail {

// Stores a scanned value into one item of each kind. Each gives the error
// the value is for that kind of item, or nothing when the value is stored
// (a null value stores nothing). The target is changed only on success.
// A slash never reaches them.
std::optional<ErrorNumber> assign_to_integer(const ScannedValue& value, std::int32_t& target);
std::optional<ErrorNumber> assign_to_single(const ScannedValue& value, float& target);
std::optional<ErrorNumber> assign_to_double(const ScannedValue& value, double& target);
// A text item of `length` characters: the first `length` characters of a
// longer value, a shorter one followed by blanks.
std::optional<ErrorNumber> assign_to_text(const ScannedValue& value, char* target, std::size_t length);

}  // namespace record_io::detail
