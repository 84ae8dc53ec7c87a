#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace data {

enum class PredictionFormat { csv, tsv };

// What `qvdata predict` is asked to do.
struct PredictRequest {
  std::string name;                   // NAME of NAME.qvdata and NAME_test.Par
  std::string csv_file;               // NEW.csv, the new rows
  std::optional<std::string> output;  // OUT.csv; the standard output without it
  PredictionFormat format = PredictionFormat::csv;
  std::optional<std::string> id_column;    // names each row; its number without it
  std::optional<std::string> weight_file;  // instead of the one NAME_test.Par names
  char separator = 0;                      // ',' or ';'; 0: the first line decides
  bool decimal_comma = false;
  std::optional<bool> header;  // given, or the first line decides
  bool skip_bad_rows = false;
  bool force = false;
};

// Predicts the new rows of a table with an import's network: the table of
// predictions to `out` or to the file of --output, what is wrong to
// `errors`; the result is the exit status (0 written, 1 nothing written).
int predict(const PredictRequest& request, std::ostream& out, std::ostream& errors);

}  // namespace data
