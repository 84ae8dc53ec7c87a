#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace data {

// The targets of a class's output and the range of scaled numeric targets,
// when neither the command line nor another import gives them.
constexpr double default_low_target = 0.1;
constexpr double default_high_target = 0.9;

// What `qvdata import` is asked to do.
struct ImportRequest {
  std::string csv_file;
  std::optional<std::string> output_name;  // NAME of NAME.Pat, NAME.Par, ...

  // The columns: a class column, whose labels become one target each, with
  // every other column an input; or the first N inputs and the next M
  // targets; or the roles of another import.
  std::optional<std::string> class_column;  // a number from 1, or a header name
  std::vector<std::string> ignored_columns;
  std::optional<std::size_t> inputs;
  std::optional<std::size_t> outputs;
  std::optional<std::string> scale_from;  // OTHER.qvdata
  std::vector<std::string> text_columns;  // input columns whose values are categories

  // The fields that stand for a missing value besides an empty one, NA,
  // NaN and ?; and whether an input's missing value leaves its row out
  // instead of being filled in.
  std::vector<std::string> missing_values;
  bool drop_missing = false;

  // The rows: a second table as the test set, or a fraction held out.
  std::optional<std::string> test_file;
  std::optional<double> split;
  std::optional<std::uint64_t> seed;

  char separator = 0;  // ',' or ';'; 0: the first line decides
  bool decimal_comma = false;
  std::optional<bool> header;  // given, or the first line decides

  std::optional<bool> scale;  // given, or on
  // The targets a class's output learns, and the range numeric targets are
  // scaled to: given, or the other import's, or 0.1 and 0.9.
  std::optional<double> low_target;
  std::optional<double> high_target;

  std::optional<double> eta;
  std::optional<double> alpha;
  std::optional<std::size_t> hidden;
  // The Error Tolerance: its root-mean-square part, on top of the overlap
  // of the rows; or the whole of it.
  std::optional<double> rms_error;
  std::optional<double> tolerance;
  bool force = false;
};

// NAME as given, or the CSV file's name without its extension, shortened
// to the longest NAME the programs' file names hold.
std::string output_name(const ImportRequest& request);
std::string shortened_name(const std::string& name);

}  // namespace data
