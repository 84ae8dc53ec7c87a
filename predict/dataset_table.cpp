/*
 * Sizes the table from counts clamped at zero, in the constructor and in the byte calculation that
 * precedes it.
 */
#include "predict/dataset_table.h"

#include "record_io/checked_size.h"

namespace predict {

using record_io::checked_product;
using record_io::checked_sum;
using record_io::count_or_zero;

// byte_count has to accept the same counts first, because this product is unchecked. input_count_
// is declared before inputs_, so it is already set here.
DatasetTable::DatasetTable(std::int32_t dataset_count, std::int32_t input_count)
    : input_count_(count_or_zero(input_count)),
      inputs_(count_or_zero(dataset_count) * input_count_),
      labels_(count_or_zero(dataset_count)) {}

std::optional<std::size_t> DatasetTable::byte_count(std::int32_t dataset_count, std::int32_t input_count) {
  std::size_t datasets = count_or_zero(dataset_count);
  std::optional<std::size_t> values = checked_product(datasets, count_or_zero(input_count));
  return checked_sum(checked_product(values, sizeof(float)), checked_product(datasets, sizeof(DatasetLabel)));
}

}  // namespace predict
