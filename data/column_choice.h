#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace data {

// Whether a table's first line is a header: when any of its fields is not
// a number, leaving out the columns that may hold text (the class and those
// dropped, given by number); or as the user says.
bool first_line_is_header(const std::vector<std::string>& fields, std::optional<bool> given,
                          const std::set<std::size_t>& text_columns);

// A column given on the command line, by its number from 1 or by its name
// in the header: its index from 0, or why there is no such column.
struct ChosenColumn {
  std::optional<std::size_t> index;
  std::string error;
};
ChosenColumn choose_column(const std::string& given, const std::vector<std::string>* header, std::size_t columns);

// The index from 0 of a column given by its number, before the header is
// known; nothing for a name.
std::optional<std::size_t> column_by_number(const std::string& given);

// scikit-learn writes its small tables with a first line of counts and
// class names, "150,4,setosa,versicolor,virginica": the rows, the inputs,
// then a name for each class 0, 1, ... When the first line is that, with
// counts that fit the rows after it, the names; else nothing.
std::optional<std::vector<std::string>> counts_and_class_names(const std::vector<std::string>& first_line,
                                                               std::size_t data_lines, std::size_t data_fields);

}  // namespace data
