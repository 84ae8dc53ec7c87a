#pragma once

namespace train {

struct TrainingSettings;

// Connects the pattern file, the report file, the weight file and the error
// log, in that order, each with status "unknown": a missing file is created
// empty, an existing one keeps its contents until the run first writes to it.
void connect_data_files(const TrainingSettings& settings);

// The run's last statement; the program end disconnects the other units.
void disconnect_report_file();

}  // namespace train
