#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace data {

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

  // The rows: a second table as the test set, or a fraction held out.
  std::optional<std::string> test_file;
  std::optional<double> split;
  std::optional<std::uint64_t> seed;

  char separator = 0;  // ',' or ';'; 0: the first line decides
  bool decimal_comma = false;
  std::optional<bool> header;  // given, or the first line decides

  std::optional<bool> scale;  // given, or on with a class column
  double low_target = 0.1;
  double high_target = 0.9;

  std::optional<double> eta;
  std::optional<double> alpha;
  std::optional<std::size_t> hidden;
  std::optional<double> rms_error;  // the root-mean-square error the tolerance stands for
  bool force = false;
};

// NAME as given, or the CSV file's name without its extension.
std::string output_name(const ImportRequest& request);

}  // namespace data
