#pragma once

#include <cstddef>
#include <string_view>

#include "record_io/fixed_text.h"

// The names of the files a training run gives its own names, and how long
// a name can be that the console or a parameter file gives: what both
// programs, the checker and the import hold the same.
namespace network {

// A name read from the console (A20) or from a parameter record keeps its
// first 20 characters.
inline constexpr std::size_t file_name_length = 20;
using FileName = record_io::FixedText<file_name_length>;

// The weight file that Quendar writes, and reads back for a continued run;
// Vosmerk reads it under the name its parameter file gives.
inline constexpr char final_weights_name[] = "FinalWeights.dat";
// The weights a training run stopped during training has reached, in the
// rows of the weight file.
inline constexpr char stopped_weights_name[] = "StoppedWeights.dat";
// Quendar's error log.
inline constexpr char error_log_name[] = "error.dat";

// A prediction parameter file names either weight file.
static_assert(std::string_view(final_weights_name).size() <= file_name_length);
static_assert(std::string_view(stopped_weights_name).size() <= file_name_length);

}  // namespace network
