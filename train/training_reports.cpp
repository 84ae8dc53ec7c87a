/*
 * Turns the state of a training run into text for the error log, the console and the report file.
 * Each function hands values from its arguments to a fixed layout or a list record and changes
 * none of them. The target table uses the outputs left by each pattern's latest presentation, so
 * it belongs after the last sweep.
 */
#include "train/training_reports.h"

#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/list_write.h"
#include "train/training_settings.h"
#include "train/training_units.h"

namespace train {
namespace {

using record_io::Format;

constexpr Format progress_report{
    R"((/,2X,"It finished  ",I10,2X," iterations",/,2X,"Now sumerror is ",E13.6,/,2X,"Tolerance given=",E13.6,/))"};

constexpr Format completion_banner{
    R"((/,2X,60("*"),/,15X,"--TRAINING COMPLETED !!--",/,5X,"Writing the converged weights in ",A20,/,5X,"and in  FinalWeights.Dat. Now Run Vosmerk",/,2X,60("*")))"};

constexpr Format target_table_heading{R"fmt((60("-"),/,"Your Goal (target) vs. You Achieved (output)"))fmt"};

// F6.4 leaves one digit before the point: an Eta of 0.9 prints as 0.9000.
constexpr Format run_summary{
    R"((/,20("*")," SUMMARY of the RUN ",20("*"),/,"Total number of iterations ",I15,/,"Error Tolerance=",E13.6,/,"Eta Value=",F6.4,2X,"and Alpha =",F6.4))"};

}  // namespace

void write_error_log_record(const TrainingState& state) {
  record_io::write_list(error_log_unit, {state.iteration_count, state.sumerror});
}

void write_progress_report(const TrainingState& state, double error_tolerance) {
  record_io::write_formatted(console_output, progress_report, state.iteration_count, state.sumerror, error_tolerance);
}

void write_completion_banner(const TrainingSettings& settings) {
  record_io::write_formatted(console_output, completion_banner, settings.report_file_name);
}

void write_target_table(const PatternSet& patterns, const TrainingState& state) {
  record_io::write_formatted(report_unit, target_table_heading);
  // Rows run pattern by pattern: 2 patterns with 3 outputs give 6 rows, the first 3 for pattern 0.
  for (std::size_t p = 0; p < patterns.patterns(); ++p)
    for (std::size_t j = 0; j < patterns.outputs(); ++j)
      record_io::write_formatted(report_unit, target_table_row, patterns.t(p, j), state.o(p, j));
}

void write_run_summary(const TrainingSettings& settings, const TrainingState& state) {
  // Values meet the layout by position alone; swapping Eta and Alpha would still compile and print
  // each under the other's label.
  record_io::write_formatted(report_unit, run_summary, state.iteration_count, settings.error_tolerance, settings.eta,
                             settings.alpha);
}

}  // namespace train
