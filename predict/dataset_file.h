#pragma once

#include "predict/dataset_table.h"

namespace predict {

// Every dataset from the dataset file (unit 3), one free-form read each (its
// input values, then its label), each echoed to the console right after its
// read.
void read_datasets(DatasetTable& datasets);

}  // namespace predict
