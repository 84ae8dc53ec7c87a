#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/program_files.h"
#include "toolkit/import_record.h"
#include "toolkit/scaling.h"

namespace data {

// What is wrong with a field of an input or a numeric target: no number; a
// number beyond a single's range, which the programs cannot read; one that
// is beyond it once scaled by the training range; or a missing value that
// the import left no value for (its rows were left out, or the record is
// of a version before missing values).
enum class FieldFault { none, no_number, beyond_single, beyond_scaled_single, missing };

// The fault of a field before its column's training range is known.
FieldFault number_fault(std::string_view field, char decimal_mark);

// "2 missing input values filled in (...)": the words of the note that
// counts them, the same for the import's rows and new ones.
std::string filled_in_words(std::size_t values);

// How a row's field becomes the values the programs hold for its column:
// the one way the import writes its training and test rows and the
// predictions prepare new rows, so that a new row reaches the network
// exactly as the rows it was trained on did. A numeric column gives one
// value, scaled by the column's training range or as it stands, and for a
// missing value the training rows' mean. A text column gives one value for
// each of its categories, 1 for the field's and 0 for the others; a missing
// value is a category of its own where the training rows had one, and
// otherwise, as a category they never had, all zeros. Where the import left
// out the rows with a missing input, a missing value has none.
class ValuePreparation {
 public:
  using Column = toolkit::ImportRecord::Column;

  ValuePreparation(toolkit::Scaling scaling, toolkit::MissingValues missing, char decimal_mark)
      : scaling_(scaling), missing_(std::move(missing)), decimal_mark_(decimal_mark) {}

  // Whether a field stands for a missing value.
  bool missing(std::string_view field) const { return missing_.is_missing(field); }

  // The fault of a field of the column, whose training range is known.
  FieldFault fault(const Column& column, std::string_view field) const;

  // Whether a field without a fault lies outside its column's training
  // range, of which the network has learnt nothing.
  bool outside_training_range(const Column& column, std::string_view field) const;

  // Whether a field of a text column is a category the training rows never
  // had, which gives all zeros.
  bool unseen(const Column& column, std::string_view field) const;

  // Whether a field without a fault is a missing value filled in: a
  // number's by the mean, a text's as a category of its own. One that gives
  // all zeros is unseen instead, and counted there.
  bool filled_in(const Column& column, std::string_view field) const {
    return missing(field) && !unseen(column, field);
  }

  // Gives the values a field without a fault gives its column to `out`, or
  // appends them.
  void give(const Column& column, std::string_view field, const ValueOut& out) const;
  void add(const Column& column, std::string_view field, std::vector<WrittenValue>& values) const;

 private:
  toolkit::Scaling scaling_;
  toolkit::MissingValues missing_;
  char decimal_mark_;
};

}  // namespace data
