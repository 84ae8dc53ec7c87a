#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/csv_table.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"

namespace data {

// How a table of new rows is read for an import's network.
struct NewRowsRequest {
  std::string file;                      // NEW.csv
  std::optional<std::string> id_column;  // a number from 1, or a header name
  std::optional<bool> header;            // given, or the first line decides
  bool decimal_comma = false;
};

// Where a table of new rows holds what the network needs. Where the import
// had a header and the table has one, each input is the column of the same
// name, wherever it stands; else the table holds every column of the
// import's table in order, or the import's inputs alone in order.
struct NewColumns {
  std::vector<std::size_t> inputs;  // for each input of the import, in order, its column here (from 0)
  std::vector<std::string> names;   // each column's name here: the header's, or "column N"
  std::optional<std::size_t> id;    // the column that names each row
  std::string id_name;              // that column's name, or "row" for the row numbers
  std::size_t first_data_line = 0;  // 1 after a header
  std::size_t fields = 0;           // on every line

  // "field 3 (petal length)": a column as a message names it.
  std::string field_label(std::size_t column) const;
};

// The columns, or nothing with the fault found.
std::optional<NewColumns> match_new_columns(const NewRowsRequest& request, const toolkit::ImportRecord& record,
                                            const Table& table, toolkit::Findings& findings);

}  // namespace data
