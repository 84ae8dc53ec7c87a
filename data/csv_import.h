#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

namespace qvdata {

// What `qvdata import` is asked to do.
struct ImportRequest {
  std::string csv_file;
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  std::optional<std::string> output_name;  // NAME of NAME.Pat and NAME.Par
  char separator = 0;                      // ',' or ';'; 0: the first line decides
  bool decimal_comma = false;
  bool scale = false;
  bool force = false;
  double eta = 0.5;
  double alpha = 0.9;
  std::optional<std::size_t> hidden;  // inputs plus outputs when not given
  double rms_error = 0.1;             // the root-mean-square error the tolerance stands for
};

// Turns the CSV file into a pattern file and its training parameter file.
// Findings go to `out` as diagnostics; the result is the exit status (0 when
// both files were written, 1 when not).
int import_csv(const ImportRequest& request, std::ostream& out);

}  // namespace qvdata
