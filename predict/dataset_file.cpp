#include "predict/dataset_file.h"

#include "predict/prediction_units.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"

namespace predict {

void read_datasets(DatasetTable& datasets) {
  for (std::size_t d = 0; d < datasets.datasets(); ++d) {
    record_io::read_free(dataset_unit, {datasets.inputs(d), datasets.label(d)});
    // The echo goes to the console only.
    record_io::write_list(console_output, {datasets.inputs(d), datasets.label(d)});
  }
}

}  // namespace predict
